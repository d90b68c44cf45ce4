(* Allocation: complete binary trees built bottom-up, walked and dropped, as
   in the classic "binary trees" program. The maximum depth is the first
   argument (16 when none, at least 6); a long-lived tree of that depth stays
   alive meanwhile. *)
type tree = Leaf | Node of tree * tree

let rec make d = if d = 0 then Leaf else Node (make (d - 1), make (d - 1))

let rec check = function Node (l, r) -> 1 + check l + check r | Leaf -> 1

let () =
  let maxd = max 6 (if Array.length Sys.argv > 1 then int_of_string Sys.argv.(1) else 16) in
  Printf.printf "stretch tree of depth %d check: %d\n" (maxd + 1) (check (make (maxd + 1)));
  let long = make maxd in
  let d = ref 4 in
  while !d <= maxd do
    let iters = 1 lsl (maxd - !d + 4) in
    let c = ref 0 in
    for _ = 1 to iters do c := !c + check (make !d) done;
    Printf.printf "%d trees of depth %d check: %d\n" iters !d !c;
    d := !d + 2
  done;
  Printf.printf "long lived tree of depth %d check: %d\n" maxd (check long)
