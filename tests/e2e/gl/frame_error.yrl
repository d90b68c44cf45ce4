// A frame callback that fails stops the program that drew the frame: the
// error of the callback is the error of the run, and nothing after it runs.
fun frame w h first = Secholn "in frame"; w / (h - h);;

fun main args =
  let windowCreate 0 0 20 20 WINDOW_GL "error" -> w in
  (Secholn "before";
   yglDrawFrame w #frame;
   Secholn "after");
  0;;
