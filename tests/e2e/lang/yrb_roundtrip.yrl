// Compiled once into a file, then run from that file alone.
var greeting = "from the compiled file" ;;
fun fact n = if n <= 1 then 1 else n * fact n - 1 ;;
fun main args =
  Secholn greeting;
  Iecholn fact 10;
  listSecholn args;
  0 ;;
