fun main args = #nothing; 0 ;;
