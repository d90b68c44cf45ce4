// Reads and writes at the last slot and just past it, for tabs on both
// sides of the length from which a tab keeps its length apart: inside, the
// value written is read back; outside, a read gives nil and a write does
// nothing.
fun probe n =
  let newtab n 7 -> t in
  let newtab n "-" -> s in
  let n - 1 -> last in
  let n -> past in (
    set t.past = 1;
    set s.past = "out";
    if n > 0 then (set t.last = 3; set t.last = t.last + 1; set s.(n - 1) = "in");
    Iecho tablen t; Secho " "; Iecho tablen s; Secho " ";
    Iecho (if n > 0 then t.(last) else 0); Secho " ";
    Secho (if n > 0 then s.last else "none"); Secho " ";
    Secho (if t.past == nil && t.(n) == nil && s.(n + 1000) == nil && s.past == nil then "nil" else "set"); Secho " ";
    Iecholn (if n > 1 then t.(n - 2) else 0)
  ) ;;

fun probeAll l = if l == nil then 0 else let l -> (h :: t) in (probe h; probeAll t) ;;

fun main args = probeAll 0 :: 1 :: 8190 :: 8191 :: 8192 :: 20000 :: nil ;;
