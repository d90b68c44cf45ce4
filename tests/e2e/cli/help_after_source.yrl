// "-h" after a source: the usage shows, nothing runs.
fun main args =
  Secholn "must not run";
  0 ;;
