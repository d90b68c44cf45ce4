var g = nil ;;
fun put x = set g = x ;;
fun get = g ;;
fun main args = put 1; Secholn get; 0 ;;
