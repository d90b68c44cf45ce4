fun f = 0 ;;
