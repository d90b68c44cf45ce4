fun main args = foo ;;
