type S(a) ;;
type S(a b) = X ;;
fun main args = 0 ;;
