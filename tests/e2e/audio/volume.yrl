// soundPlayVolume gives back its first argument; the second changes nothing.
fun main =
  Iecholn soundPlayVolume 32768 7;
  Iecholn soundPlayVolume 131072 0;
  Iecholn soundPlayVolume 0 (-1);
  Iecholn soundPlayVolume 65536 nil;
  0;;
