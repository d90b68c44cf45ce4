// A file that never ends (or holds more than a string can) loads as nil,
// as an unreadable one does; the reading stops instead of filling memory.
fun main =
  Secholn if (load "/dev/zero") == nil then "nil" else "loaded";
  Secholn if (load "huge.bin") == nil then "nil" else "loaded";
  Iecholn strlen load "small.bin";
  0 ;;
