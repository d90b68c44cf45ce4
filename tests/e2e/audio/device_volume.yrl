// What reaches the device is what the program gave, scaled by the volume:
// above unity the samples clip at the ends of their range rather than wrap
// round to the other sign, and a negative volume inverts them. The device
// is ALSA's file plugin, which keeps every byte played in played.raw; the
// setup wrote each case's samples (NAME.in) and what the device must
// receive (NAME.want).
var src = "";;
var size = 0;;
var given = 0;;
var cases = nil;;

// The program's samples, one block at a time, then silence.
fun play x =
  let strsub src given * size size -> s in (
    set given = given + 1;
    if (strlen s) == 0 then nil else s
  );;

fun firstdiff a b =
  let -1 -> at in (
    for i = 0; i < strlen b do
      if at < 0 && (strnthchar a i) != strnthchar b i then set at = i;
    at
  );;

fun report name =
  let load "played.raw" -> got in
  let load strcat name ".want" -> want in
  let firstdiff got want -> at in
  Secholn strcat name
    if (strlen got) < strlen want then strcat ": too short, " itoa strlen got
    else if at < 0 then ": as computed"
    else strcat ": byte " strcat (itoa at) strcat " is " strcat (itoa strnthchar got at)
           strcat " instead of " itoa strnthchar want at;;

fun next t =
  if cases == nil then (timerStop t; 0)
  else let hd cases -> [name channels bits volume block] in
    if size == 0 then (
      set src = load strcat name ".in";
      set size = block;
      set given = 0;
      soundPlayVolume volume 0;
      if nil == soundPlayStart channels 44100 bits 4 block then (
        Secholn strcat name ": refused";
        set cases = tl cases;
        set size = 0;
        0
      ) else 0
    ) else if (given * size) < strlen src then 0   // blocks still to play
    else (
      soundPlayStop;
      report name;
      set cases = tl cases;
      set size = 0;
      0
    );;

fun main =
  set cases =
    ["sine2x" 2 16 131072 4096] ::
    ["ramp15" 1 16 98304 1000] ::
    ["rampneg" 2 16 (-65536) 4096] ::
    ["ramphalf" 2 16 32768 4096] ::
    ["ramp8x2" 1 8 131072 1001] ::
    ["ramp8neg" 2 8 (-65536) 1000] ::
    ["ramp8unity" 2 8 65536 1000] :: nil;
  soundPlayCbData #play;
  timerStart 10 #next;
  0;;
