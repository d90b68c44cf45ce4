// Version natives and the integer natives.
fun main args =
  Iecholn brelv;
  Secholn platform;
  Secholn version;
  Iecholn abs 5;
  Iecholn abs (-5);
  Iecholn abs nil;
  Iecholn abs (-1073741824);
  Iecholn abs 1073741823;
  Iecholn min nil 0;
  Iecholn min 0 nil;
  Iecholn max nil (-1);
  Iecholn min nil (-1);
  Iecholn max 3 3;
  Iecholn max 2 7;
  Iecholn min 2 7;
  Iecholn max (-1073741824) 1073741823;
  Iecholn 1073741823 + 1;
  Iecholn srand 42;
  let rand -> r1 in
  let srand 42 -> _ in
  let rand -> r2 in
  Iecholn r1 == r2;
  let 1 -> ok in
  (for i = 0; i < 1000 do let rand -> r in if r < 0 || r > 65535 then set ok = 0;
   Iecholn ok);
  Iecholn srand nil;
  0;;
