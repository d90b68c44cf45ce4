fun main args = [1 (1 + "a")] ;;
