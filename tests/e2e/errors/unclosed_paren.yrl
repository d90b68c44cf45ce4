fun main args = (1 ;;
