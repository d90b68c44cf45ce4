(* Lists: build 200000 cells (or as many as the first argument says), walk
   them, ten times over. *)
let rec build n acc = if n = 0 then acc else build (n - 1) (n :: acc)
let rec sum l acc = match l with [] -> acc | h :: t -> sum t ((acc + h) land 0xFFFFFF)
let () =
  let n = if Array.length Sys.argv > 1 then int_of_string Sys.argv.(1) else 200000 in
  let total = ref 0 in
  for _ = 1 to 10 do total := (!total + sum (build n []) 0) land 0xFFFFFF done;
  Printf.printf "%d\n" !total
