// A timer's calls of windowW read the close request into the client's queue
// (the close is sent before the resize that the timer waits for); the next
// turn's drain, before any wait, destroys the last window and the program ends.
//> wait waiting
//> close
//> resize 61 40
//> gone

fun tick t w =
  windowSetName w "waiting";
  while (windowW w) == 60 do nil;
  Secholn "resized";
  timerStop t;
  0;;

fun destroyed w = Secholn "destroyed"; 0;;

fun main args =
  let windowCreate 10 10 60 40 WINDOW_RESIZE "last" -> w in (
    windowCbDestroy w #destroyed;
    timerStart 10 fixarg2 #tick w
  );
  0;;
