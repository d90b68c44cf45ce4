// A recursion a million deep takes its stack down and up again while the
// collector runs its cycles; then down and up again to other depths, a list
// cell per level passed down and checked on the way back.
fun depth n = if n == 0 then 0 else 1 + depth n - 1 ;;

fun cells n l =
  if n == 0 then listlen l else
  let n :: l -> c in
  let cells n - 1 c -> r in
  if (hd c) == n && (tl c) == l then r else 0 - 1 ;;

fun main args =
  Iecholn depth 1000000;
  for i = 1; i < 4 do Iecholn cells i * 100000 nil;
  0 ;;
