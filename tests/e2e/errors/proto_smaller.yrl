proto f = fun[u0]u0 ;;
fun f x = x + 1 ;;
fun main args = 0 ;;
