// Bitmaps copied into a window: a negative source x moves the copy right and
// narrows it; a nil width or height means the bitmap's; the X image shares
// the bitmap's pixels, so a later change shows at the next copy. The tool
// reads the window back.
//> wait drawn
//> pixel 9 5
//> pixel 10 5
//> pixel 24 14
//> pixel 25 5
//> pixel 10 15
//> pixel 40 30
//> pixel 43 33
//> pixel 44 30
//> pixel 50 30
//> pixel 53 33
//> pixel 0 0
//> close
//> gone

var painted = 0;;

fun paint w red green =
  bitmapToWindow w 5 5 red (-5) 0 nil nil;
  bitmapToWindow w 40 30 green 0 0 nil nil;
  bitmapErase green 0x0000FF;
  bitmapToWindow w 50 30 green 0 0 nil nil;
  bitmapErase green 0x00FF00;
  bitmapToWindow w 0 0 red 0 0 (-1) nil;
  bitmapToWindow w 0 0 red 0 0 nil (-1);
  bitmapToWindow w 0 0 red 30 0 nil nil;
  Secholn if (bitmapToWindow nil 0 0 red 0 0 nil nil) == nil then "nil window" else "?";
  Secholn if (bitmapToWindow w 0 0 nil 0 0 nil nil) == w then "nil bitmap" else "?";
  set painted = painted + 1;
  if painted == 1 then (windowSetName w "drawn"; 0) else 0;;

fun main args =
  let bitmapErase bitmapCreate 20 10 0xFF0000 -> red in
  let bitmapErase bitmapCreate 4 4 0x00FF00 -> green in
  let windowCreate 10 10 60 40 WINDOW_NORMAL "pixels" -> w in
    windowCbPaint w fixarg2 fixarg3 #paint green red;
  0;;
