// exit in a callback ends the program there, also between the callbacks of
// one event: the size callback of a configure notification exits, and its
// move callback does not start; a close callback exits, and the destroy
// callback does not start. Run twice: resized by the script below, then
// closed by close.xd (written by the setup).
//> wait exit
//> resize 61 40

fun size w x y = Secholn "size: exit"; exit; 0;;
fun move w x y = Secholn "move ran"; 0;;
fun close w = Secholn "close: exit"; exit; 0;;
fun destroyed w = Secholn "destroy ran"; 0;;

fun main args =
  let windowCreate 10 10 60 40 WINDOW_RESIZE "exit" -> w in (
    windowCbSize w #size;
    windowCbMove w #move;
    windowCbClose w #close;
    windowCbDestroy w #destroyed
  );
  0;;
