// A frame callback that ends the program: the run that drew the frame ends
// with it, windows still open.
fun frame w h first = Secholn "in frame"; exit; 0;;
fun main args =
  let windowCreate 0 0 20 20 WINDOW_GL "exit" -> w in
  (Secholn "before";
   yglDrawFrame w #frame;
   Secholn "after");
  0;;
