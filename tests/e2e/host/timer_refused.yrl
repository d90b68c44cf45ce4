// Periods of 0 or less make no timer; stopping nil is harmless.
fun tick t = Secholn "never"; 0;;

fun main args =
  Secholn if (timerStart 0 #tick) == nil then "period 0: nil" else "?";
  Secholn if (timerStart (-1) #tick) == nil then "period -1: nil" else "?";
  Secholn if (timerStop nil) == nil then "stop nil: nil" else "?";
  0;;
