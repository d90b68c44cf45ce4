// Recursive calls: the naive Fibonacci function.
fun fib n = if n < 2 then n else (fib n - 1) + fib n - 2 ;;
fun main args = Iecholn fib 32; 0 ;;
