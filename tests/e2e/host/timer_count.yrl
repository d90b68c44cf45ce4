// A timer that counts to three and stops itself: the program then ends.
var count = 0;;

fun tick t =
  set count = count + 1;
  Iecholn count;
  if count == 3 then (
    timerStop t;
    Secholn if (timerStop t) == t then "stopped twice" else "?";
    0
  ) else 0;;

fun main args =
  timerStart 5 #tick;
  Secholn "started";
  0;;
