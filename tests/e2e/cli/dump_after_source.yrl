// "-dump" after the first source lists nothing; the program still runs.
fun main args =
  Secholn "ran";
  0 ;;
