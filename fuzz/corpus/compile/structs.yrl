// Structs: literals, field access, set through fields, weak field types,
// parameterised structs, fields not given stay nil.
type Point = [x : I y : I] ;;
type P = [a : I b] ;;
type Pair(u v) = [fst : u snd : v] ;;
type Box = [label : S inner : Point] ;;

fun norm1 p = p.x + p.y ;;
fun swap p = [fst: p.snd snd: p.fst] ;;

fun main args =
  let [x: 3 y: 4] -> p in (
    Iecholn norm1 p;
    set p.x = 10;
    Iecholn p.x;
    Iecholn set p.y = 20;
    Iecholn norm1 p
  );
  let [y: 7] -> q in (Iecholn q.x; Iecholn q.y);
  let [a: 1 b: "weak"] -> r in Secholn r.b;
  let [fst: 1 snd: "one"] -> pr in (
    let swap pr -> s in (Secholn s.fst; Iecholn s.snd)
  );
  let [fst: "a" snd: 2.5] -> pr in Fecholn pr.snd;
  let [label: "box" inner: [x: 1 y: 2]] -> b in (
    Secholn b.label;
    Iecholn b.inner.y;
    set b.inner.x = 5;
    Iecholn b.inner.x
  );
  // a struct is a tab of its fields in order
  let [x: 11 y: 12] -> p in Iecholn call #norm1 [p];
  0 ;;
