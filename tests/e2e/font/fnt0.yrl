// Fonts from "FNT0" data (built by fnt0.setup): measures, coverage
// blending, refused data, and the built-in font standing in after release.
fun filled w h c = bitmapErase (bitmapCreate w h) c;;
fun show b = listIecholn tabtolist bitmapToTab b;;

fun main args =
  let fontFromData load "small.fnt" -> f in
  (Iecholn f == nil;
   Iecholn fontW f;
   Iecholn fontH f;
   Iecholn fontStringW f "AB";
   Iecholn fontStringW f "AC!";
   Iecholn fontStringH f "";
   Iecholn fontStringW8 f "\$c3\$a9A";
   Iecholn fontStringW16 f "A\$00B";
   Iecholn fontStringW16 f "A\$01B\$00";
   // Grey coverage 140: blended over the ground, or over the pixel.
   let filled 3 3 0x0000FF -> b in
   (bitmapText b 0 0 0 "A" f 0xFFFFFF 0;
    show b;
    bitmapErase b 0x0000FF;
    bitmapText b 0 0 0 "A" f 0xFFFFFF nil;
    show b);
   // Right-aligned at 9 and bottom-aligned at 1: "AB" is 7 wide and 3 high,
   // so only its last row shows, from x = 2 ("..#" then "####").
   let filled 9 1 0 -> b in
   (bitmapText b 9 1 ALIGN_RIGHT | ALIGN_BOTTOM "AB" f 0xFFFFFF nil;
    show b);
   Iecholn (fontDestroy f) == f;
   Iecholn (fontDestroy f) == f;
   Iecholn fontW f;
   Iecholn fontStringW f "AB";
   Iecholn (fontDestroy nil) == nil);
  Iecholn (fontFromData load "trailing.fnt") == nil;
  for name in "short.fnt" :: "magic.fnt" :: "header.fnt" :: "starts.fnt" :: "wide.fnt" :: "empty.fnt"
              :: "missing.fnt" :: nil do
    Iecholn (fontFromData load name) == nil;
  0;;
