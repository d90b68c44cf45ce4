fun d x = [x x] ;;
var v = d d d d d d d d d d d d d d d d d d d d d d d d d d d d d d d d d d d d d d d d 1 ;;
fun main args = v + 1 ;;
