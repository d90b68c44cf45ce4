fun main args = 0 ;;
42 ;;
