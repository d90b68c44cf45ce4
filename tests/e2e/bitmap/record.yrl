// Bitmap values: sizes, erasing, reading pixels, tabs, channels, release.
fun alpha b x y =
  let bitmapCreate 1 1 -> t in
  (bitmapAlphaToGray t 0 0 b x y 1 1; (bitmapGet t 0 0) & 255);;
fun bytes s = listIecholn strtolist s;;
fun size b = Iecho bitmapW b; Secho "x"; Iecholn bitmapH b;;

fun main args =
  // Empty and refused sizes.
  let bitmapCreate 0 0 -> e in
  (size e;
   bitmapErase e 0xFF; bitmapEraseAlpha e 3;
   Iecholn bitmapGet e 0 0;
   Iecholn tablen bitmapToTab e;
   bitmapToBitmap e 0 0 (bitmapErase bitmapCreate 2 2 0xFF) 0 0 nil nil nil;
   bitmapScale e bitmapCreate 3 3;
   bitmapRgb2Yuv e; bitmapYuv2Rgb e;
   Iecholn strlen bufToS bitmapExtract (bufNew 0) e 0;
   size e);
  Iecholn (bitmapCreate (-1) 2) == nil;
  Iecholn (bitmapCreate 2 (-1)) == nil;
  // Byte counts beyond 31 bits are refused.
  Iecholn (bitmapCreate 65536 65536) == nil;
  Iecholn (bitmapCreate 0x3FFFFFFF 1) == nil;
  size bitmapCreate nil 3;
  size bitmapCreate 4 nil;
  // Erase keeps 24 bits and sets alpha 255; reads outside give nil.
  let bitmapErase (bitmapCreate 3 2) 0x12345678 -> b in
  (Iecholn bitmapGet b 0 0;
   Iecholn bitmapGet b 2 1;
   Iecholn alpha b 1 1;
   Iecholn bitmapGet b 3 0;
   Iecholn bitmapGet b (-1) 0;
   Iecholn bitmapGet b 0 2;
   Iecholn bitmapGet b 0 (-1);
   Iecholn bitmapGet nil 0 0;
   bitmapEraseAlpha b 256;
   Iecholn alpha b 2 1;
   Iecholn bitmapGet b 2 1;
   bitmapEraseAlpha b 0x1A7;
   Iecholn alpha b 0 0;
   Iecholn (bitmapErase nil 5) == nil);
  // Tabs of colours.
  let bitmapErase (bitmapCreate 2 1) 0xFF0000 -> b in
  (listIecholn tabtolist bitmapToTab b;
   bitmapEraseAlpha b 77;
   bitmapFromTab b {1 2 3};
   listIecholn tabtolist bitmapToTab b;
   bitmapFromTab b {0x1123456 nil};
   listIecholn tabtolist bitmapToTab b;
   Iecholn alpha b 0 0;
   bitmapFromTab b nil;
   listIecholn tabtolist bitmapToTab b;
   Iecholn (bitmapToTab nil) == nil);
  // Channels: 0 red, 1 green, 2 blue; wrong lengths and channels change nothing.
  let bitmapErase (bitmapCreate 3 2) 0x123456 -> b in
  (bytes bufToS bitmapExtract (bufNew 6) b 0;
   bytes bufToS bitmapExtract (bufNew 6) b 1;
   bytes bufToS bitmapExtract (bufNew 6) b 2;
   bytes bufToS bitmapExtract (bufNew 5) b 0;
   bytes bufToS bitmapExtract (bufNew 7) b 0;
   bytes bufToS bitmapExtract (bufNew 6) b 3;
   bytes bufToS bitmapExtract (bufNew 6) b (-1);
   Iecholn (bitmapExtract nil b 0) == nil;
   bitmapInsert "\$01\$02\$03\$04\$05\$06" b 1;
   listIecholn tabtolist bitmapToTab b;
   bitmapInsert "\$ff\$ff\$ff\$ff\$ff" b 0;
   bitmapInsert "\$ff\$ff\$ff\$ff\$ff\$ff" b 3;
   Secholn bitmapInsert "abcdef" nil 0;
   listIecholn tabtolist bitmapToTab b);
  // 2 x 2 blocks: the floor of the average; an odd last row or column is left out.
  let bitmapCreate 4 2 -> b in
  (bitmapFromTab b {0x10 0x11 0x20 0x20 0x12 0x13 0x20 0x21};
   bytes bufToS bitmapExtract4 (bufNew 2) b 2;
   bytes bufToS bitmapExtract4 (bufNew 3) b 2;
   bytes bufToS bitmapExtract4 (bufNew 8) b 2);
  let bitmapCreate 3 3 -> b in
  (bitmapFromTab b {4 8 200 4 9 200 200 200 200};
   bytes bufToS bitmapExtract4 (bufNew 1) b 2;
   bitmapInsert4 "\$07" b 1;
   listIecholn tabtolist bitmapToTab b);
  let bitmapCreate 2 2 -> b in
  (bitmapInsert4 "\$c8" b 0;
   listIecholn tabtolist bitmapToTab b;
   bitmapInsert4 "\$c8\$c8" b 2;
   listIecholn tabtolist bitmapToTab b);
  // Release: the second destroy does nothing, the value reads as nil.
  let bitmapErase (bitmapCreate 2 2) 0x00FF00 -> b in
  (Iecholn (bitmapDestroy b) == b;
   Iecholn (bitmapDestroy b) == b;
   Iecholn bitmapW b;
   Iecholn bitmapH b;
   Iecholn bitmapGet b 0 0;
   Iecholn (bitmapToTab b) == nil;
   Iecholn (bitmapErase b 0) == b;
   let bitmapCreate 2 2 -> d in
   (bitmapToBitmap d 0 0 b 0 0 nil nil nil;
    bitmapScale d b;
    Iecholn bitmapGet d 1 1));
  Iecholn (bitmapDestroy nil) == nil;
  0;;
