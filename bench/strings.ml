(* Strings: numbers written as text, joined 100 at a time, 20000 times (or as
   many times as the first argument says). *)
let rec chunk i n acc = if n = 0 then acc else chunk (i + 1) (n - 1) (string_of_int i :: acc)
let () =
  let n = if Array.length Sys.argv > 1 then int_of_string Sys.argv.(1) else 20000 in
  let total = ref 0 in
  for k = 0 to n - 1 do
    total := !total + String.length (String.concat "" (chunk (k * 100) 100 []))
  done;
  Printf.printf "%d\n" !total
