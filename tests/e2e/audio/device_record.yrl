// Recorded blocks hold the device's bytes in order, for every block size
// that is a whole number of frames, however odd (the capture device reads
// capture.raw through ALSA's file plugin), and played blocks reach the
// device intact (played.raw). A block size that would cut a frame is
// refused by both starts: the device would lose or add a byte per block.
var got = "";;
var blocks = 0;;
var cases = nil;;
var running = 0;;

fun rec s x = set got = strcat got s; set blocks = blocks + 1; 0;;

var src = "";;
var size = 0;;
var given = 0;;
fun play x =
  let strsub src given * size size -> s in (
    set given = given + 1;
    if (strlen s) == 0 then nil else s
  );;

fun same a b = if 0 == strcmp a b then "intact" else "altered";;

fun next t =
  if cases == nil then (timerStop t; 0)
  else let hd cases -> [channels bits block] in
  let strcat (itoa channels) strcat " " strcat (itoa bits) strcat " " itoa block -> name in
    if running == 0 then (
      set got = "";
      set blocks = 0;
      set src = strleft load "capture.raw" 3 * block;
      set size = block;
      set given = 0;
      let soundRecStart channels 44100 bits 4 block -> r in
      let soundPlayStart channels 44100 bits 4 block -> p in
      if r == nil && p == nil then (
        Secholn strcat name ": refused";
        set cases = tl cases;
        0
      ) else if r == nil || p == nil then (
        Secholn strcat name ": only one side started";
        soundRecStop;
        soundPlayStop;
        set cases = tl cases;
        0
      ) else (set running = 1; 0)
    ) else if blocks < 3 || (given * size) < strlen src then 0
    else (
      soundRecStop;
      soundPlayStop;
      Secholn strcat name strcat ": record " strcat (same (strleft got 3 * block) src)
                             strcat ", play " same (strleft load "played.raw" 3 * block) src;
      set cases = tl cases;
      set running = 0;
      0
    );;

fun main =
  set cases =
    [2 16 1000] ::   // 250 frames
    [1 8 1001] ::    // 1-byte frames
    [1 24 1002] ::   // 16-bit mono: 501 frames
    [2 8 1002] ::    // 501 frames of 2 bytes
    [3 12 4092] ::   // 16-bit stereo: 1023 frames
    [2 16 1001] ::
    [1 16 1001] ::
    [2 8 1001] ::
    [2 24 1002] :: nil;
  soundRecCbData #rec;
  soundPlayCbData #play;
  timerStart 10 #next;
  0;;
