// Number text and byte lists: atoi, itoa, htoi, itoh, ctoa, strcatlist,
// listtostr, strtolist.
fun q s = if s == nil then "nil" else strcatlist "'" :: s :: "'" :: nil ;;

fun main =
  Iecholn atoi "-12ab";
  Iecholn atoi "4294967295";
  Iecholn atoi "1073741824";
  Iecholn atoi " 5";
  Iecholn atoi "";
  Iecholn atoi nil;
  Secholn itoa -42;
  Secholn itoa nil;
  Secholn itoa -1073741824;
  Iecholn htoi "fF";
  Iecholn htoi "ffffffff";
  Iecholn htoi "0x10";
  Iecholn htoi nil;
  Secholn itoh -1;
  Secholn itoh 255;
  Secholn itoh 0;
  Secholn itoh nil;
  Secholn q ctoa 321;
  Iecholn strlen ctoa 0;
  Secholn q ctoa nil;
  Secholn q strcatlist "ab" :: nil :: "" :: "c" :: nil;
  Secholn q strcatlist nil :: nil :: nil;
  Secholn q strcatlist nil;
  Secholn q listtostr 65 :: 322 :: nil :: 97 :: nil;
  Secholn q listtostr nil;
  listIecholn strtolist "A\$ff\z";
  listIecholn strtolist "";
  listIecholn strtolist nil;
  0 ;;
