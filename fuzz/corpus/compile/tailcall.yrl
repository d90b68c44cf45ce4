// A million-deep tail recursion runs in constant stack; tail calls through
// both branches of an if, through a match case and mutual recursion;
// a deep non-tail recursion grows the stack.
proto pong 2 ;;
fun loop n acc = if n == 0 then acc else loop n - 1 acc + 1 ;;
fun ping n acc = if n == 0 then acc else pong n - 1 acc + 2 ;;
fun pong n acc = if n != 0 then ping n - 1 acc + 3 else acc ;;
fun sum n = if n == 0 then 0 else n + sum n - 1 ;;
type Step = Go I | Stop ;;
fun run s acc = match s with (Go n -> run (if n == 0 then Stop else Go n - 1) acc + 1) | (Stop -> acc) ;;

fun main args =
  Iecholn loop 1000000 0;
  Iecholn ping 1000000 0;
  Iecholn run Go 1000000 0;
  Iecholn sum 20000;
  0 ;;
