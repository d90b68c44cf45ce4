fun main args = break 1 ;;
