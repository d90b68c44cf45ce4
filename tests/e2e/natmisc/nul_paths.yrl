// A path holding a NUL byte is refused by every native that takes one:
// cut at the NUL it would name another file. Each row gives its native a
// path that begins with the name of a file or folder that must stay as it is.
fun insert x l =
  if l == nil then x :: nil
  else let l -> (h :: t) in if (strcmp x h) <= 0 then x :: l else h :: insert x t;;
fun sort l = if l == nil then nil else let l -> (h :: t) in insert h sort t;;

fun num x = if x == nil then "nil" else itoa x;;
fun made x = if x == nil then "nil" else "made";;

fun tLoad p = made load p;;
fun tSave p = num save "overwritten" p;;
fun tAppend p = num append "appended" p;;
fun tListoffiles p = made listoffiles p;;
fun tListofsubdir p = made listofsubdir p;;
fun tFilesign p = made filesign p;;
fun tFilesize p = num filesize p;;
fun tSetcurrentdir p = num setcurrentdir p;;
fun tTimewrite p = num fileinfo_timewrite p;;
fun tSetTimewrite p = num fileset_timewrite p 1000;;
fun tCopyfrom p = num copyfile p "copy.txt";;
fun tCopyto p = num copyfile "keep.txt" p;;
fun tRealpath p = made realpath p;;
fun tFullpath p = made fullpath p;;
fun tFiledelete p = num filedelete p;;
fun tDirdelete p = num dirdelete p;;
fun tOpenR p = made fileOpenR p;;
fun tOpenW p = made fileOpenW p;;
fun tOpenA p = let fileOpenA p -> f in (fileWrite f "appended"; made f);;
fun tBitmap p = made bitmapFromFile p;;
fun tGif p = made bitmapFromGif p;;

fun main =
  let getcurrentdir -> start in
  (for row in
     ["load" "keep.txt" #tLoad] ::
     ["save" "save.txt" #tSave] ::
     ["append" "append.txt" #tAppend] ::
     ["listoffiles" "d/" #tListoffiles] ::
     ["listofsubdir" "d/" #tListofsubdir] ::
     ["filesign" "keep.txt" #tFilesign] ::
     ["filesize" "keep.txt" #tFilesize] ::
     ["fileinfo_timewrite" "keep.txt" #tTimewrite] ::
     ["fileset_timewrite" "time.txt" #tSetTimewrite] ::
     ["copyfile from" "keep.txt" #tCopyfrom] ::
     ["copyfile to" "copy.txt" #tCopyto] ::
     ["realpath" "keep.txt" #tRealpath] ::
     ["fullpath" "keep.txt" #tFullpath] ::
     ["filedelete" "delete.txt" #tFiledelete] ::
     ["dirdelete" "empty" #tDirdelete] ::
     ["fileOpenR" "keep.txt" #tOpenR] ::
     ["fileOpenW" "write.txt" #tOpenW] ::
     ["fileOpenA" "add.txt" #tOpenA] ::
     ["bitmapFromFile" "a.bmp" #tBitmap] ::
     ["bitmapFromGif" "a.gif" #tGif] ::
     ["setcurrentdir" "d/" #tSetcurrentdir] :: nil
   do
     let row -> [name file f] in
     // The NUL in the middle, then at the very end.
     (Secho name; Secho " "; Secho call f [strcat file "\z.tmp/"]; Secho " "; Secholn call f [strcat file "\z"]);
   Secholn "-- afterwards";
   Iecholn strcmp getcurrentdir start;
   listSecholn sort listoffiles "";
   listSecholn sort listofsubdir "";
   listSecholn sort listoffiles "d/";
   for file in "keep.txt" :: "save.txt" :: "append.txt" :: "time.txt" :: "delete.txt" :: "write.txt" ::
               "add.txt" :: nil do
     (Secho file; Secho " "; Secho load file; Secho " "; Iecholn fileinfo_timewrite file));
  0;;
