// Without a sound card both starts give nil, and the program goes on.
fun main =
  Secholn if nil == soundPlayStart 2 44100 16 4 4096 then "play refused" else "playing";
  Secholn if nil == soundRecStart 2 44100 16 4 4096 then "record refused" else "recording";
  Secholn strcat "stop play " itoa soundPlayStop;
  Secholn strcat "stop record " itoa soundRecStop;
  0;;
