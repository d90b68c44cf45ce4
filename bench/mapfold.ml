(* Function values: map, filter and fold over a list of 10000 integers (or as
   many as the second argument says), the functions passed as values, some of
   them partial applications; 100 rounds (or as many as the first argument
   says). *)
let rec map f = function [] -> [] | h :: t -> let x = f h in x :: map f t
let rec filter f = function [] -> [] | h :: t -> if f h then h :: filter f t else filter f t
let rec fold f acc = function [] -> acc | h :: t -> fold f (f acc h) t
let rec range a b acc = if b < a then acc else range a (b - 1) (b :: acc)

let scale k x = (x * k + 7) land 0xFFFF
let below limit x = x < limit
let odd x = x land 1 = 1
let addmod m acc x = (acc + x) mod m

let () =
  let rounds = if Array.length Sys.argv > 1 then int_of_string Sys.argv.(1) else 100 in
  let length = if Array.length Sys.argv > 2 then int_of_string Sys.argv.(2) else 10000 in
  let l = range 1 length [] in
  let total = ref 0 in
  for r = 1 to rounds do
    let scaled = map (scale r) l in
    let kept = filter (below 40000) (filter odd scaled) in
    total := fold (addmod 1000003) !total kept
  done;
  Printf.printf "%d\n" !total
