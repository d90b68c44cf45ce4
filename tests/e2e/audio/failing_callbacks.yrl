// Callbacks that fail (a division by zero) end their own run only: the
// event loop goes on, and the timer still stops everything.
var played = 0;;
var recorded = 0;;

fun play x = set played = played + 1; itoa (1 / x);;
fun rec s x = set recorded = recorded + 1; 1 / x;;

fun stop t =
  timerStop t;
  soundPlayStop;
  soundRecStop;
  Secholn if played > 0 then "play callback ran" else "play callback never ran";
  // A failed record callback keeps its block full: no second block comes.
  Iecholn recorded;
  0;;

fun main =
  soundPlayCbData #play;
  soundRecCbData #rec;
  soundPlayStart 2 44100 16 4 4096;
  soundRecStart 1 8000 16 4 1000;
  timerStart 200 #stop;
  0;;
