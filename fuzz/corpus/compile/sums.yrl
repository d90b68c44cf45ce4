// Sum types with match: constructors with and without argument, the "_"
// case, no matching case, parameterised and recursive types.
type Shape = Circle I | Rect [I I] | Empty | Named S ;;
type Tree(a) = Leaf | Node [Tree(a) a Tree(a)] ;;
type Opt(a) = None | Some a ;;

fun area s = match s with (Circle r -> 3 * r * r) | (Rect [w h] -> w * h) | (Empty -> 0) ;;
fun isempty s = match s with (Empty -> 1) | (_ -> 0) ;;

fun insert t x =
  match t with
    (Leaf -> Node [Leaf x Leaf])
  | (Node [l v r] -> if x < v then Node [insert l x v r] else Node [l v insert r x]) ;;

fun walk t = match t with (Leaf -> 0) | (Node [l v r] -> walk l; Iecho v; Secho " "; walk r; 1) ;;
fun size t = match t with (Leaf -> 0) | (Node [l _ r] -> (size l) + 1 + size r) ;;

fun build l t = if l == nil then t else let l -> (h :: rest) in build rest insert t h ;;

fun get o d = match o with (Some v -> v) | (None -> d) ;;

fun main args =
  Iecholn area Circle 2;
  Iecholn area Rect [3 4];
  Iecholn area Empty;
  Iecholn area Named "x";
  Iecholn isempty Empty;
  Iecholn isempty Circle 1;
  let build 5 :: 3 :: 8 :: 1 :: 4 :: nil Leaf -> t in (walk t; Secholn ""; Iecholn size t);
  Iecholn get Some 4 0;
  Secholn get None "default";
  Iecholn match Circle 1 with (Rect _ -> 1) | (Circle c -> c + 1);
  0 ;;
