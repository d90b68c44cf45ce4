// A timer's calls of windowW read a key press into the client's queue (the
// key is sent before the resize that the timer waits for); the key callback,
// run by the next turn's drain, exits: the turn ends there instead of waiting
// on a connection that nothing will wake.
//> wait waiting
//> key a
//> resize 61 40

fun tick t w =
  windowSetName w "waiting";
  while (windowW w) == 60 do nil;
  Secholn "resized";
  timerStop t;
  0;;

fun key w k = Secholn "exit"; exit; 0;;

fun main args =
  let windowCreate 10 10 60 40 WINDOW_RESIZE "exit" -> w in (
    windowCbKeydown w #key;
    timerStart 10 fixarg2 #tick w
  );
  0;;
