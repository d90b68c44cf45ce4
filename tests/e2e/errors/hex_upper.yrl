fun main args = 0X1F ;;
