// Recursive calls: the naive Fibonacci function (of 32, or of the first argument).
fun fib n = if n < 2 then n else (fib n - 1) + fib n - 2 ;;
fun main args = Iecholn fib (if args == nil then 32 else atoi hd args); 0 ;;
