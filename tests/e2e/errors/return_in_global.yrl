var g = return 1 ;;
fun main args = 0 ;;
