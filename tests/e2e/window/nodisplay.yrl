// Without a display: the clipboard does nothing, cursorSize still answers,
// nil parents give nil without connecting, and windowCreate stops the
// program with -1 after two failed connections (every call tries again).
fun main args =
  let cursorSize -> [w h] in (Iecholn w; Iecholn h);
  Secholn clipboardCopyS "text";
  Secholn if clipboardPasteS == nil then "paste nil" else "?";
  Secholn if (windowCreatePopup nil 0 0 10 10 0 "p") == nil then "popup nil" else "?";
  Secholn if (windowCreateChild nil 0 0 10 10 0) == nil then "child nil" else "?";
  Secholn if (cursorCreate bitmapCreate 16 16 0 0) == nil then "cursor nil" else "?";
  Secholn if (windowW nil) == nil then "width nil" else "?";
  Secholn "creating";
  windowCreate 0 0 10 10 0 "w";
  Secholn "not reached";
  0;;
