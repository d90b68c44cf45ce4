type P = [x : I] ;;
fun main args = x; 0 ;;
