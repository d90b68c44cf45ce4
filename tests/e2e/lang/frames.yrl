// Values in the frames of a recursion stay while the collector runs: those
// made before the call below, and those written into a frame once the
// frames above it had returned, after the collector had seen the frame.
// Each level checks its own strings and counts 1.
fun keep n =
  if n == 0 then 0 else
  let itoa n -> before in
  let keep n - 1 -> below in
  let strcat before "!" -> after in (
    // what the levels above made is garbage by now: this allocates while
    // the frames below still hold what they made
    newtab 3 after;
    below + (if (strcmp before itoa n) == 0 && (strcmp after strcat itoa n "!") == 0 then 1 else 0)
  ) ;;

// Down and up again to other depths, a list cell per level passed down and
// checked on the way back.
fun cells n l =
  if n == 0 then listlen l else
  let n :: l -> c in
  let cells n - 1 c -> r in
  if (hd c) == n && (tl c) == l then r else 0 - 1 ;;

fun main args =
  Iecholn keep 3000;
  for i = 1; i < 4 do Iecholn cells i * 1000 nil;
  0 ;;
