// Tail-recursive list building and walking over 300000 cells.
fun count l acc = let l -> (h :: t) in if l == nil then acc else count t acc + h ;;
fun mklist n acc = if n == 0 then acc else mklist n - 1 n :: acc ;;

fun main args =
  Iecholn count mklist 300000 nil 0;
  0 ;;
