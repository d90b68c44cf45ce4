// Compiled from a copy named PROG.YRL, written to OUT.YRB, then run from it.
fun main args =
  Secholn "upper";
  listSecholn args;
  0 ;;
