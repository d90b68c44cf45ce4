// A TO7 run from a hand-assembled monitor: sound, picture at two scales,
// sizes that get nothing, and snapshots.
fun count s v =
  let 0 -> n in
  (for i = 0; i < strlen s do if (strnthchar s i) == v then set n = n + 1; n);;

fun main =
  Iecholn to7GetFreq;
  Iecholn to7GetAudioFreq;
  let to7GetResolution -> [w h] in (Iecho w; Secho " "; Iecholn h);
  Iecholn (to7Create nil TO7) == nil;
  Iecholn (to7Create load "big.rom" TO7) == nil;
  let to7Create load "to7.rom" TO7 -> m in
  let bufNew 883 -> b in
  let bitmapCreate 340 220 -> one in
  (bufSet b 882 7;
   to7Run m b one;
   let bufToS b -> s in
   (Iecholn count s 16; Iecholn count s 240; Iecholn strnthchar s 882);
   Iecholn bitmapGet one 0 0;
   Iecholn bitmapGet one 10 10;
   Iecholn bitmapGet one 17 10;
   Iecholn bitmapGet one 18 10;
   Iecholn bitmapGet one 339 219;
   let bitmapCreate 680 440 -> two in
   let bitmapErase bitmapCreate 341 220 0x123456 -> odd in
   let bitmapErase bitmapCreate 680 220 0x123456 -> wide in
   (to7Run m bufNew 2 two; to7Run m bufNew 2 odd; to7Run m bufNew 2 wide;
    Iecholn bitmapGet two 19 19;
    Iecholn bitmapGet two 20 20;
    Iecholn bitmapGet two 35 21;
    Iecholn bitmapGet two 36 21;
    Iecholn bitmapGet odd 0 0;
    Iecholn bitmapGet wide 0 0);
   let to7Image m -> snap in
   (Iecholn strlen snap;
    let to7FromImage snap -> copy in
    (Iecholn strcmp snap to7Image copy;
     Iecholn to7GetK7 copy);
    Iecholn (to7FromImage strleft snap (strlen snap) - 1) == nil;
    Iecholn (to7FromImage strcat "To7b" strright snap (strlen snap) - 4) == nil;
    Iecholn (to7FromImage strcat "To7a" strright snap (strlen snap) - 4) != nil));
  0;;
