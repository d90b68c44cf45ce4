// Double clicks go by the presses' own times, not by when the loop reads
// them: 500 ms of the server's clock, across its 32-bit wrap; a press timed
// before the last one is no double click. A synthetic press without a time
// takes the clock at handling, and the two clocks are never compared.
//> wait presstime
//> sleep 700
// Read together, made 1200 ms apart: a key holds the program until a resize.
//> key a
//> press 10 10 1 +2000
//> release 10 10 1 +50
//> press 11 11 1 +1150
//> release 11 11 1 +50
//> resize 61 40
//> title ack 4
// Read 700 ms apart, made 300 ms apart.
//> press 20 20 1 +2000
//> title ack 5
//> sleep 700
//> press 21 21 1 +300
//> title ack 6
// Across the wrap: 4294967000 then 104.
//> press 30 30 1 4294967000
//> press 31 31 1 +400
//> title ack 8
// 2104, then a press stamped 2004.
//> press 40 40 1 2104
//> press 41 41 1 2004
//> title ack 10
// No time (CurrentTime): the clock, unless the last press had a time.
//> press 50 50 2 0
//> press 51 51 2 0
//> press 52 52 2
//> press 53 53 2 +100
//> title ack 14
//> close
//> gone

var n = 0;;
fun ack w = set n = n + 1; windowSetName w strcat "ack " itoa n; 0;;
fun show w name x y b =
  Secholn strcatlist name :: " " :: (itoa x) :: " " :: (itoa y) :: " " :: (itoa b) :: nil; ack w;;
fun click w x y b = show w "click" x y b;;
fun dclick w x y b = show w "dclick" x y b;;
fun unclick w x y b = show w "unclick" x y b;;
var width = 60;;
fun hold w k = while (windowW w) == width do nil; set width = windowW w; 0;;

fun main args =
  let windowCreate 10 10 60 40 WINDOW_NORMAL "presstime" -> w in (
    windowCbClick w #click;
    windowCbDclick w #dclick;
    windowCbUnclick w #unclick;
    windowCbKeydown w #hold;
    0
  );;
