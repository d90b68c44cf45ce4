// Playback and capture on card-less devices: the callbacks run inside the
// event loop, which a timer keeps going until it stops both.
var played = 0;;
var recorded = 0;;

fun play x =
  if played == 0 then (Secholn strcat "play callback gets " itoa x; 0) else 0;
  set played = played + 1;
  "\1\0\1\0";;

fun rec s x =
  if recorded == 0 then (
    Secholn strcat "record block of " strcat (itoa strlen s) strcat " bytes, second argument " itoa x;
    0
  ) else 0;
  set recorded = recorded + 1;
  0;;

fun stop t =
  timerStop t;
  Secholn strcat "stop play " itoa soundPlayStop;
  Secholn strcat "stop record " itoa soundRecStop;
  Secholn if played > 0 then "blocks were played" else "nothing played";
  Secholn if recorded > 0 then "blocks were recorded" else "nothing recorded";
  0;;

fun main =
  soundPlayCbData #play;
  soundRecCbData #rec;
  Secholn strcat "play start " itoa soundPlayStart 2 44100 16 4 4096;
  Secholn if nil == soundPlayStart 2 44100 16 4 4096 then "second play start refused" else "?";
  Secholn strcat "record start " itoa soundRecStart 1 8000 16 4 1000;
  Secholn if nil == soundRecStart 1 8000 16 4 1000 then "second record start refused" else "?";
  timerStart 200 #stop;
  0;;
