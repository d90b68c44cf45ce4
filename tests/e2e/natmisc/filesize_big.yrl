// A file size that does not fit an int gives nil, as load does for such a
// file, never a number wrapped into the int range.
fun main =
  Iecholn filesize "fits.bin";
  Iecholn filesize "one_gib.bin";
  Iecholn filesize "two_gib_5.bin";
  Iecholn filesize "five_gib.bin";
  Iecholn filesize "small.bin";
  Iecholn filesize "missing.bin";
  0 ;;
