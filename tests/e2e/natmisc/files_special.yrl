// filesize and filesign on things that are not plain files: a FIFO nobody
// writes to, a folder, a socket and /dev/null all give nil straight away
// (a FIFO must not block the call). fileOpenR of a folder gives nil. A /proc file
// reports size 0 but still reads its text.
fun show name =
  Secho name; Secho " ";
  Iecho filesize name; Secho " ";
  Secholn let filesign name -> s in
    if s == nil then "nil" else if (strcmp s strsign load name) == 0 then "signed" else "wrong sign";;

fun main =
  show "f.txt";
  show "link";
  show "fifo";
  show "d";
  show "dirlink";
  show "sock";
  show "/dev/null";
  Iecholn (fileOpenR "d") == nil;
  Iecholn (fileOpenR "d/") == nil;
  Iecholn (fileOpenR "dirlink") == nil;
  let fileOpenR "/proc/self/status" -> f in
    (Secholn fileRead f 5;
     Iecholn fileGetc f;
     Iecholn (strlen fileRead f 1000000) > 100;
     Iecholn (fileRead f 10) == nil);
  0;;
