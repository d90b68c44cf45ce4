// An MO5 running a cartridge: its colour byte layout, its border register,
// the cassette position natives and a snapshot that carries the cassette.
fun zeros s =
  let 0 -> n in
  (for i = 0; i < strlen s do if (strnthchar s i) == 0 then set n = n + 1; n);;

fun k7 m = Iecholn to7GetK7 m;;

fun main =
  Iecholn (to7Create load "mo5big.rom" MO5) == nil;
  let to7Create load "mo5.rom" MO5 -> m in
  let bitmapCreate 340 220 -> shot in
  let bufNew 1000 -> b in
  (to7AddMemo7 m load "mo5.cart" 0;
   to7Run m b shot;
   Iecholn zeros bufToS b;
   Iecholn bitmapGet shot 10 10;
   Iecholn bitmapGet shot 13 10;
   Iecholn bitmapGet shot 14 10;
   Iecholn bitmapGet shot 0 0;
   k7 m;
   to7SetK7 m 3; k7 m;
   to7AddK7 m "hello";
   to7SetK7 m (-5); k7 m;
   to7SetK7 m 99; k7 m;
   to7SetK7 m 2; k7 m;
   let to7Image m -> snap in
   (Iecholn strlen snap;
    let to7FromImage snap -> copy in
    let bitmapCreate 340 220 -> again in
    (k7 copy;
     to7Run copy bufNew 2 again;
     Iecholn bitmapGet again 14 10;
     Iecholn bitmapGet again 0 0)));
  0;;
