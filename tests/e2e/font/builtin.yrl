// The built-in font: measures in the three encodings, placement by the
// alignment flags, clipping at the edges, and what a background changes.
fun filled w h c = bitmapErase (bitmapCreate w h) c;;

// "x0 y0 x1 y1 n": the box of the pixels whose colour is not c, and their count.
fun box b c =
  let bitmapW b -> w in let bitmapH b -> h in
  let w -> x0 in let h -> y0 in let -1 -> x1 in let -1 -> y1 in let 0 -> n in
  ((for y = 0; y < h do
     for x = 0; x < w do
       if (bitmapGet b x y) != c then
         (set n = n + 1;
          if x < x0 then set x0 = x;
          if y < y0 then set y0 = y;
          if x > x1 then set x1 = x;
          if y > y1 then set y1 = y));
   Secholn strcatlist (itoa x0) :: " " :: (itoa y0) :: " " :: (itoa x1) :: " " :: (itoa y1)
                      :: " " :: (itoa n) :: nil);;

// How many pixels of b have the colour c.
fun count b c =
  let 0 -> n in
  ((for y = 0; y < bitmapH b do
     for x = 0; x < bitmapW b do
       if (bitmapGet b x y) == c then set n = n + 1);
   n);;

// Whether column x + d of a equals column x of b wherever both exist.
fun shifted a b d =
  let 1 -> same in
  ((for y = 0; y < bitmapH b do
     for x = 0; x + d < bitmapW a do
       if (bitmapGet a (x + d) y) != (bitmapGet b x y) then set same = 0);
   same);;

fun main args =
  Iecholn fontW nil;
  Iecholn fontH nil;
  Iecholn fontStringW nil "abc";
  Iecholn fontStringH nil "";
  Iecholn fontStringW nil "";
  Iecholn fontStringH nil "abc";
  Iecholn fontStringW16 nil "a\$00b\$00";
  Iecholn fontStringH16 nil "a\$00";
  Iecholn fontStringW8 nil "\$c3\$a9";
  Iecholn fontStringW8 nil "\$e2\$82\$ac";
  Iecholn fontStringW16 nil "\$ac\$20";
  Iecholn fontStringH8 nil "";
  Iecholn fontStringW nil "\$7f\$81\$8d\$8f\$90\$9d";
  Iecholn (fontStringW nil nil) == nil;
  Iecholn (fontStringH8 nil nil) == nil;
  Iecholn (fontStringW16 nil nil) == nil;
  Iecholn (fontCreate "fixed" 12 FONT_BOLD) == nil;
  Iecholn FONT_BOLD + FONT_ITALIC + FONT_UNDERLINE + FONT_STRIKED + FONT_PIXEL;
  Iecholn ALIGN_LEFT + ALIGN_TOP;
  Iecholn ALIGN_RIGHT;
  Iecholn ALIGN_CENTER;
  Iecholn ALIGN_BOTTOM;
  Iecholn ALIGN_BASELINE;
  // Red ink on a black ground over white: every pixel of the 21 x 11 box changes.
  for a in ALIGN_LEFT :: ALIGN_RIGHT :: ALIGN_CENTER :: ALIGN_BOTTOM :: ALIGN_BASELINE
           :: (ALIGN_RIGHT | ALIGN_BASELINE) :: 3 :: 12 :: nil do
    let filled 130 40 0xFFFFFF -> b in
    (bitmapText b 100 20 a "abc" nil 0xFF0000 0;
     box b 0xFFFFFF);
  // UTF-8 and UTF-16 place their characters the same way.
  let filled 130 40 0xFFFFFF -> b in
  (bitmapText8 b 100 20 ALIGN_RIGHT "\$c3\$a9\$c3\$a9" nil 0xFF0000 0;
   box b 0xFFFFFF);
  let filled 130 40 0xFFFFFF -> b in
  (bitmapText16 b 100 20 ALIGN_CENTER "a\$00b\$00c\$00" nil 0xFF0000 0;
   box b 0xFFFFFF);
  // Without a background only the ink changes; with one the whole cell does.
  let filled 7 11 0x123456 -> b in
  (bitmapText b 0 0 0 "A" nil 0xFFFFFF nil;
   Iecholn (count b 0xFFFFFF) + (count b 0x123456);
   Iecholn (count b 0xFFFFFF) > 0;
   Iecholn (count b 0x123456) > 0;
   bitmapText b 0 0 0 "A" nil 0xFFFFFF 0;
   Iecholn (count b 0xFFFFFF) + (count b 0);
   Iecholn count b 0x123456);
  // Blank glyphs: nothing without a background.
  let filled 14 11 0x123456 -> b in
  (bitmapText b 0 0 0 " \$a0" nil 0xFFFFFF nil;
   Iecholn count b 0x123456);
  // x = -3: the glyph's columns from the fourth on.
  let filled 20 11 0x808080 -> a in
  let filled 20 11 0x808080 -> b in
  (bitmapText a 0 0 0 "Wm" nil 0xFFFFFF 0;
   bitmapText b (-3) 0 0 "Wm" nil 0xFFFFFF 0;
   Iecholn shifted a b 3;
   box b 0x808080);
  // Beyond any edge: nothing.
  let filled 20 11 0x808080 -> b in
  (bitmapText b 20 0 0 "abc" nil 0xFFFFFF 0;
   bitmapText b (-21) 0 0 "abc" nil 0xFFFFFF 0;
   bitmapText b 0 11 0 "abc" nil 0xFFFFFF 0;
   bitmapText b 0 (-11) 0 "abc" nil 0xFFFFFF 0;
   bitmapText b 0 0 ALIGN_BOTTOM "abc" nil 0xFFFFFF 0;
   bitmapText b 0x3FFFFFFF 0x3FFFFFFF 0 "abc" nil 0xFFFFFF 0;
   bitmapText b (-0x40000000) 0 ALIGN_RIGHT "abc" nil 0xFFFFFF 0;
   box b 0x808080);
  // Partly above: the rows from the sixth on.
  let filled 30 11 0x808080 -> b in
  (bitmapText b 0 (-5) 0 "abc" nil 0xFFFFFF 0;
   box b 0x808080);
  // Nil bitmap, nil text, a released bitmap: nothing, the bitmap comes back.
  let filled 4 4 0x808080 -> b in
  (Iecholn (bitmapText b 0 0 0 nil nil 0xFFFFFF 0) == b;
   Iecholn (bitmapText8 nil 0 0 0 "abc" nil 0xFFFFFF 0) == nil;
   Iecholn count b 0x808080;
   bitmapDestroy b;
   Iecholn (bitmapText16 b 0 0 0 "a\$00" nil 0xFFFFFF 0) == b);
  0;;
