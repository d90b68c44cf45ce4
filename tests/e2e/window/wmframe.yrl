// The move callback gets the window's position on the screen, as windowX and
// windowY give it, with or without a reparenting window manager: the outer
// corner of the window's border, or of the frame put in its place. The tool
// plays the manager: a frame at (200, 131) holds the window at (1, 20) with
// no border (so the window's inside is at 201 151), and after each change
// the manager's synthetic ConfigureNotify tells a position adjusted for the
// border of 1 that the window asked for.
//> wait moved
//> move 40 30
//> title moved 1
//> frame 200 131 1 20
//> title moved 3
//> wmresize 80 50
//> title moved 5
//> wmmove 300 240
//> title moved 6
//> close
//> gone

var n = 0;;
fun moved w x y =
  set n = n + 1;
  Secholn strcatlist "move " :: (itoa x) :: " " :: (itoa y) :: " windowXY " ::
    (itoa windowX w) :: " " :: (itoa windowY w) :: nil;
  windowSetName w strcat "moved " itoa n;
  0;;
fun sized w width height =
  Secholn strcatlist "size " :: (itoa width) :: " " :: (itoa height) :: nil; 0;;

fun main args =
  let windowCreate 10 10 60 40 WINDOW_RESIZE "moved" -> w in (
    windowCbMove w #moved;
    windowCbSize w #sized
  );
  0;;
