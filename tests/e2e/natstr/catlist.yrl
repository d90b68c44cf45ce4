// strcatlist over lists longer than its first room for parts, with nil and
// empty parts among them; a list of only nil and empty parts gives the empty
// string.
fun build n =
  let nil -> l in (
    for i = 0; i < n do
      set l = (if i % 7 == 3 then nil else if i % 5 == 1 then "" else strcat itoa i ",") :: l;
    l
  ) ;;

fun letters n =
  let nil -> l in (
    for i = 0; i < n do set l = (ctoa 'a' + i % 26) :: l;
    l
  ) ;;

fun main =
  let strcatlist build 300 -> s in (
    Iecholn strlen s;
    Secholn s
  );
  Secholn strcatlist build 4;
  Secholn strcatlist letters 2000;
  Secholn strcatlist "[" :: (strcatlist nil :: "" :: nil) :: "]" :: nil;
  Secholn if (strcatlist nil) == nil then "nil" else "not nil";
  0 ;;
