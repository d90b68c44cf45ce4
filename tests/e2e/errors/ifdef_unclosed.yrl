ifdef Nothing { fun f = 0 ;;
fun main args = 0 ;;
