// A prototype by count takes at most 65535 arguments: 4294967297 is no count.
proto f 4294967297 ;;
fun main args = 0 ;;
