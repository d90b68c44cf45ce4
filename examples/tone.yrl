// Plays a 440 Hz tone for one second: 16-bit mono at 22050 Hz, fed by a
// callback that the sound device calls for each block of samples. Sound
// alone does not keep a program in the event loop: the timer that stops
// the tone does.
//
//   build/yrl examples/tone.yrl

var rate = 22050 ;;
var frames = 2205 ;;            // samples per block: 100 ms
var phase = 0.0 ;;
var blocks = 0 ;;

// One block: each sample as two bytes, low byte first.
fun block x =
  set blocks = blocks + 1;
  let newtab 2 * frames 0 -> t in
  let 2.0 *. pi *. 440.0 /. itof rate -> step in (
    for i = 0; i < frames do (
      let ftoi 10000.0 *. sin phase -> s in (
        set t.(2 * i) = s & 255;
        set t.(2 * i + 1) = (s >> 8) & 255
      );
      set phase = phase +. step
    );
    tabtostr t
  ) ;;

fun stop t =
  timerStop t;
  soundPlayStop;
  Secholn if blocks > 0 then "done" else "the device asked for nothing";
  0 ;;

fun main args =
  soundPlayCbData #block;
  if (soundPlayStart 1 rate 16 4 2 * frames) == nil then (
    Secholn "no sound device";
    0
  ) else (
    Secholn "playing 440 Hz for one second";
    timerStart 1000 #stop;
    0
  ) ;;
