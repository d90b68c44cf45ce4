(* Integer loops: ten million turns of arithmetic on locals (the first
   argument, if any, replaces the outer count of 10000). *)
let () =
  let n = if Array.length Sys.argv > 1 then int_of_string Sys.argv.(1) else 10000 in
  let acc = ref 0 in
  for i = 0 to n - 1 do
    for j = 0 to 999 do
      acc := (!acc + (i * j) mod 7 + ((i lxor j) land 3)) land 0xFFFFFF
    done
  done;
  Printf.printf "%d\n" !acc
