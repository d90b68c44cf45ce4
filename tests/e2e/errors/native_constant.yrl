fun main args = set LOG_USER = 3; 0 ;;
