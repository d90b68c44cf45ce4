// The worked cases of blits, stretches, scaling and YUV conversion.
fun alpha b x y =
  let bitmapCreate 1 1 -> t in
  (bitmapAlphaToGray t 0 0 b x y 1 1; (bitmapGet t 0 0) & 255);;
fun show b = listIecholn tabtolist bitmapToTab b;;
fun filled w h c = bitmapErase (bitmapCreate w h) c;;
// A 10 x 10 source whose pixel (x, y) has the colour 100 x + y.
fun grid =
  let bitmapCreate 10 10 -> b in
  let newtab 100 0 -> t in
  ((for i = 0; i < 100 do set t.i = 100 * (i % 10) + i / 10);
   bitmapFromTab b t);;

fun main args =
  // Negative destination: the 7 x 8 top-left pixels come from (3, 2) on.
  let filled 10 10 0xFFFFFF -> d in
  (bitmapToBitmap d (-3) (-2) grid 0 0 nil nil nil;
   Iecholn bitmapGet d 0 0;
   Iecholn bitmapGet d 6 7;
   Iecholn bitmapGet d 7 0;
   Iecholn bitmapGet d 0 8);
  // Negative source: the destination moves right by 2, w shrinks by 2.
  let filled 10 10 0xFFFFFF -> d in
  (bitmapToBitmap d 0 0 grid (-2) 0 nil nil nil;
   Iecholn bitmapGet d 1 0;
   Iecholn bitmapGet d 2 0;
   Iecholn bitmapGet d 9 9);
  // Outside either bitmap, or w or h of 0 or less: nothing.
  let filled 4 4 0xFFFFFF -> d in
  (bitmapToBitmap d 4 0 grid 0 0 nil nil nil;
   bitmapToBitmap d 0 0 grid 10 0 nil nil nil;
   bitmapToBitmap d 0 0 grid 0 0 0 3 nil;
   bitmapToBitmap d 0 0 grid 0 0 (-1) 3 nil;
   bitmapToBitmap d (-4) 0 grid 0 0 4 4 nil;
   bitmapToBitmap nil 0 0 grid 0 0 4 4 nil;
   bitmapToBitmap d 0 0 nil 0 0 4 4 nil;
   Iecholn bitmapGet d 0 0);
  // Saturated add, product, exclusive or.
  let filled 1 1 0x648010 -> d in
  (bitmapToBitmapAdd d 0 0 (filled 1 1 0xC88020) 0 0 nil nil;
   Iecholn bitmapGet d 0 0);
  let filled 1 1 0xFF8010 -> d in
  (bitmapToBitmapMul d 0 0 (filled 1 1 0x2A80FF) 0 0 nil nil;
   Iecholn bitmapGet d 0 0);
  let filled 1 1 0xF0F00F -> d in
  (bitmapToBitmapEor d 0 0 (filled 1 1 0xFF0F0F) 0 0 nil nil;
   Iecholn bitmapGet d 0 0);
  // Source alpha 255 copies all four bytes; alpha 0 changes nothing.
  let filled 1 1 0x102030 -> d in
  (bitmapEraseAlpha d 10;
   bitmapToBitmapAlpha d 0 0 (filled 1 1 0xABCDEF) 0 0 nil 0 0 nil nil;
   Iecholn bitmapGet d 0 0;
   Iecholn alpha d 0 0;
   bitmapToBitmapAlpha d 0 0 (bitmapEraseAlpha (filled 1 1 0x123456) 0) 0 0 nil 0 0 nil nil;
   Iecholn bitmapGet d 0 0;
   Iecholn alpha d 0 0);
  // Alpha 100 over alpha 50: colours 100 * 255 / 255 and the new alpha
  // mul(50, 155) + mul(100, 100) = 30 + 39.
  let bitmapEraseAlpha (filled 1 1 0) 50 -> d in
  (bitmapToBitmapAlpha d 0 0 (bitmapEraseAlpha (filled 1 1 0xFFFFFF) 100) 0 0 nil 0 0 nil nil;
   Iecholn bitmapGet d 0 0;
   Iecholn alpha d 0 0);
  // A mask weighs each channel by its own byte.
  let filled 1 1 0 -> d in
  (bitmapToBitmapAlpha d 0 0 (filled 1 1 0xFFFFFF) 0 0 (filled 1 1 0xFF8000) 0 0 nil nil;
   Iecholn bitmapGet d 0 0;
   let filled 1 1 0 -> m in
   (bitmapDestroy m;
    bitmapToBitmapAlpha d 0 0 (filled 1 1 0xFFFFFF) 0 0 m 0 0 nil nil;
    Iecholn bitmapGet d 0 0));
  // Constant alpha 128 (also as 384): 255 onto 0 gives 128; alpha stays.
  let bitmapEraseAlpha (filled 1 1 0) 9 -> d in
  (bitmapToBitmapAlphaConst d 0 0 (filled 1 1 0xFFFFFF) 0 0 nil nil 128 nil;
   Iecholn bitmapGet d 0 0;
   Iecholn alpha d 0 0;
   bitmapToBitmapAlphaConst d 0 0 (filled 1 1 0xFFFFFF) 0 0 nil nil 384 0xFFFFFF;
   Iecholn bitmapGet d 0 0;
   bitmapToBitmapAlphaConst d 0 0 (filled 1 1 0xFFFFFF) 0 0 nil nil 384 0x1000000;
   Iecholn bitmapGet d 0 0);
  // Key colours: only the low 24 bits count.
  let filled 2 1 0x555555 -> d in
  let bitmapFromTab (bitmapCreate 2 1) {0 0x0000FF} -> s in
  (bitmapToBitmap d 0 0 s 0 0 nil nil 0x1000000;
   show d;
   bitmapToBitmap d 0 0 s 0 0 nil nil 0xFF;
   show d);
  // Alpha into colours and the red byte into alpha.
  let filled 1 1 0x123456 -> d in
  (bitmapGrayToAlpha d 0 0 (filled 1 1 0x7F0000) 0 0 nil nil;
   Iecholn alpha d 0 0;
   Iecholn bitmapGet d 0 0;
   bitmapAlphaToGray d 0 0 (bitmapEraseAlpha (filled 1 1 0) 0x42) 0 0 nil nil;
   Iecholn bitmapGet d 0 0;
   Iecholn alpha d 0 0);
  // Stretch: 2 x 2 to 4 x 4 repeats each pixel in a 2 x 2 block.
  let bitmapFromTab (bitmapCreate 2 2) {1 2 3 4} -> s in
  (let bitmapCreate 4 4 -> d in
   (bitmapStretch d 0 0 4 4 s 0 0 2 2 nil;
    show d);
   // Clipped at the right edge: the visible part keeps its scale.
   let filled 3 1 9 -> d in
   (bitmapStretch d 1 0 4 1 s 0 0 2 1 nil;
    show d);
   let filled 4 1 9 -> d in
   (bitmapStretch d 0 0 4 1 s 0 0 2 1 1;
    show d;
    bitmapStretch d 0 0 nil 1 s 0 0 2 1 nil;
    bitmapStretch d 0 0 4 1 s 0 0 2 nil nil;
    show d));
  // Area averaging: 1 x 1 into 3 x 2 repeats all four bytes.
  let bitmapEraseAlpha (filled 1 1 0x89ABCD) 0x3C -> s in
  let bitmapCreate 3 2 -> d in
  (bitmapScale d s;
   show d;
   Iecholn alpha d 2 1);
  // Red 0 and 255 (alpha 255 and 0) into 1 x 1: 65536 * 255 / 131072 = 127.
  let bitmapFromTab (filled 2 1 0) {0 0xFF0000} -> s in
  let bitmapCreate 1 1 -> d in
  (bitmapEraseAlpha s 255;
   bitmapGrayToAlpha s 1 0 (filled 1 1 0) 0 0 nil nil;
   bitmapScale d s;
   show d;
   Iecholn alpha d 0 0);
  // Three pixels into two: 1.5 pixels each, (30 + 60 / 2) and (60 / 2 + 90).
  let bitmapFromTab (bitmapCreate 3 1) {30 60 90} -> s in
  let bitmapCreate 2 1 -> d in
  (bitmapScale d s; show d);
  let bitmapCreate 0 3 -> d in
  (bitmapScale d filled 2 2 5; Iecholn bitmapW d);
  let filled 2 2 0x777777 -> d in
  (bitmapScale d bitmapCreate 0 0; show d; Iecholn alpha d 0 0);
  // YUV: black gives 0x008080, white 0xFE8081; back to 0 and 0xFFFEFE.
  let bitmapFromTab (bitmapCreate 2 1) {0 0xFFFFFF} -> b in
  (bitmapRgb2Yuv b;
   show b;
   Iecholn alpha b 0 0;
   bitmapYuv2Rgb b;
   show b);
  0;;
