// exit ends the run at once; the prompt is kept.
fun stop x = exit; Secholn "not reached"; x;;

fun main args =
  Secholn "before";
  stop 1;
  Secholn "after";
  0;;
