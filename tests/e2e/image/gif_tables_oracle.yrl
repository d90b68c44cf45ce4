// GIFs whose frames carry colour tables of their own, read composited and
// frame by frame, against a Python model (gif_tables_oracle.py writes the
// .out): every picture as runs of one colour along its rows.
fun runs b y =
  let nil -> l in
  let 0 -> x in
  (while x < bitmapW b do
     let x -> start in
     let bitmapGet b x y -> c in
     (while x < (bitmapW b) && (bitmapGet b x y) == c do set x = x + 1;
      set l = (strcatlist (itoa x - start) :: "*" :: (itoh c) :: nil) :: l);
   let nil -> s in
   (for r in l do set s = if s == nil then r else strcatlist r :: " " :: s :: nil;
    s));;

// Equal rows after one another as one line.
fun show b =
  let 0 -> first in
  for y = 0; y <= bitmapH b do
    if y == (bitmapH b) || strcmp (runs b y) (runs b first) then
      (Secho "rows "; Iecho first; Secho "-"; Iecho y - 1; Secho ": "; Secholn runs b first;
       set first = y);;

fun shownil v = Secho if v == nil then "nil" else itoa v;;

fun read name =
  let bitmapFromFile name -> b in
  (Secho name; Secho " composite "; Iecho bitmapW b; Secho "x"; Iecholn bitmapH b; show b);
  let bitmapFromGif name -> [w h bg frames] in
  (Secho name; Secho " frames "; Iecho w; Secho " "; Iecho h; Secho " "; Iecholn bg;
   for f in frames do
     let f -> [b x y key disposal delay] in
     (Secho "frame "; Iecho x; Secho " "; Iecho y; Secho " "; shownil key; Secho " ";
      shownil disposal; Secho " "; shownil delay; Secholn ""; show b));;

fun main =
  read "two.gif";
  read "shine.gif";
  0;;
