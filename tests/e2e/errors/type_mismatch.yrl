fun main args = 1 + "a" ;;
