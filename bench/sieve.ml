(* Tab updates: the sieve of Eratosthenes below 200000 (or below the first
   argument), ten times over. *)
let sieve n =
  let t = Array.make n 1 in
  t.(0) <- 0;
  t.(1) <- 0;
  let i = ref 2 in
  while !i * !i < n do
    if t.(!i) <> 0 then begin
      let j = ref (!i * !i) in
      while !j < n do t.(!j) <- 0; j := !j + !i done
    end;
    incr i
  done;
  let c = ref 0 in
  for k = 0 to n - 1 do if t.(k) <> 0 then incr c done;
  !c
let () =
  let n = if Array.length Sys.argv > 1 then int_of_string Sys.argv.(1) else 200000 in
  let total = ref 0 in
  for _ = 1 to 10 do total := !total + sieve n done;
  Printf.printf "%d\n" !total
