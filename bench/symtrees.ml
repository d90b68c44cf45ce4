(* Symbolic trees: an expression built to a depth of 14 (or the second
   argument), derived, simplified and evaluated, 8 times (or as many times as
   the first argument says), each time from another seed. *)
type expr = Num of int | X | Add of expr * expr | Mul of expr * expr

let next s = (s * 75 + 74) mod 65537

let rec build d s =
  if d = 0 then (if s land 1 = 1 then X else Num (s mod 10))
  else
    let a = next s in
    let b = next a in
    if s mod 3 = 0 then Mul (build (d - 1) a, build (d - 1) b) else Add (build (d - 1) a, build (d - 1) b)

let rec deriv = function
  | Num _ -> Num 0
  | X -> Num 1
  | Add (a, b) -> Add (deriv a, deriv b)
  | Mul (a, b) -> Add (Mul (deriv a, b), Mul (a, deriv b))

let plus a b =
  match a, b with
  | Num 0, _ -> b
  | Num x, Num y -> Num ((x + y) mod 10007)
  | _, Num 0 -> a
  | _ -> Add (a, b)

let times a b =
  match a, b with
  | Num 0, _ -> a
  | Num 1, _ -> b
  | Num x, Num y -> Num ((x * y) mod 10007)
  | _, Num 0 -> b
  | _, Num 1 -> a
  | _ -> Mul (a, b)

let rec simplify = function
  | Add (a, b) -> plus (simplify a) (simplify b)
  | Mul (a, b) -> times (simplify a) (simplify b)
  | e -> e

let rec eval e x =
  match e with
  | Num n -> n
  | X -> x
  | Add (a, b) -> (eval a x + eval b x) mod 10007
  | Mul (a, b) -> (eval a x * eval b x) mod 10007

let rec size = function Add (a, b) | Mul (a, b) -> 1 + size a + size b | _ -> 1

let () =
  let rounds = if Array.length Sys.argv > 1 then int_of_string Sys.argv.(1) else 8 in
  let depth = if Array.length Sys.argv > 2 then int_of_string Sys.argv.(2) else 14 in
  let total = ref 0 in
  for r = 1 to rounds do
    let e = build depth r in
    let d = simplify (deriv e) in
    total := (!total + eval e r + (eval d r mod 100) + size d) mod 1000003
  done;
  Printf.printf "%d\n" !total
