type A = [a : I] ;;
fun main args = [a: 1 zz: 2]; 0 ;;
