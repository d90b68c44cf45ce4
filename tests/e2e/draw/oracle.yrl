// Drawing primitives against a Python model (oracle.py writes the .out):
// bitmaps of random sizes, random shapes partly or wholly outside, random
// polygons (some not convex, some with nil points), textured polygons
// with texture coordinates inside and outside and with and without a key,
// all drawn from a 30-bit LCG that both sides share; each result is shown
// as hashes of its colours and of its alpha bytes.
var seed = 9191;;

fun next =
  set seed = (seed * 1103515245 + 12345) & 0x3FFFFFFF;
  (seed >> 22) & 255;;

fun comp =
  let next % 4 -> k in
  if k == 0 then 0 else if k == 1 then 0x40 else if k == 2 then 0xC0 else 255;;

fun colour =
  let comp -> r in
  let comp -> g in
  let comp -> b in
  let (r << 16) + (g << 8) + b -> c in
  if next % 8 == 0 then c + 0x3000000 else c;;

fun side =
  if next % 16 == 0 then 0 else if next % 4 == 0 then 1 + next % 64 else 1 + next % 20;;
fun coord n = (next % (n + 12)) - 6;;
fun size = if next % 8 == 0 then nil else (next % 30) - 3;;
fun far = (next - 128) * 40000;;

// Four colours per texture so that keys meet texels.
fun texture =
  let if next % 16 == 0 then 0 else 1 + next % 24 -> w in
  let if next % 16 == 0 then 0 else 1 + next % 24 -> h in
  let colour -> c0 in
  let colour -> c1 in
  let colour -> c2 in
  let colour -> c3 in
  let newtab w * h 0 -> t in
  let bitmapCreate w h -> b in
  ((for i = 0; i < w * h do
     let next % 4 -> k in
     set t.i = if k == 0 then c0 else if k == 1 then c1 else if k == 2 then c2 else c3);
   bitmapFromTab b t;
   [b c0]);;

fun flatpoints k w h =
  if k <= 0 then nil
  else if next % 8 == 0 then nil :: flatpoints (k - 1) w h
  else
    let coord w -> x in
    let coord h -> y in
    let flatpoints (k - 1) w h -> rest in
    [x y] :: rest;;

fun texcoord n =
  if next % 32 == 0 then (next % 40) - 12 else if n == 0 then 0 else next % n;;

fun polypoints k w h tw th =
  if k <= 0 then nil
  else if next % 8 == 0 then nil :: polypoints (k - 1) w h tw th
  else
    let coord w -> x in
    let coord h -> y in
    let texcoord tw -> u in
    let texcoord th -> v in
    let polypoints (k - 1) w h tw th -> rest in
    [x y u v] :: rest;;

fun hash t mask =
  let 0 -> h in
  (for i = 0; i < tablen t do set h = (h * 31 + (t.i & mask)) & 0xFFFFF;
   h);;

fun show b =
  let bitmapCreate (bitmapW b) (bitmapH b) -> t in
  (bitmapAlphaToGray t 0 0 b 0 0 nil nil;
   Iecho bitmapW b; Secho " "; Iecho bitmapH b; Secho " ";
   Iecho hash (bitmapToTab b) 0xFFFFFF; Secho " ";
   Iecholn hash (bitmapToTab t) 0xFF);;

fun step i =
  let side -> w in
  let side -> h in
  let bitmapCreate w h -> b in
  let next % 11 -> op in
  (bitmapErase b colour;
   bitmapEraseAlpha b next;
   Iecho i; Secho " "; Iecho op; Secho " ";
   if op == 0 then
     let coord w -> x in let coord h -> y in let colour -> c in bitmapPlot b x y c
   else if op == 1 then
     let coord w -> x1 in let coord h -> y1 in let coord w -> x2 in let coord h -> y2 in
     let colour -> c in bitmapLine b x1 y1 x2 y2 c
   else if op == 2 then
     let far -> x1 in let far -> y1 in let far -> x2 in let far -> y2 in
     let colour -> c in bitmapLine b x1 y1 x2 y2 c
   else if op == 3 then
     let coord w -> x in let coord h -> y in let size -> sw in let size -> sh in
     let colour -> c in bitmapBox b x y sw sh c
   else if op == 4 then
     let coord w -> x in let coord h -> y in let size -> sw in let size -> sh in
     let colour -> c in bitmapBoxF b x y sw sh c
   else if op == 5 then
     let coord w -> x in let coord h -> y in let size -> sw in let size -> sh in
     let colour -> c1 in let colour -> c2 in let (next % 7) - 1 -> m in
     bitmapBoxM b x y sw sh c1 c2 m
   else if op == 6 then
     let coord w -> x in let coord h -> y in let size -> sw in let size -> sh in
     let colour -> c in bitmapCircle b x y sw sh c
   else if op == 7 then
     let coord w -> x in let coord h -> y in let size -> sw in let size -> sh in
     let colour -> c in bitmapCircleF b x y sw sh c
   else if op == 8 then
     let flatpoints (next % 8) w h -> p in
     let colour -> c in bitmapFlatPoly b p c
   else
     let texture -> [t c0] in
     let polypoints (next % 8) w h (bitmapW t) (bitmapH t) -> p in
     let next % 4 -> k in
     let if k == 0 then c0 else if k == 1 then c0 + 0x1000000 else nil -> key in
     bitmapPoly b p t key;
   show b);;

fun main args =
  for i = 0; i < 1500 do step i;
  0;;
