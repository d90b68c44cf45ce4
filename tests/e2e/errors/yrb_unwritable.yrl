fun main args = Secholn "still runs"; 0 ;;
