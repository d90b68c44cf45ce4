// A run-time error in a timer callback ends that run only: the timer ticks
// again, the event loop goes on, and each failure is reported as a failed
// main is, with the message and the status line.
var ticks = 0;;

fun tick t =
  set ticks = ticks + 1;
  Iecholn ticks;
  if ticks < 3 then 1 / (ticks - ticks)
  else (
    timerStop t;
    Secholn "stopped";
    0
  );;

fun main args =
  timerStart 10 #tick;
  0;;
