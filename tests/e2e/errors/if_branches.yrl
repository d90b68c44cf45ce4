fun main args = if 1 then 1 else "a"; 0 ;;
