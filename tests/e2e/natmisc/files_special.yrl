// Sizes and signs come from regular files only: what is none (a FIFO with
// no writer, a folder, a socket, a device) gives nil at once, never waits.
// A folder opens for reading as no file; /proc files, whose status tells
// no size, read as far as they give.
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
