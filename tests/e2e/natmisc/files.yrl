// Whole-file, path and directory natives in the scratch folder, handles,
// and a current directory that belongs to the machine.
fun insert x l =
  if l == nil then x :: nil
  else let l -> (h :: t) in if (strcmp x h) <= 0 then x :: l else h :: insert x t;;
fun sort l = if l == nil then nil else let l -> (h :: t) in insert h sort t;;
fun show l = listSecholn sort l;;

fun main =
  Secholn load "missing.txt";
  Iecholn strlen load "empty.txt";
  Iecholn save "hello" "out/sub/x.txt";
  Secholn load "out/sub/x.txt";
  Iecholn append " world" "out/sub/x.txt";
  Iecholn append "!" "new/dir/y.txt";
  Secholn load "out/sub/x.txt";
  Secholn load "new/dir/y.txt";
  Iecholn filesize "out/sub/x.txt";
  Iecholn filesize "missing.txt";
  Iecholn save "x" "ten.txt/inside";
  show listoffiles "d";
  show listoffiles "d/";
  show listofsubdir "d/";
  show listofsubdir "";
  show listoffiles "gone/";
  Secholn dirfrompath "a/b/c.txt";
  Secholn dirfrompath "c.txt";
  Iecholn fileset_timewrite "out/sub/x.txt" 1000000000;
  Iecholn fileinfo_timewrite "out/sub/x.txt";
  Iecholn fileinfo_timewrite "missing.txt";
  Iecholn strcmp (realpath "a/./b") (strcat getcurrentdir "a/b");
  Iecholn strcmp (fullpath "a/x/../b/") (strcat getcurrentdir "a/b/");
  Secholn fullpath "/x/./y";
  Secholn realpath "../../../../../../../../../../../../../../../../../../../../z";
  Iecholn copyfile "a" "b";
  Secholn userdir;
  Secholn filesign "abc.txt";
  Secholn filesign "empty.txt";
  Secholn filesign "missing.txt";
  Iecholn strcmp (filesign "big.bin") (strsign load "big.bin");
  Iecholn setcurrentdir "out";
  Iecholn setcurrentdir "out/";
  Secholn strright getcurrentdir 4;
  Secholn load "sub/x.txt";
  Iecholn setcurrentdir "../";
  Iecholn filedelete "new/dir/y.txt";
  Iecholn filedelete "new/dir/y.txt";
  Iecholn filedelete "new/dir/";
  Iecholn dirdelete "new/dir";
  Iecholn dirdelete "new/dir";
  Iecholn dirdelete "d";
  show listofsubdir "";
  let fileOpenW "h/hello.txt" -> w in
  (Iecholn fileWrite w "hello world";
   Iecholn fileClose w;
   Iecholn fileClose w;
   Iecholn fileGetc w;
   Iecholn fileWrite w "more");
  let fileOpenR "h/hello.txt" -> r in
  (Secholn fileRead r 4;
   Iecholn fileGetc r;
   fileSeek r 6;
   Secholn fileRead r 10;
   Secholn fileRead r 10;
   Iecholn fileGetc r;
   fileSeek r 0;
   Secholn fileRead r 1000000000;
   Secholn fileRead r 0;
   Iecholn fileClose r);
  Secholn fileRead fileOpenR "missing.txt" 3;
  let fileOpenA "h/hello.txt" -> a in
  (fileWrite a "!"; fileClose a);
  Secholn load "h/hello.txt";
  0;;
