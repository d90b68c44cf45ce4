fun main args = for i to 3 do i; 0 ;;
