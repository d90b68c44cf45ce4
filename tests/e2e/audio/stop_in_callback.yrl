// A play callback that stops playback and starts it again with another
// format: the feeding goes on with the new start, asking for blocks anew.
var calls = 0;;

fun play x =
  set calls = calls + 1;
  if calls == 1 then (
    Secholn strcat "stop " itoa soundPlayStop;
    Secholn strcat "start again " itoa soundPlayStart 1 22050 8 2 2048;
    0
  ) else 0;
  if calls == 2 then (Secholn "second block asked"; 0) else 0;
  "abcd";;

fun stop t =
  timerStop t;
  soundPlayStop;
  Secholn if calls >= 2 then "fed after the restart" else "not fed";
  0;;

fun main =
  soundPlayCbData #play;
  soundPlayStart 2 44100 16 4 4096;
  timerStart 200 #stop;
  0;;
