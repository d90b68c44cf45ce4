// Two timers of different periods: the faster ticks about three times as
// often; a callback may start a new timer, which runs from its own start.
var fast = 0;;
var slow = 0;;
var child = 0;;

fun childtick t =
  set child = child + 1;
  timerStop t;
  0;;

fun fasttick t =
  set fast = fast + 1;
  if fast == 1 then (timerStart 20 #childtick; 0) else 0;;

fun slowtick t =
  set slow = slow + 1;
  if slow == 3 then (
    timerStop t;
    Secholn if fast >= 3 then "fast ran often" else "fast too slow";
    Iecholn child;
    exit
  ) else 0;;

fun main args =
  timerStart 10 #fasttick;
  timerStart 40 #slowtick;
  0;;
