fun f a b = a ;;
fun main args = f 1 ;;
