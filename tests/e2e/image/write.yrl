// Writing image files through the bitmap natives: JPEG quality limits,
// GIF colour counts and palettes, PNG alpha, and what cannot be written.
fun size b = Iecho bitmapW b; Secho "x"; Iecholn bitmapH b;;
fun alpha b x y =
  let bitmapCreate 1 1 -> t in
  (bitmapAlphaToGray t 0 0 b x y 1 1; (bitmapGet t 0 0) & 255);;
fun bytes s from n =
  if n == 0 then (Secholn ""; 0)
  else (Iecho strnthchar s from; Secho " "; bytes s from + 1 n - 1);;
// The first entry of the first quantisation table (after SOI and JFIF).
fun dqt j = Iecholn strnthchar j 25;;
// Stripes of four colours with their low three bits clear, one a row.
fun stripe y = if y % 4 == 0 then 0xF80000 else if y % 4 == 1 then 0x00F800
               else if y % 4 == 2 then 0x0000F8 else 0x808080;;
fun pixels w i n = if i == n then nil else (stripe i / w) :: pixels w i + 1 n;;
fun stripes w h = bitmapFromTab (bitmapCreate w h) listtotab pixels w 0 w * h;;
fun column b x h = if h == 0 then nil else (bitmapGet b x (bitmapH b) - h) :: column b x h - 1;;

fun main =
  let bitmapErase (bitmapCreate 4 3) 0x336699 -> b in
  (// Quality 150 writes 100, -3 writes 0, nil writes 75.
   dqt bitmapToJpg b 150;
   dqt bitmapToJpg b (-3);
   dqt bitmapToJpg b nil;
   dqt bitmapToJpg b 75;
   dqt bitmapToJpg b 50;
   Secholn strsub bitmapToJpg b 90 6 4;
   size bitmapFromData bitmapToJpg b 90;
   // Bits 0 writes 2 colours, 12 writes 256: the size field of the map.
   let bitmapToGif b nil 0 0 -> g in (Secholn strsub g 0 6; Iecholn (strnthchar g 10) & 7);
   Iecholn (strnthchar (bitmapToGif b nil 12 0) 10) & 7;
   Iecholn (strnthchar (bitmapToGif b nil nil nil) 10) & 7;
   // A palette of one element and 2 bits: red then three black entries.
   bytes (bitmapToGif b [255 0 0] :: nil 2 0) 13 12;
   // Low bytes of the entries; elements past 2^bits are ignored.
   bytes (bitmapToGif b [0x1FF 0x102 3] :: [4 5 6] :: [7 8 9] :: nil 1 0) 13 6;
   // Nearest palette colour: 0x336699 is closer to 0x306090 than to black.
   Iecholn bitmapGet (bitmapFromData bitmapToGif b [0 0 0] :: [0x30 0x60 0x90] :: nil 1 0) 3 2;
   // Median cut keeps colours whose low three bits are clear; interlaced or not.
   let stripes 3 11 -> s in
   (listIecholn column (bitmapFromData bitmapToGif s nil 8 1) 2 11;
    listIecholn column (bitmapFromData bitmapToGif s nil 2 0) 0 11);
   // PNG: without alpha the colours come back with alpha 0, with alpha it is kept.
   bitmapEraseAlpha b 200;
   let bitmapFromData bitmapToPng b 0 -> p in (size p; Iecho bitmapGet p 3 2; Secho " "; Iecholn alpha p 3 2);
   let bitmapFromData bitmapToPng b 1 -> p in (Iecho bitmapGet p 0 0; Secho " "; Iecholn alpha p 0 0);
   let bitmapFromData bitmapToPng b nil -> p in Iecholn alpha p 1 1);
  // Nothing to write.
  let bitmapCreate 0 0 -> e in
  (Iecholn (bitmapToJpg e 75) == nil;
   Iecholn (bitmapToPng e 0) == nil;
   Iecholn (bitmapToGif e nil 8 0) == nil);
  Iecholn (bitmapToJpg nil 75) == nil;
  Iecholn (bitmapToPng nil 1) == nil;
  Iecholn (bitmapToGif nil nil 8 0) == nil;
  let bitmapCreate 2 2 -> d in
  (bitmapDestroy d;
   Iecholn (bitmapToGif d nil 8 0) == nil);
  0;;
