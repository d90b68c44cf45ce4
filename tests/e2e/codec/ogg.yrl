// Ogg Vorbis through the language: a stereo sine encoded in slices comes
// back with its length, level and frequency; a mono encoder writes two
// channels; bad input gives nil.
fun put16 b i v = bufSet b 2*i v & 255; bufSet b 2*i+1 (v >> 8) & 255;;
fun get16 s i =
  let (strnthchar s 2*i) + 256 * strnthchar s 2*i+1 -> u in if u >= 32768 then u - 65536 else u;;
fun sine frames channels freq rate amp =
  let bufNew 2 * frames * channels -> b in
  ((for t = 0; t < frames do
      let ftoi (amp *. sin (6.2831853 *. freq *. (itof t) /. (itof rate))) -> v in
      for c = 0; c < channels do put16 b t*channels+c v);
   bufToS b);;
fun energy s from to step ch =
  let 0.0 -> e in
  ((for i = from; i < to do let itof get16 s i*step+ch -> x in set e = e +. x *. x);
   e /. itof (to - from));;
fun freq s from to step ch rate =
  let 0-1 -> first in
  let 0 -> last in
  let 0 -> n in
  ((for i = from + 1; i < to do
      if (get16 s (i-1)*step+ch) < 0 && (get16 s i*step+ch) >= 0 then
        (if first < 0 then set first = i else 0; set last = i; set n = n + 1)
      else 0);
   (itof (n - 1)) *. (itof rate) /. itof (last - first));;
fun near a b tol = if (absf (a -. b)) <. tol then 1 else 0;;
fun orempty s = if s == nil then "" else s;;

fun encode e pcm piece =
  let "" -> out in
  ((for k = 0; k < strlen pcm; k + piece do set out = strcat out orempty oggeProcess e pcm k piece);
   strcat out orempty oggeDestroy e);;

fun main =
  let sine 44100 2 1000.0 44100 12000.0 -> pcm in
  let encode (oggeCreate 1 44100 4) pcm 8192 -> file in
  (Secholn strsub file 0 4;
   let oggCreate file -> [ogg ch rate total] in
   (Iecholn ch; Iecholn rate; Iecholn total;
    let 0 -> full in
    let "" -> all in
    let oggRead ogg 1000 -> b in
    ((while (strlen b) == 4000 do (set all = strcat all b; set b = oggRead ogg 1000; set full = full + 1));
     set all = strcat all b;
     Iecholn full; Iecholn strlen b; Iecholn strlen oggRead ogg 1000; Iecholn strlen oggRead ogg 0;
     Iecholn near (energy all 2000 40000 2 0) /. (energy pcm 2000 40000 2 0) 1.0 0.1;
     Iecholn near (energy all 2000 40000 2 1) /. (energy pcm 2000 40000 2 1) 1.0 0.1;
     Iecholn near (freq all 2000 40000 2 1 44100) 1000.0 5.0;
     Iecholn (oggDestroy ogg) == ogg;
     Iecholn (oggRead ogg 10) == nil)));
  let sine 8000 1 300.0 22050 8000.0 -> mono in
  let encode (oggeCreate 0 22050 2) mono 4000 -> file in
  let oggCreate file -> [ogg ch rate total] in
  (Iecholn ch; Iecholn rate; Iecholn total;
   let oggRead ogg 100000 -> all in
   (Iecholn strlen all;
    Iecholn near (freq all 500 7500 2 0 22050) 300.0 3.0;
    Iecholn near (freq all 500 7500 2 1 22050) 300.0 3.0));
  Iecholn (oggCreate "not an ogg file at all") == nil;
  Iecholn (oggCreate nil) == nil;
  Iecholn (oggeDestroy nil) == nil;
  0;;
