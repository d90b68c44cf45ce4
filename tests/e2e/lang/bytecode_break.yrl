// The code of 'while 1 do (1 + break 7)', listed from the compiled file: the
// break runs at depth 1, so skip.b 1 drops the 1 below its value, then
// int.b 0 and goto reach the loop's else, which leaves with the 7.
fun f = while 1 do (1 + break 7) ;;
fun main args = Iecholn f; 0 ;;
