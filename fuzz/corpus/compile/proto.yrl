// Prototypes by count and by type; mutual recursion; a prototype used by a
// global's initial value before its function is defined.
proto isodd 1 ;;
fun iseven n = if n == 0 then 1 else isodd n - 1 ;;
fun isodd n = if n == 0 then 0 else iseven n - 1 ;;

proto apply = fun[fun[u0]u1 u0]u1 ;;
fun twice x = x * 2 ;;
var early = apply #twice 21 ;;
fun apply f x = call f [x] ;;

proto greet 0 ;;
var hello = greet ;;
fun greet = "hi from a literal" ;;

proto count = fun[I]I ;;
var counted = count 3 ;;
fun count n = if n == 0 then 0 else 1 + count n - 1 ;;

fun main args =
  Iecholn iseven 10;
  Iecholn iseven 7;
  Iecholn isodd 7;
  Iecholn early;
  Secholn hello;
  Secholn apply #Secholn "through a native";
  Iecholn counted;
  0 ;;
