// Words that are neither options nor program files reach main.
fun main args =
  listSecholn args;
  0 ;;
