fun main args = 0 ;;
type T = 