// Blocks whose quarter lasts under a millisecond (64 frames at 44100 Hz)
// are still fed and recorded, as often as the timers allow; so is sound at
// the highest rate a program can ask for, unless the device refuses it.
var played = 0;;
var recorded = 0;;
var size = 0;;

fun play x = set played = played + 1; "\1\0\1\0";;
fun rec s x = set recorded = recorded + 1; set size = strlen s; 0;;

// The device may refuse that rate (nil); what it takes, it is fed.
fun report name start =
  Secholn strcat name if start == nil || played > 0 then ": fed, or refused" else ": started yet never fed";
  soundPlayStop;
  0;;

fun last t start =
  timerStop t;
  report "highest rate" start;;

fun stop t =
  timerStop t;
  Secholn if played > 0 then "short blocks played" else "nothing played";
  Secholn if recorded > 0 then strcat "short blocks recorded, " strcat (itoa size) " bytes each" else "nothing recorded";
  soundPlayStop;
  soundRecStop;
  set played = 0;
  let soundPlayStart 2 1073741823 16 4 4096 -> start in
    timerStart 100 fixarg2 #last start;
  0;;

fun main =
  soundPlayCbData #play;
  soundRecCbData #rec;
  Secholn strcat "play start " itoa soundPlayStart 2 44100 16 4 256;
  Secholn strcat "record start " itoa soundRecStart 2 44100 16 4 256;
  timerStart 200 #stop;
  0;;
