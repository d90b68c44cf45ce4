// When the device named first fails, the next one of its list takes over:
// playback without plughw goes to default; capture in a format that hw
// refuses (mono, here) goes to plughw, or to default where plughw is
// missing too. Each capture file holds its own byte pattern, so the blocks
// recorded tell which device delivered them; what is played reaches
// played.raw intact.
var got = "";;
var blocks = 0;;
fun rec s x = set got = strcat got s; set blocks = blocks + 1; 0;;

var src = "";;
var given = 0;;
fun play x =
  let strsub src given * 1000 1000 -> s in (
    set given = given + 1;
    if (strlen s) == 0 then nil else s
  );;

fun from s names =
  if names == nil then "no capture file"
  else let load hd names -> f in
    if f != nil && 0 == strcmp s strleft f strlen s then hd names else from s tl names;;

var cases = nil;;
var running = 0;;

fun next t =
  if cases == nil then (timerStop t; 0)
  else let hd cases -> [channels bits] in
  let if channels == 0 then "play" else strcat "record " strcat (itoa channels) strcat " " itoa bits -> name in
    if running == 0 then (
      set got = "";
      set blocks = 0;
      set given = 0;
      let if channels == 0 then soundPlayStart 2 44100 16 4 1000
          else soundRecStart channels 8000 bits 4 1000 -> r in
      if r == nil then (Secholn strcat name ": refused"; set cases = tl cases; 0)
      else (set running = 1; 0)
    ) else if channels == 0 then (
      if (given * 1000) <= strlen src then 0
      else (
        soundPlayStop;
        Secholn strcat name strcat ": " (if 0 == strcmp src strleft load "played.raw" strlen src then "intact" else "altered");
        set cases = tl cases;
        set running = 0;
        0
      )
    ) else if blocks < 2 then 0
    else (
      soundRecStop;
      Secholn strcat name strcat ": from " from got "capture.raw" :: "plug.raw" :: "default.raw" :: nil;
      set cases = tl cases;
      set running = 0;
      0
    );;

fun main =
  set src = load "tone.raw";
  set cases = [0 0] :: [2 16] :: [1 8] :: nil;
  soundRecCbData #rec;
  soundPlayCbData #play;
  timerStart 10 #next;
  0;;
