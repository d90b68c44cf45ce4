// Cursors come from 32 by 32 bitmaps only; a released cursor reads as nil
// (setting it undefines the window's cursor); each is freed once.
fun main args =
  let windowCreate 10 10 60 40 WINDOW_NORMAL "cursor" -> w in
  let cursorCreate bitmapCreate 16 16 0 0 -> small in
  let cursorCreate bitmapErase bitmapCreate 32 32 0xFF0000 3 4 -> c in
  let cursorCreate bitmapErase bitmapCreate 32 32 0xFFFFFF 0 0 -> d in (
    Secholn if small == nil then "16 by 16: nil" else "?";
    Secholn if c == nil then "?" else "32 by 32: a cursor";
    Secholn if (cursorSet w c) == w then "set" else "?";
    Secholn if (cursorSet w nil) == w then "unset" else "?";
    Secholn if (cursorSet nil c) == nil then "nil window" else "?";
    Secholn if (cursorDestroy c) == c then "destroyed" else "?";
    Secholn if (cursorDestroy c) == c then "destroyed again" else "?";
    Secholn if (cursorDestroy nil) == nil then "nil cursor" else "?";
    Secholn if (cursorSet w c) == w then "set released" else "?";
    cursorSet w d;
    windowDestroy w;
    0
  );;
