fun main args = set 3 = 4 ;;
