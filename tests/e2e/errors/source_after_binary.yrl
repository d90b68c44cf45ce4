fun main args = Secholn "not run"; 0 ;;
