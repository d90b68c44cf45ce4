proto f 1 ;;
fun g x = f x ;;
fun main args = 0 ;;
