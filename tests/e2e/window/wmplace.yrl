// windowX and windowY give the point that windowCreate and windowSetPlacement
// place, with or without a reparenting window manager: the outer corner of
// the window's border, or of the frame put in its place. So a placement
// restored from them leaves the window where it is. The tool plays the
// manager, which places its frame by the window's gravity and grants the
// window's own requests the same way, then exits, putting the window back
// with its border where the frame was. Every move callback gives what
// windowX and windowY give at that moment, also while the manager takes the
// window and when it lets it go.
//> wait placed
//> geometry
//> key a
//> title step 1
//> geometry
//> manage 1 20
//> title step 3
//> geometry
//> key a
//> wmrequest
//> title step 5
//> geometry
//> key a
//> wmrequest
//> title step 7
//> geometry
//> wmmove 300 240
//> title step 8
//> unframe
//> title step 9
//> geometry
//> key a
//> title step 10
//> geometry
//> close
//> gone

var n = 0;;
fun step w = set n = n + 1; windowSetName w strcat "step " itoa n;;

fun moved w x y =
  Secholn strcatlist "move " :: (itoa x) :: " " :: (itoa y) :: " windowXY " ::
    (itoa windowX w) :: " " :: (itoa windowY w) :: nil;
  step w;
  0;;

fun key w k =
  Secholn strcatlist "place " :: (itoa windowX w) :: " " :: (itoa windowY w) :: nil;
  windowSetPlacement w (windowX w) (windowY w) (windowW w) (windowH w);
  step w;
  0;;

fun main args =
  let windowCreate 100 100 60 40 WINDOW_RESIZE "placed" -> w in (
    windowCbMove w #moved;
    windowCbKeydown w #key
  );
  0;;
