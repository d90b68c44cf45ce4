// Types: a struct, a sum type with constructors, and `match` over it.
//
//   build/yrl examples/shapes.yrl

type Point = [x : I y : I] ;;
type Shape = Circle [Point I] | Rect [Point Point] | Dot Point ;;

fun area s =
  match s with
    (Circle [_ r] -> 3 * r * r)       // integers only: pi is 3 here
  | (Rect [a b] -> (b.x - a.x) * (b.y - a.y))
  | (Dot _ -> 0) ;;

fun describe s =
  match s with
    (Circle _ -> "circle")
  | (Rect _ -> "rectangle")
  | (_ -> "something else") ;;

fun main args =
  // A constructor's argument is a whole expression: 'Dot p :: l' would be
  // Dot applied to p :: l, hence the parentheses.
  let (Circle [[x: 0 y: 0] 2]) :: (Rect [[x: 1 y: 1] [x: 4 y: 3]]) :: (Dot [x: 5 y: 5]) :: nil -> shapes in
  for s in shapes do
    Secholn strcatlist (describe s) :: " of area " :: (itoa area s) :: nil;
  0 ;;
