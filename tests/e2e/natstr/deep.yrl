// Nesting: 1000 levels of JSON arrays, objects or XML elements parse, one
// more gives nil, and outside text 100,000 levels deep gives nil instead of
// overflowing the C stack.
fun times s n =
  if n == 0 then ""
  else let times s n / 2 -> h in if n % 2 then strcatlist s :: h :: h :: nil else strcat h h ;;

fun arrays n = strcatlist (times "[" n) :: "1" :: (times "]" n) :: nil ;;
fun objects n = strcatlist (times "{\"a\":" n) :: "1" :: (times "}" n) :: nil ;;
fun elements n = strcat (times "<a>" n) (times "</a>" n) ;;

fun depth x = match x with (XmlTag t -> 1 + if t.tagSub == nil then 0 else depth hd t.tagSub) | (_ -> 0) ;;

fun main =
  let arrays 1000 -> t in Iecholn strcmp t jsontostr strtojson t;
  let objects 1000 -> t in Iecholn strcmp t jsontostr strtojson t;
  Iecholn (strtojson arrays 1001) == nil;
  Iecholn (strtojson objects 1001) == nil;
  Iecholn (strtojson arrays 100000) == nil;
  Iecholn (strtojson objects 100000) == nil;
  Iecholn (strtojson times "[" 100000) == nil;
  Iecholn depth strtoxml elements 1000;
  Iecholn (strtoxml elements 1001) == nil;
  Iecholn (strtoxml elements 100000) == nil;
  Iecholn (strtoxml times "<b x=\"1\">" 100000) == nil;
  0 ;;
