// exit called by the play callback ends the event loop, although a timer
// is still running.
fun play x = Secholn "exit from the play callback"; exit; "";;
fun never t = Secholn "timer ran"; 0;;

fun main =
  soundPlayCbData #play;
  soundPlayStart 2 44100 16 4 4096;
  timerStart 5000 #never;
  0;;
