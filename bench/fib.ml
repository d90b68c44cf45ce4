(* Recursive calls: the naive Fibonacci function (of 32, or of the first argument). *)
let rec fib n = if n < 2 then n else fib (n - 1) + fib (n - 2)
let () =
  let n = if Array.length Sys.argv > 1 then int_of_string Sys.argv.(1) else 32 in
  Printf.printf "%d\n" (fib n)
