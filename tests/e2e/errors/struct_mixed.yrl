type A = [a : I] ;;
type B = [b : I] ;;
fun main args = [a: 1 b: 2]; 0 ;;
