type T = A | B ;;
fun main args = match A with (C -> 1); 0 ;;
