// A window with a square that the arrow keys move; q or Escape closes it,
// as does the window's close button. Each drawing also writes the square's
// position in the window's title.
//
//   build/yrl examples/window.yrl

var x = 20 ;;
var y = 20 ;;

fun draw w b =
  bitmapErase b 0x203040;
  bitmapBoxF b x y 20 20 0xFFCC00;
  bitmapText b 4 4 ALIGN_LEFT "arrows move, q quits" nil 0xFFFFFF nil;
  bitmapToWindow w 0 0 b 0 0 nil nil;
  windowSetName w strcatlist "square at " :: (itoa x) :: " " :: (itoa y) :: nil;
  0 ;;

fun key w c b =
  if c == 'q' || c == 27 then (
    Secholn "bye";
    windowDestroy w;
    0
  ) else (
    if c == XK_Left then set x = x - 10
    else if c == XK_Right then set x = x + 10
    else if c == XK_Up then set y = y - 10
    else if c == XK_Down then set y = y + 10;
    Secholn strcatlist "key " :: (itoa c) :: ", square at " :: (itoa x) :: " " :: (itoa y) :: nil;
    draw w b
  ) ;;

fun main args =
  let windowCreate 100 100 200 120 WINDOW_NORMAL "square at 20 20" -> w in
  let bitmapCreate 200 120 -> b in (
    windowCbPaint w fixarg2 #draw b;
    windowCbKeydown w fixarg3 #key b
  );
  0 ;;
