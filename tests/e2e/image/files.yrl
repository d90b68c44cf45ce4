// Image files read through the bitmap natives: each reader's format, the
// composited and the frame-by-frame GIF, and what no reader accepts.
fun size b = Iecho bitmapW b; Secho "x"; Iecholn bitmapH b;;
fun colours b = listIecholn tabtolist bitmapToTab b;;
fun alpha b x y =
  let bitmapCreate 1 1 -> t in
  (bitmapAlphaToGray t 0 0 b x y 1 1; (bitmapGet t 0 0) & 255);;
fun showframes l =
  if l == nil then 0
  else let hd l -> [b x y key disposal delay] in
  (size b; colours b;
   Iecho x; Secho " "; Iecho y; Secho " "; Iecho key; Secho " "; Iecho disposal; Secho " "; Iecholn delay;
   showframes tl l);;

fun main =
  let bitmapFromFile "a.bmp" -> b in (size b; colours b; Iecholn alpha b 0 0);
  // The BMP reader is tried first, the PNG still gives its own size.
  let bitmapFromData load "a.png" -> p in
  (size p; colours p; Iecho alpha p 0 0; Secho " "; Iecho alpha p 1 0; Secho " "; Iecholn alpha p 2 0);
  let bitmapFromFile "anim.gif" -> g in (size g; colours g);
  let bitmapFromGif "anim.gif" -> [w h bg frames] in
  (Iecho w; Secho " "; Iecho h; Secho " "; Iecholn bg; showframes frames);
  let bitmapFromGif "many.gif" -> [_ _ _ frames] in
  (Iecholn listlen frames;
   for f in frames do
     let f -> [b x y key disposal delay] in
     (Iecho bitmapW b; Secho " "; Iecho bitmapGet b 0 0; Secho " "; Iecho x; Secho " "; Iecho y; Secho " ";
      Iecho key; Secho " "; Iecho disposal; Secho " "; Iecholn delay));
  Iecholn (bitmapFromGif "a.png") == nil;
  Iecholn (bitmapFromGif "cut.gif") == nil;
  Iecholn (bitmapFromFile "cut.gif") == nil;
  Iecholn (bitmapFromGif "missing.gif") == nil;
  Iecholn (bitmapFromGif nil) == nil;
  Iecholn (bitmapFromFile "missing.png") == nil;
  Iecholn (bitmapFromFile nil) == nil;
  Iecholn (bitmapFromData nil) == nil;
  Iecholn (bitmapFromData load "junk.bin") == nil;
  Iecholn (bitmapFromData "") == nil;
  0;;
