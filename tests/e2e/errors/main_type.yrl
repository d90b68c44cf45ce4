fun main args = "x" ;;
