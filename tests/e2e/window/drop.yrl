// File drops: the position message is answered with an accepting status of
// a copy, the drop fetches the selection in the offered text/uri-list into
// PRIMARY, which is deleted once read, the data goes to the log (not to
// standard output), the source gets XdndFinished, and the "file://" entries
// reach the callback as paths (%-escapes kept) with the position relative to
// the window's inside, as a click's is: the inside is at 51 61, so a drop at
// 70 90 is at 19 29. A host of "localhost" (any case) is this machine, as
// an empty one is; an entry naming another host is no local file. Data with
// no path runs nothing but did come; a refused conversion is no success.
//> wait drop
//> geometry
//> drop 70 90 file:///tmp/a.txt\r\nfile:///home/x/my%20file.png\r\n
//> title dropped 1
//> drop 61 61 http://example.com/\r\n
//> dropnone 62 62
//> drop 63 64 file://one\r\nfile://localhost/home/me/a.txt\r\nfile://LocalHost/b\r\nfile://elsewhere.example/c\r\nfile:///d%2Be\r\nfile://localhost
//> title dropped 2
//> drop 64 65 file://elsewhere.example/only
//> drop 65 66 file:///last
//> title dropped 3
//> close
//> gone

var n = 0;;
fun dropped w x y paths =
  set n = n + 1;
  Secholn strcatlist "drop " :: (itoa x) :: " " :: (itoa y) :: nil;
  for p in paths do Secholn strcatlist "[" :: p :: "]" :: nil;
  windowSetName w strcat "dropped " itoa n;
  0;;

fun main args =
  let windowCreate 50 60 100 80 WINDOW_NORMAL "drop" -> w in
    windowCbDrop w #dropped;
  0;;
