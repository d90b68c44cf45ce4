// unzip (zip x) == x over a large varied text that crosses every code width
// and clear codes; the packed stream's sign hash and size pin its bytes.
var words = {"alpha " "beta " "gamma\n" "delta, " "\z\$ff" "epsilon "} ;;

fun piece i =
  let (i * 7919 + 13) % 1000 -> r in
  if r < 300 then itoa r
  else if r < 600 then words.(r % 6)
  else if r < 800 then ctoa r * 31
  else strleft "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz" r % 37 ;;

fun build n l = if n == 0 then l else build n - 1 (piece n) :: l ;;

fun main =
  let strcatlist build 12000 nil -> text in
  let zip text -> packed in (
    Iecholn strlen text;
    Secholn strsign text;
    Iecholn strlen packed;
    Secholn strsign packed;
    Iecholn strcmp text unzip packed;
    0) ;;
