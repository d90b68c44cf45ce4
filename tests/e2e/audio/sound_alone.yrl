// Playback alone does not keep the program in the event loop: it ends at
// once and no block is ever asked for.
fun play x = Secholn "asked for a block"; "";;

fun main =
  soundPlayCbData #play;
  Secholn strcat "play start " itoa soundPlayStart 2 44100 16 4 4096;
  Secholn strcat "record start " itoa soundRecStart 2 44100 16 4 4096;
  0;;
