proto f = list I ;;
fun main args = 0 ;;
