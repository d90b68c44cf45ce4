// Types declared before their definition: opaque types, mutually recursive
// types through a forward declaration, a parameterised forward declaration.
type Handle ;;
type Handle ;;
type Tree ;;
type Forest = [trees : list Tree] ;;
type Tree = Node [I Forest] ;;
type Seq(a) ;;
type Seq(b) = End | More [b Seq(b)] ;;

type Res = [name : S handle : Handle] ;;

proto sumall 1 ;;
fun total t = match t with (Node [n f] -> n + sumall f.trees) ;;
fun sumall l = if l == nil then 0 else let l -> (h :: r) in (total h) + sumall r ;;
fun seqlen s = match s with (End -> 0) | (More [_ r] -> 1 + seqlen r) ;;

fun main args =
  let Node [1 [trees: (Node [2 [trees: nil]]) :: (Node [3 [trees: nil]]) :: nil]] -> t in Iecholn total t;
  Iecholn seqlen More ["a" More ["b" End]];
  Iecholn seqlen More [1 End];
  let [name: "res"] -> r in (Secholn r.name; Iecholn r.handle == nil);
  0 ;;
