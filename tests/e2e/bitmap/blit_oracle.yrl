// Blits, blends, stretches, scaling and YUV conversion against a Python
// model (blit_oracle.py writes the .out): bitmaps of random sizes and
// pixels, random rectangles partly outside, drawn from a 30-bit LCG that
// both sides share; each result is shown as hashes of its colours and its
// alpha bytes.
var seed = 4242;;

fun next =
  set seed = (seed * 1103515245 + 12345) & 0x3FFFFFFF;
  (seed >> 22) & 255;;

fun comp =
  let next % 6 -> k in
  if k == 0 then 0 else if k == 1 then 1 else if k == 2 then 127
  else if k == 3 then 128 else if k == 4 then 200 else 255;;

fun colour =
  let comp -> r in
  let comp -> g in
  let comp -> b in
  (r << 16) + (g << 8) + b;;

fun randtab n =
  let newtab n 0 -> t in
  (for i = 0; i < n do set t.i = colour;
   t);;

fun ssize = if next % 10 == 0 then nil else 1 + next % 8;;
fun side = if next % 16 == 0 then 0 else 3 + next % 5;;

// Random colours, then random alpha bytes through the red byte of a second bitmap.
fun randbitmap =
  let side -> w in
  let side -> h in
  let bitmapCreate w h -> b in
  let bitmapCreate w h -> a in
  (bitmapFromTab b randtab w * h;
   bitmapFromTab a randtab w * h;
   bitmapGrayToAlpha b 0 0 a 0 0 nil nil;
   b);;

fun arg = (next % 5) - 2;;
fun size = if next % 8 == 0 then nil else (next % 8) - 1;;
fun key = let colour -> c in if next % 2 then c + 0x1000000 else c;;

fun hash t mask =
  let 0 -> h in
  (for x in tabtolist t do set h = (h * 31 + (x & mask)) & 0xFFFFF;
   h);;

fun show b =
  let bitmapCreate (bitmapW b) (bitmapH b) -> t in
  (bitmapAlphaToGray t 0 0 b 0 0 nil nil;
   Iecho bitmapW b; Secho " "; Iecho bitmapH b; Secho " ";
   Iecho hash (bitmapToTab b) 0xFFFFFF; Secho " ";
   Iecholn hash (bitmapToTab t) 0xFF);;

fun step i =
  let randbitmap -> d in
  let randbitmap -> s in
  let randbitmap -> m in
  let next % 16 -> op in
  let arg -> x in
  let arg -> y in
  let arg -> sx in
  let arg -> sy in
  (Iecho i; Secho " "; Iecho op; Secho " ";
   if op == 0 then
     let size -> w in let size -> h in bitmapToBitmap d x y s sx sy w h nil
   else if op == 1 then
     let size -> w in let size -> h in let key -> k in bitmapToBitmap d x y s sx sy w h k
   else if op == 2 then
     let size -> w in let size -> h in bitmapToBitmapEor d x y s sx sy w h
   else if op == 3 then
     let size -> w in let size -> h in bitmapToBitmapAdd d x y s sx sy w h
   else if op == 4 then
     let size -> w in let size -> h in bitmapToBitmapMul d x y s sx sy w h
   else if op == 5 then
     let size -> w in let size -> h in bitmapAlphaToGray d x y s sx sy w h
   else if op == 6 then
     let size -> w in let size -> h in bitmapGrayToAlpha d x y s sx sy w h
   else if op == 7 then
     let size -> w in let size -> h in bitmapToBitmapAlpha d x y s sx sy nil 0 0 w h
   else if op == 8 then
     let arg -> mx in let arg -> my in let size -> w in let size -> h in
     bitmapToBitmapAlpha d x y s sx sy m mx my w h
   else if op == 9 then
     let size -> w in let size -> h in let next * 3 - 100 -> a in
     bitmapToBitmapAlphaConst d x y s sx sy w h a nil
   else if op == 10 then
     let size -> w in let size -> h in let next * 3 - 100 -> a in let key -> k in
     bitmapToBitmapAlphaConst d x y s sx sy w h a k
   else if op == 11 then
     let ssize -> w in let ssize -> h in let ssize -> sw in let ssize -> sh in
     bitmapStretch d x y w h s sx sy sw sh nil
   else if op == 12 then
     let ssize -> w in let ssize -> h in let ssize -> sw in let ssize -> sh in let key -> k in
     bitmapStretch d x y w h s sx sy sw sh k
   else if op == 13 then
     bitmapScale d s
   else if op == 14 then
     bitmapRgb2Yuv d
   else
     bitmapYuv2Rgb d;
   show d);;

fun main args =
  for i = 0; i < 1500 do step i;
  // Whole-range YUV round trips of single pixels.
  let bitmapCreate 256 1 -> b in
  let newtab 256 0 -> t in
  ((for i = 0; i < 256 do set t.i = (i << 16) + ((255 - i) << 8) + ((i * 7) & 255));
   bitmapFromTab b t;
   bitmapRgb2Yuv b;
   show b;
   bitmapYuv2Rgb b;
   show b);
  0;;
