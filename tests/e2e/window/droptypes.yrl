// The type a drop is asked in follows what the source offers, among the
// three types of the enter message or, with more, in the source's
// XdndTypeList: text/uri-list, else STRING, else text/plain; never a type
// that was not offered. A source that offers none of them is answered that
// the drop is not taken (no action), is asked for nothing, and its drop
// finishes as no success; every answer that takes a drop is a copy.
//> wait drop
//> droptypes STRING
//> drop 61 62 file:///only/string\r\n
//> title dropped 1
//> droptypes text/plain text/uri-list UTF8_STRING
//> drop 62 63 file:///third/of/three\r\n
//> title dropped 2
//> droptypes text/plain UTF8_STRING STRING text/x-moz-url text/uri-list
//> drop 63 64 file:///fifth/of/five\r\n
//> title dropped 3
//> droptypes text/plain UTF8_STRING STRING text/x-moz-url
//> drop 64 65 file:///four/without/list\r\n
//> title dropped 4
//> droptypes text/plain UTF8_STRING text/x-moz-url
//> drop 65 66 file:///plain/among/three\r\n
//> title dropped 5
//> droptypes text/plain
//> drop 66 67 file:///plain/alone\r\n
//> title dropped 6
//> droptypes UTF8_STRING text/x-moz-url
//> drop 67 68 file:///nothing/taken\r\n
//> droptypes text/uri-list
//> drop 68 69 file:///last\r\n
//> title dropped 7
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
