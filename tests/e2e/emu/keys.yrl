// Keys pressed by the program reach a TO7-70 guest through the keyboard scan
// of its system PIA: upper-case A is row 2, column 5.
fun peek m a = strnthchar (to7Image m) 192 + a;;

fun scan m = to7Run m bufNew 200 nil; Iecholn peek m 0x6100;;

fun main =
  let to7Create load "to770.rom" TO770 -> m in
  (scan m;
   to7KeyDown m 65; scan m;
   to7KeyDown m 0x10000 + 0x23; scan m;
   to7KeyUp m 65; scan m;
   to7KeyDown m 0; scan m);
  0;;
