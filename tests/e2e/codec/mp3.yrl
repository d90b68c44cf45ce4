// MP3 through the language: a stereo pair of sines (1000 Hz left, 440 Hz
// right) encoded in slices and decoded again, in one piece and in slices
// of 100 bytes; what a fresh and a released decoder answer.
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

fun sines frames fl fr rate amp =
  let bufNew 4 * frames -> b in
  ((for t = 0; t < frames do
      (put16 b 2*t ftoi (amp *. sin (6.2831853 *. fl *. (itof t) /. (itof rate)));
       put16 b 2*t+1 ftoi (amp *. sin (6.2831853 *. fr *. (itof t) /. (itof rate)))));
   bufToS b);;

fun encode e pcm piece =
  let "" -> out in
  ((for k = 0; k < strlen pcm; k + piece do set out = strcat out orempty mp3eProcess e pcm k piece);
   strcat out orempty mp3eDestroy e);;
fun decode d mp3 piece =
  let "" -> out in
  ((for k = 0; k < strlen mp3; k + piece do set out = strcat out orempty mp3Process d mp3 k piece);
   out);;

fun main =
  let sines 44100 1000.0 440.0 44100 12000.0 -> pcm in
  let encode (mp3eCreate 128 2 44100 44100 5 0 0) pcm 8192 -> mp3 in
  let mp3Create -> d in
  (Iecholn mp3Freq d; Iecholn mp3Stereo d;
   let decode d mp3 (strlen mp3) -> all in
   (Iecholn mp3Stereo d; Iecholn mp3Freq d;
    Iecholn (strlen all) >= strlen pcm;
    Iecholn (strlen all) < (strlen pcm) + 6 * 1152 * 4;
    Iecholn near (freq all 5000 40000 2 0 44100) 1000.0 3.0;
    Iecholn near (freq all 5000 40000 2 1 44100) 440.0 2.0;
    Iecholn near (energy all 5000 40000 2 0) /. (energy pcm 5000 40000 2 0) 1.0 0.1;
    Iecholn strcmp all decode mp3Create mp3 100);
   Iecholn (mp3Destroy d) == d;
   Iecholn (mp3Stereo d) == nil;
   Iecholn (mp3Freq d) == nil;
   Iecholn (mp3Process d mp3 0 nil) == nil);
  Iecholn (mp3eDestroy nil) == nil;
  Iecholn (mp3Process mp3Create "no frames in here" 0 nil) == nil;
  0;;
