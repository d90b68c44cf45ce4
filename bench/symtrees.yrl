// Symbolic trees: an expression of a sum type built to a depth of 14 (or the
// second argument), derived, simplified and evaluated, 8 times (or as many
// times as the first argument says), each time from another seed.
type Expr = Num I | X | Add [Expr Expr] | Mul [Expr Expr] ;;

fun next s = (s * 75 + 74) % 65537 ;;

fun build d s =
  if d == 0 then (if s & 1 then X else Num s % 10)
  else let next s -> a in let next a -> b in
    if s % 3 == 0 then Mul [(build d - 1 a) (build d - 1 b)] else Add [(build d - 1 a) (build d - 1 b)] ;;

fun deriv e =
  match e with
    (Num _ -> Num 0)
  | (X -> Num 1)
  | (Add [a b] -> Add [(deriv a) (deriv b)])
  | (Mul [a b] -> Add [(Mul [(deriv a) b]) (Mul [a (deriv b)])]) ;;

fun plus a b =
  match a with
    (Num x -> if x == 0 then b else (match b with (Num y -> Num (x + y) % 10007) | (_ -> Add [a b])))
  | (_ -> match b with (Num y -> if y == 0 then a else Add [a b]) | (_ -> Add [a b])) ;;

fun times a b =
  match a with
    (Num x -> if x == 0 then a else if x == 1 then b
              else (match b with (Num y -> Num (x * y) % 10007) | (_ -> Mul [a b])))
  | (_ -> match b with (Num y -> if y == 0 then b else if y == 1 then a else Mul [a b]) | (_ -> Mul [a b])) ;;

fun simplify e =
  match e with
    (Add [a b] -> plus (simplify a) (simplify b))
  | (Mul [a b] -> times (simplify a) (simplify b))
  | (_ -> e) ;;

fun eval e x =
  match e with
    (Num n -> n)
  | (X -> x)
  | (Add [a b] -> ((eval a x) + eval b x) % 10007)
  | (Mul [a b] -> ((eval a x) * eval b x) % 10007) ;;

fun size e = match e with (Add [a b] -> 1 + (size a) + size b) | (Mul [a b] -> 1 + (size a) + size b) | (_ -> 1) ;;

fun main args =
  let if args == nil then 8 else atoi hd args -> rounds in
  let if (tl args) == nil then 14 else atoi hd tl args -> depth in
  let 0 -> total in (
    for r = 1; r <= rounds do
      let build depth r -> e in
      let simplify deriv e -> d in
        set total = (total + (eval e r) + ((eval d r) % 100) + size d) % 1000003;
    Iecholn total
  );
  0 ;;
