// The worked cases of the drawing natives: clipped lines, boxes, stipples,
// ellipses, flat and textured polygons, the defaults for nil and the
// alpha bytes that no drawing changes.
fun px c =
  if c == 0 then "." else if c == 0xFF0000 then "#" else if c == 0x00FF00 then "o"
  else "?";;

fun show b =
  for y = 0; y < bitmapH b do
    (for x = 0; x < bitmapW b do Secho px bitmapGet b x y;
     Secho "\n");;

fun alpha b x y =
  let bitmapCreate 1 1 -> t in
  (bitmapAlphaToGray t 0 0 b x y 1 1; (bitmapGet t 0 0) & 255);;

fun blank w h = bitmapEraseAlpha (bitmapErase (bitmapCreate w h) 0) 0x5A;;

// A texture whose pixel (x, y) is 0x40xxyy.
fun texture w h =
  let bitmapCreate w h -> t in
  ((for y = 0; y < h do for x = 0; x < w do bitmapPlot t x y (0x400000 + (x << 8) + y));
   t);;

fun main args =
  Secholn "line across row 5, wholly left, diagonal";
  let blank 10 10 -> b in
  (bitmapLine b (-10) 5 20 5 0xFF0000;
   bitmapLine b (-10) 0 (-1) 9 0x00FF00;
   bitmapLine b 0 0 3 3 0x00FF00;
   show b);
  Secholn "x-major and y-major";
  let blank 5 3 -> b in (bitmapLine b 0 0 4 2 0xFF0000; show b);
  let blank 3 5 -> b in (bitmapLine b 2 4 0 0 0xFF0000; show b);
  Secholn "boxes 1 x 1, 0 high, nil sizes";
  let blank 4 3 -> b in
  (bitmapBox b 1 1 1 1 0xFF0000;
   bitmapBox b 0 0 4 0 0x00FF00;
   bitmapBox b 0 0 nil nil 0x00FF00;
   show b);
  let blank 6 4 -> b in (bitmapBox b 1 0 4 4 0xFF0000; show b);
  let blank 4 3 -> b in (bitmapBoxF b 1 1 nil nil 0xFF0000; show b);
  Secholn "stipples";
  let blank 4 2 -> b in (bitmapBoxM b 0 0 4 2 0xFF0000 0x00FF00 2; show b);
  let blank 4 2 -> b in (bitmapBoxM b 0 0 nil nil 0xFF0000 0x00FF00 1; show b);
  let blank 4 2 -> b in (bitmapBoxM b 0 0 nil nil 0xFF0000 0x00FF00 3; show b);
  let blank 4 2 -> b in (bitmapBoxM b 0 0 nil nil 0xFF0000 0x00FF00 nil; show b);
  let blank 4 2 -> b in (bitmapBoxM b 0 0 nil nil 0xFF0000 0x00FF00 7; show b);
  Secholn "ellipses";
  let blank 3 3 -> b in (bitmapCircleF b 1 1 1 1 0xFF0000; show b);
  let blank 10 10 -> b in (bitmapCircleF b 0 0 10 10 0xFF0000; show b);
  let blank 10 10 -> b in (bitmapCircle b 0 0 10 10 0xFF0000; show b);
  let blank 7 5 -> b in (bitmapCircle b 0 0 7 5 0xFF0000; show b);
  Secholn "flat polygons";
  let blank 4 4 -> b in
  (bitmapFlatPoly b [0 0] :: [3 3] :: nil 0xFF0000;
   bitmapFlatPoly b [0 0] :: nil :: [3 3] :: nil 0xFF0000;
   bitmapFlatPoly b nil 0xFF0000;
   show b);
  let blank 11 11 -> b in
  (bitmapFlatPoly b [0 0] :: [9 0] :: [9 9] :: [0 9] :: nil 0xFF0000; show b);
  let blank 11 11 -> b in
  (bitmapFlatPoly b [0 0] :: [0 9] :: nil :: [9 9] :: [9 0] :: nil 0xFF0000; show b);
  let blank 8 6 -> b in
  (bitmapFlatPoly b [3 0] :: [7 5] :: [0 5] :: nil 0xFF0000; show b);
  Secholn "textured polygons";
  let texture 10 10 -> t in
  let blank 20 20 -> b in
  (bitmapPoly b [0 0 0 0] :: [0 9 0 9] :: [9 9 9 9] :: [9 0 9 0] :: nil t nil;
   Iecholn bitmapGet b 0 0;
   Iecholn bitmapGet b 8 9;
   Iecholn bitmapGet b 3 7;
   Iecholn bitmapGet b 9 0;
   Iecholn bitmapGet b 0 10;
   Iecholn alpha b 5 5;
   let blank 20 20 -> c in
   (bitmapPoly c [0 0 0 0] :: [9 0 9 0] :: [9 9 9 9] :: [0 9 0 9] :: nil t nil;
    bitmapPoly c [0 0 0 0] :: [0 9 0 9] :: [9 9 9 9] :: [9 0 9 0] :: nil nil nil;
    bitmapPoly c [0 0 0 0] :: nil :: [9 9 9 9] :: nil t nil;
    bitmapPoly c [0 0 0 0] :: [0 9 0 9] :: [9 9 9 9] :: [9 0 9 0] :: nil (bitmapCreate 0 4) nil;
    bitmapPoly nil [0 0 0 0] :: [0 9 0 9] :: [9 9 9 9] :: [9 0 9 0] :: nil t nil;
    show c);
   // Keyed: the destination stays where the texture holds the key.
   let blank 10 10 -> k in
   (bitmapPoly k [0 0 0 0] :: [0 9 0 9] :: [9 9 9 9] :: [9 0 9 0] :: nil t 0x400305;
    Iecholn bitmapGet k 3 5;
    Iecholn bitmapGet k 4 5;
    bitmapPoly k [0 0 0 0] :: [0 9 0 9] :: [9 9 9 9] :: [9 0 9 0] :: nil t 0x1400305;
    Iecholn bitmapGet k 3 5));
  // u of 40 on a 32-pixel-wide texture wraps to column 8.
  let texture 32 4 -> t in
  let blank 4 2 -> b in
  (bitmapPoly b [0 0 40 1] :: [0 1 40 2] :: [3 1 43 2] :: [3 0 43 1] :: nil t nil;
   Iecholn bitmapGet b 0 0;
   Iecholn bitmapGet b 2 0;
   Iecholn bitmapGet b 1 1;
   bitmapPoly b [0 0 (-3) 1] :: [0 1 (-3) 2] :: [3 1 0 2] :: [3 0 0 1] :: nil t 0x401D01;
   Iecholn bitmapGet b 0 0;
   Iecholn bitmapGet b 1 0);
  Secholn "plots, nil and released bitmaps, empty bitmaps";
  let blank 3 2 -> b in
  (bitmapPlot b 2 1 0x12FF0000;
   bitmapPlot b 3 0 0xFF0000;
   bitmapPlot b (-1) 0 0xFF0000;
   bitmapPlot b 0 nil 0x00FF00;
   show b;
   Iecholn alpha b 2 1);
  Iecholn (bitmapLine nil 0 0 1 1 1) == nil;
  Iecholn (bitmapFlatPoly nil [0 0] :: [1 0] :: [1 1] :: nil 1) == nil;
  let blank 3 3 -> b in
  let bitmapDestroy blank 3 3 -> d in
  (bitmapLine d 0 0 2 2 1; bitmapBox d 0 0 2 2 1; bitmapBoxF d 0 0 2 2 1;
   bitmapBoxM d 0 0 2 2 1 2 3; bitmapCircle d 0 0 2 2 1; bitmapCircleF d 0 0 2 2 1;
   bitmapFlatPoly d [0 0] :: [1 0] :: [1 1] :: nil 1; bitmapPlot d 0 0 1;
   bitmapPoly b [0 0 0 0] :: [0 2 0 2] :: [2 2 2 2] :: nil d nil;
   Iecholn (bitmapPoly d [0 0 0 0] :: [0 2 0 2] :: [2 2 2 2] :: nil b nil) == d;
   show b);
  let bitmapCreate 0 0 -> e in
  (bitmapLine e 0 0 5 5 1; bitmapBox e 0 0 2 2 1; bitmapBoxF e 0 0 nil nil 1;
   bitmapBoxM e 0 0 nil nil 1 2 3; bitmapCircle e 0 0 2 2 1; bitmapCircleF e 0 0 2 2 1;
   bitmapFlatPoly e [0 0] :: [1 0] :: [1 1] :: nil 1; bitmapPlot e 0 0 1;
   bitmapPoly e [0 0 0 0] :: [0 2 0 2] :: [2 2 2 2] :: nil (texture 2 2) nil;
   Iecholn bitmapW e);
  0;;
