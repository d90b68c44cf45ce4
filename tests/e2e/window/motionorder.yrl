// Queued pointer motion merges only with the motion of the same window right
// behind it: presses, releases, keys and another window's events keep their
// place, and each window gets its own coordinates. A key holds the program
// in its callback until A is resized, so that all of it is read in one drain.
//> wait B
//> wait A
//> sleep 700
//> key a
//> press 10 10 1
//> motion 50 50
//> motion 90 90
//> release 90 90 1
//> motion 20 20
//> motion 25 25
//> key b
//> motion 26 26
//> wait B
//> motion 30 30
//> motion 35 35
//> press 36 36 1
//> wait A
//> motion 40 40
//> resize 61 40
//> close
//> gone
//> wait B
//> motion 7 8
//> close
//> gone

var a = nil;;
fun windowname w = if w == a then "A" else "B";;
fun show w name x y =
  Secholn strcatlist (windowname w) :: " " :: name :: " " :: (itoa x) :: " " :: (itoa y) :: nil; 0;;
fun click w x y b = show w "click" x y;;
fun dclick w x y b = show w "dclick" x y;;
fun unclick w x y b = show w "unclick" x y;;
fun move w x y = show w "move" x y;;
var width = 60;;
fun key w k =
  if k == 97 then (while (windowW w) == width do nil; set width = windowW w; 0)
  else show w "key" k 0;;

fun setup w =
  windowCbClick w #click;
  windowCbDclick w #dclick;
  windowCbUnclick w #unclick;
  windowCbMousemove w #move;
  windowCbKeydown w #key;
  w;;

fun main args =
  set a = setup windowCreate 10 10 60 40 WINDOW_NORMAL "A";
  setup windowCreate 200 10 60 40 WINDOW_NORMAL "B";
  0;;
