// A million-deep tail recursion runs in constant stack; tail calls through
// both branches of an if, through a match case and mutual recursion.
proto pong 2 ;;
fun loop n acc = if n == 0 then acc else loop n - 1 acc + 1 ;;
fun ping n acc = if n == 0 then acc else pong n - 1 acc + 2 ;;
fun pong n acc = if n != 0 then ping n - 1 acc + 3 else acc ;;
fun sum n = if n == 0 then 0 else n + sum n - 1 ;;
fun count l acc = let l -> (h :: t) in if l == nil then acc else count t acc + h ;;
fun mklist n acc = if n == 0 then acc else mklist n - 1 n :: acc ;;

fun main args =
  Iecholn loop 1000000 0;
  Iecholn ping 1000000 0;
  Iecholn sum 20000;
  Iecholn count mklist 300000 nil 0;
  0 ;;
