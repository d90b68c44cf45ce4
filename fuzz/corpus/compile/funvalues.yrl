// Function values (#f) of compiled functions and natives; call with an
// argument list and with a tuple value; nil function values and tuples.
fun add a b = a + b ;;
fun zero = 42 ;;
fun compose f g x = call f [call g [x]] ;;
fun inc x = x + 1 ;;
fun double x = x * 2 ;;
fun pick n = if n then #inc else #double ;;

fun main args =
  Iecholn #add;
  Iecholn #zero;
  Iecholn #main;
  Iecholn #Secholn;
  Iecholn call #add [1 2];
  Iecholn call #add [3 4];
  Iecholn let [5 6] -> t in call #add t;
  Iecholn call #zero [];
  Iecholn call #zero nil;
  Iecholn call #add nil;
  Iecholn call nil [1 2];
  Iecholn call #compose [#inc #double 5];
  Iecholn compose #inc #double 5;
  Iecholn call (pick 1) [10];
  Iecholn call (pick 0) [10];
  call #Secholn ["native through call"];
  call #Iecholn [7];
  let #add -> f in Iecholn call f [20 22];
  let {#inc #double} -> fs in Iecholn call fs.1 [9];
  0 ;;
