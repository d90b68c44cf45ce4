// A timer whose callbacks run few instructions and each leave some garbage:
// while the program waits for its ticks the collector still ends its
// cycles, and the heap stays near the size it had.
var ticks = 0 ;;
var start ;;

fun tick t =
  set ticks = ticks + 1;
  for i = 0; i < 20 do strcat "garbage " itoa i;
  if ticks == 300 then (
    let start -> [w0 _ _ _ c0] in
    let memorystats -> [w _ _ _ c] in (
      Iecholn c - c0 >= 10;
      Iecholn w < 4 * w0
    );
    timerStop t
  );
  0 ;;

fun main args =
  set start = memorystats;
  timerStart 10 #tick;
  0 ;;
