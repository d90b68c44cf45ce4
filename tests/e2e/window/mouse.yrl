// Buttons: a press within 500 ms of the previous one (of any window, either
// button) is a double click; button 3 reports nothing; wheel steps of one
// drain add up into one callback; queued motion becomes one callback with
// the last position. Each callback renames the window, which the tool waits
// for. A key holds the program in its callback until the window is resized,
// so that the events sent meanwhile are all queued for one drain.
//> wait mouse
//> sleep 700
//> press 5 6 1
//> release 5 6 1
//> press -3 8 1
//> release -3 8 1
//> title ack 4
//> press 9 9 3
//> release 9 9 3
//> press 9 9 3
//> sleep 700
//> press 11 12 2
//> press 11 13 2
//> title ack 6
//> key a
//> press 1 1 4
//> press 2 2 4
//> press 3 3 5
//> press 4 5 4
//> resize 61 40
//> title ack 8
//> key a
//> motion 1 2
//> motion 3 4
//> motion 40000 6
//> resize 62 40
//> title ack 10
//> close
//> gone

var n = 0;;
fun ack w = set n = n + 1; windowSetName w strcat "ack " itoa n; 0;;
fun show name x y b =
  Secholn strcatlist name :: " " :: (itoa x) :: " " :: (itoa y) :: " " :: (itoa b) :: nil;;
fun click w x y b = show "click" x y b; ack w;;
fun dclick w x y b = show "dclick" x y b; ack w;;
fun unclick w x y b = show "unclick" x y b; ack w;;
fun wheel w s z x y = show "wheel" s z x; Iecholn y; ack w;;
fun move w x y = show "move" x y 0; ack w;;
var width = 60;;
fun hold w k = while (windowW w) == width do nil; set width = windowW w; ack w;;

fun main args =
  let windowCreate 10 10 60 40 WINDOW_NORMAL "mouse" -> w in (
    windowCbClick w #click;
    windowCbDclick w #dclick;
    windowCbUnclick w #unclick;
    windowCbMousewheel w #wheel;
    windowCbMousemove w #move;
    windowCbKeydown w #hold;
    0
  );;
