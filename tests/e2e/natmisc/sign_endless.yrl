// A file that never ends (or holds more than a string can) signs as nil,
// as an unreadable one does; the reading stops instead of going on forever.
fun main =
  Secholn if (filesign "/dev/zero") == nil then "nil" else "signed";
  Secholn if (filesign "huge.bin") == nil then "nil" else "signed";
  Secholn if (filesign "missing.bin") == nil then "nil" else "signed";
  Secholn filesign "small.bin";
  0 ;;
