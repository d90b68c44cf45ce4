// The X server goes away while two windows (one of them for OpenGL) are open
// and a timer runs: both windows count as destroyed and their destroy
// callbacks run; the window natives then answer as when no display can be
// opened; the timer keeps firing and the run ends through the normal shutdown.
//> wait doomed
//> killserver
//> end

var gone = 0;;
var ticks = 0;;
var after = 0;;
var glwindow = nil;;
var plain = nil;;
var cursor = nil;;

// While the lost connection's windows are being destroyed no other
// connection opens: the natives that connect answer as without a display.
fun connecting =
  Secholn if clipboardPasteS == nil then "paste nil" else "paste?";
  Secholn clipboardCopyS "copy returns its argument";
  Secholn "creating";
  windowCreate 0 0 10 10 0 "new";
  Secholn "created?";
  0;;

fun destroyed w name =
  set gone = gone + 1;
  Secholn if w == glwindow || w == plain then "a window of the lost server is destroyed" else strcat "? " name;
  if gone == 1 then connecting else 0;;

fun frame w h first = Secholn "frame ran"; 0;;

fun answers =
  Secholn if (windowW plain) == nil then "width nil" else "width?";
  Secholn if (windowX glwindow) == nil then "x nil" else "x?";
  Secholn if (windowSetName plain "again") == plain then "name: nothing" else "name?";
  Secholn if (yglDrawFrame glwindow #frame) == nil then "frame nil" else "frame?";
  yglMakeCurrent glwindow;
  glClearColor 1.0 0.0 0.0 1.0;
  glClear GL_COLOR_BUFFER_BIT;
  yglSwapBuffers glwindow;
  Secholn "gl calls survive";
  Secholn if (windowDestroy plain) == plain then "destroy again: nothing" else "destroy?";
  Secholn if (cursorDestroy cursor) == cursor then "cursor released" else "cursor?";
  let cursorSize -> [w h] in Secholn strcatlist "cursor size " :: (itoa w) :: " " :: (itoa h) :: nil;
  0;;

fun tick t =
  set ticks = ticks + 1;
  if gone == 2 then (
    set after = after + 1;
    if after == 1 then answers else 0;
    if after == 5 then (timerStop t; Secholn "the timer fired on after the loss"; 0) else 0
  ) else if ticks == 600 then (timerStop t; Secholn "no loss seen"; 0) else 0;;

fun main args =
  set glwindow = windowCreate 0 0 40 30 WINDOW_GL "gl";
  windowCbDestroy glwindow fixarg2 #destroyed "gl";
  set plain = windowCreate 60 0 40 30 WINDOW_NORMAL "doomed";
  windowCbDestroy plain fixarg2 #destroyed "doomed";
  set cursor = cursorCreate bitmapErase bitmapCreate 32 32 0x0000FF 0 0;
  cursorSet plain cursor;
  yglMakeCurrent glwindow;
  timerStart 50 #tick;
  0;;
