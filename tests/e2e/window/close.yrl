// Configure notifications run the size callback, then the move callback
// (even when only the position changed; not when the size callback destroyed
// the window). A close callback's non-zero result keeps the window; 0 or a
// failed run destroys it and runs its destroy callback. A failed callback
// leaves the drain running.
//> wait events
//> moveresize 30 40 120 90
//> title moved 30 40
//> move 5 6
//> title moved 5 6
//> close
//> title kept
//> close
//> gone
//> wait fail
//> click 3 3 1
//> key b
//> title still here
//> close
//> gone
//> wait sizer
//> resize 20 20
//> gone

var closes = 0;;
fun size w x y = Secholn strcatlist "size " :: (itoa x) :: " " :: (itoa y) :: nil; 0;;
fun move w x y =
  Secholn strcatlist "move " :: (itoa x) :: " " :: (itoa y) :: nil;
  windowSetName w strcatlist "moved " :: (itoa x) :: " " :: (itoa y) :: nil;
  0;;
fun close w =
  set closes = closes + 1;
  Secholn strcat "close " itoa closes;
  if closes == 1 then (windowSetName w "kept"; 1) else 0;;
fun destroyed w = Secholn "destroyed"; 0;;

fun divide w x y b = Iecholn x / (y - 3);;
fun still w k = Secholn "still here"; windowSetName w "still here"; 0;;
fun failclose w = Secholn "failing"; Iecholn 1 / (closes - 2);;
fun faildestroyed w = Secholn "fail destroyed"; 0;;

fun sizerdestroys w x y = Secholn "sizer size"; windowDestroy w; 0;;
fun sizermove w x y = Secholn "sizer move"; 0;;
fun sizerdestroyed w = Secholn "sizer destroyed"; 0;;

fun main args =
  let windowCreate 10 10 60 40 WINDOW_RESIZE "events" -> w in (
    windowCbSize w #size;
    windowCbMove w #move;
    windowCbClose w #close;
    windowCbDestroy w #destroyed
  );
  let windowCreate 100 10 60 40 WINDOW_NORMAL "fail" -> w in (
    windowCbClick w #divide;
    windowCbKeydown w #still;
    windowCbClose w #failclose;
    windowCbDestroy w #faildestroyed
  );
  let windowCreate 200 10 60 40 WINDOW_NORMAL "sizer" -> w in (
    windowCbSize w #sizerdestroys;
    windowCbMove w #sizermove;
    windowCbDestroy w #sizerdestroyed
  );
  0;;
