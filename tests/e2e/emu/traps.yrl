// ROM traps reached from guest code, with the guest memory read back from
// snapshots: a cassette read byte by byte to its end, read again from a
// position set by the program after a reset, and a disk sector read.
fun peek m a = strnthchar (to7Image m) 192 + a;;

fun bytes m a n =
  for i = 0; i < n do (Iecho peek m a + i; Secho " ");
  Secholn "";;

fun main =
  let to7Create load "k7.rom" TO7 -> m in
  (to7AddK7 m "abc";
   to7Run m bufNew 2000 nil;
   bytes m 0x6100 5;
   Iecholn to7GetK7 m;
   to7SetK7 m 1;
   to7Reset m;
   to7Run m bufNew 2000 nil;
   bytes m 0x6100 4);
  let to7Create load "disk.rom" TO7 -> m in
  let load "d7.img" -> disk in
  (to7AddRom m "\$12" 0xD000 1001;
   to7AddD7 m disk 0;
   to7Run m bufNew 2000 nil;
   Iecholn strcmp (strsub to7Image m 192 + 0x7000 128) (strsub disk 0x13F80 128);
   Iecholn (peek m 0x6200) & 1;
   Iecholn peek m 0x604E);
  0;;
