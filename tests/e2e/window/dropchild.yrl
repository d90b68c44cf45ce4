// A drop goes to the deepest window under the drop point that has a drop
// callback, as a click goes to the deepest window, with the position
// relative to that window's inside; the top-level window itself when none
// has one. The top-level window (inside at 101 101) holds child a at 50 50
// (60 by 40, with a callback) holding g at 10 10 (20 by 10, without), and
// child b at 120 50 (without). Where no callback would get the drop, the
// source is told that it is not taken, nothing is asked for, and the drop
// finishes as no success. Then the top-level window gets a callback.
//> wait kids
//> geometry
//> drop 181 171 file:///on/a
//> title dropped 1
//> drop 165 165 file:///on/g
//> title dropped 2
//> drop 231 161 file:///on/b
//> drop 111 111 file:///on/top
//> key a
//> title ready
//> drop 231 161 file:///on/b
//> title dropped 3
//> drop 181 171 file:///on/a
//> title dropped 4
//> drop 111 111 file:///on/top
//> title dropped 5
//> close
//> gone

var top = nil;;
var a = nil;;
var n = 0;;
fun dropped w x y paths =
  set n = n + 1;
  Secholn strcatlist (if w == top then "top" else if w == a then "a" else "?") :: " drop " :: (itoa x) :: " " ::
    (itoa y) :: " " :: (hd paths) :: nil;
  windowSetName top strcat "dropped " itoa n;
  0;;
fun key w k = windowCbDrop top #dropped; windowSetName top "ready"; 0;;

fun main args =
  set top = windowCreate 100 100 200 150 WINDOW_NORMAL "kids";
  set a = windowCreateChild top 50 50 60 40 CHILD_NORMAL;
  windowCreateChild a 10 10 20 10 CHILD_NORMAL;
  windowCreateChild top 120 50 60 40 CHILD_NORMAL;
  windowCbDrop a #dropped;
  windowCbKeydown top #key;
  0;;
