// Writes the encoded seeds that seeds.py cannot make itself into the folder
// given as argument: Ogg Vorbis, MP3, JPEG and GIF files made by the
// program's own encoders.
fun put16 b i v = bufSet b 2*i v & 255; bufSet b 2*i+1 (v >> 8) & 255;;
fun sine frames channels freq rate amp =
  let bufNew 2 * frames * channels -> b in
  ((for t = 0; t < frames do
      let ftoi (amp *. sin (6.2831853 *. freq *. (itof t) /. (itof rate))) -> v in
      for c = 0; c < channels do put16 b t*channels+c v);
   bufToS b);;
fun orempty s = if s == nil then "" else s;;
fun ogg e pcm = strcat orempty (oggeProcess e pcm 0 nil) orempty oggeDestroy e;;
fun mp3 e pcm = strcat orempty (mp3eProcess e pcm 0 nil) orempty mp3eDestroy e;;
fun picture w h =
  let bitmapCreate w h -> b in
  (bitmapErase b 0x2040c0;
   bitmapCircleF b w/2 h/2 w/3 0xffe020 0;
   bitmapLine b 0 0 w-1 h-1 0x10ff10;
   b);;
fun write dir name data = save data strcat dir strcat "/" name;;

fun main args =
  let hd args -> dir in
  (write dir "mono.ogg" ogg (oggeCreate 0 8000 0) sine 800 1 440.0 8000 9000.0;
   write dir "stereo.ogg" ogg (oggeCreate 1 11025 2) sine 600 2 1000.0 11025 12000.0;
   write dir "mono.mp3" mp3 (mp3eCreate 32 1 8000 8000 5 0 0) sine 1600 1 440.0 8000 9000.0;
   write dir "stereo.mp3" mp3 (mp3eCreate 64 2 22050 22050 5 0 0) sine 1200 2 1000.0 22050 12000.0;
   write dir "picture.jpg" bitmapToJpg (picture 16 12) 75;
   write dir "grey.jpg" bitmapToJpg (picture 9 7) 10;
   write dir "picture.gif" bitmapToGif (picture 12 10) nil 4 0;
   write dir "interlaced.gif" bitmapToGif (picture 7 13) nil 2 1;
   0);;
