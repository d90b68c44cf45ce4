// filesize and filesign give nil at once for a FIFO that no one writes to
// (the call does not wait for a writer), a folder, a socket and /dev/null;
// a plain file and a link to one give its size and signature. fileOpenR of
// a folder gives nil. A /proc file says its size is 0 and still reads.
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
