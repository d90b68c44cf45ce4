type T = [f : u0] ;;
fun main args = 0 ;;
