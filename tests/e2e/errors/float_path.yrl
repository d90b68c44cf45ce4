fun main args = let {{1}} -> t in t.0.1 ;;
