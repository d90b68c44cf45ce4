// let patterns: names, _, tuples, lists, nested; a list pattern does not test for nil.
fun sum3 l = let l -> (a :: b :: c :: _) in a + b + c ;;
fun rest l = let l -> (_ :: _ :: r) in r ;;

fun main args =
  Iecholn let 1 :: 2 :: 3 :: nil -> (h :: t) in h;
  listIecholn let 1 :: 2 :: 3 :: nil -> (h :: t) in t;
  listIecholn let 1 :: 2 :: nil -> (x) in x;
  Iecholn sum3 1 :: 2 :: 3 :: 4 :: nil;
  Iecholn let 1 :: 2 :: nil -> (a :: b :: c :: _) in c;
  listIecholn rest 1 :: 2 :: 3 :: 4 :: nil;
  listIecholn rest 1 :: nil;
  Iecholn let nil -> (h :: t) in h;
  Iecholn let [5 6] -> [_ b] in b;
  Iecholn let [5 6] -> _ in 7;
  Iecholn let [1 2] :: [3 4] :: nil -> ([a b] :: [c d] :: _) in a + b * 10 + c * 100 + d * 1000;
  Iecholn let [1 :: 2 :: nil 9] -> [(x :: y :: _) z] in x + y + z;
  let ["a" 1] :: ["b" 2] :: nil -> l in
    for p in l do let p -> [s n] in (Secho s; Iecholn n);
  0 ;;
