fun main args = 0 ;;
var