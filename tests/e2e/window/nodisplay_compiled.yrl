// A compiled program, whose system log is closed, stops with -1 at a native
// that needs the display when none can be opened: the reason shows on
// standard error before the status line, whichever native it was.
fun is what name = (strcmp what name) == 0;;

fun need what =
  Secholn what;
  if is what "window" then (windowCreate 0 0 10 10 0 "w"; 0)
  else if is what "screen" then (screenSize; 0)
  else if is what "mouse" then (mousePosition; 0)
  else if is what "keyboard" then (keyboardState; 0)
  else if is what "cursor" then (cursorCreate (bitmapCreate 32 32) 0 0; 0)
  else 0;
  Secholn "not reached";
  0;;

fun main args =
  if args == nil then (Secholn "compiled"; 0) else need hd args;;
