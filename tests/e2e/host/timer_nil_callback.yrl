// A timer without callback keeps the loop alive until another one stops it.
var silent;;
var ticks = 0;;

fun stopper t =
  set ticks = ticks + 1;
  if ticks == 4 then (
    timerStop silent;
    timerStop t;
    Secholn "both stopped";
    0
  ) else 0;;

fun main args =
  set silent = timerStart 10 nil;
  timerStart 30 #stopper;
  Secholn if silent == nil then "?" else "silent timer running";
  0;;
