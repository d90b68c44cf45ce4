// File drops: the position message is answered with an accepting status of
// a copy, the drop fetches the selection in the offered text/uri-list into
// PRIMARY, the data goes to the log (not to standard output), the source gets
// XdndFinished, and the "file://" entries reach the callback as paths (as
// they stand, %20 kept) with the position relative to the window.
//> wait drop
//> drop 70 90 file:///tmp/a.txt\r\nfile:///home/x/my%20file.png\r\n
//> title dropped
//> drop 61 61 http://example.com/\r\n
//> dropnone 62 62
//> drop 63 64 file://one
//> title dropped
//> close
//> gone

fun dropped w x y paths =
  Secholn strcatlist "drop " :: (itoa x) :: " " :: (itoa y) :: nil;
  for p in paths do Secholn strcatlist "[" :: p :: "]" :: nil;
  windowSetName w "dropped";
  0;;

fun main args =
  let windowCreate 50 60 100 80 WINDOW_NORMAL "drop" -> w in
    windowCbDrop w #dropped;
  0;;
