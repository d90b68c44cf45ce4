// Time stretching through the language: twice the tempo halves the length
// and keeps the pitch, an octave up doubles the frequency and keeps the
// length; the tempo of a click track; nil in, nil out.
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

fun clicks bpm rate seconds =
  let rate * seconds -> frames in
  let rate * 60 / bpm -> period in
  let bufNew 2 * frames -> b in
  ((for t = 0; t < frames do
      let t - period * (t / period) -> k in
      if k < 400 then
        put16 b t ftoi (20000.0 *. (exp (0.0 -. (itof k) /. 80.0)) *. sin (6.2831853 *. 1500.0 *. (itof k) /. (itof rate)))
      else b);
   bufToS b);;

fun stretch s pcm piece =
  let "" -> out in
  ((for k = 0; k < strlen pcm; k + piece do set out = strcat out orempty sndtProcess s pcm k piece);
   strcat out orempty sndtDestroy s);;

fun main =
  let sine 44100 2 440.0 44100 10000.0 -> pcm in
  let stretch (sndtCreate 1 100.0 0.0 0 1) pcm 8192 -> fast in
  let (strlen fast) / 4 -> n in
  (Iecholn near (itof n) 22050.0 700.0;
   Iecholn near (freq fast n / 4 3 * n / 4 2 0 44100) 440.0 5.0);
  let sine 44100 1 300.0 44100 10000.0 -> pcm in
  let stretch (sndtCreate 0 0.0 12.0 0 1) pcm 4096 -> high in
  let (strlen high) / 2 -> n in
  (Iecholn near (itof n) 44100.0 1300.0;
   Iecholn near (freq high n / 4 3 * n / 4 1 0 44100) 600.0 12.0);
  let sndtCreate 0 0.0 0.0 0 1 -> s in
  (Iecholn (sndtStretch s 50.0) == s;
   Iecholn (sndtTransp s 2.0) == s;
   Iecholn (sndtProcess s "\$01" 0 nil) == nil;
   Iecholn (sndtDestroy s) == nil;
   Iecholn (sndtProcess s "abcd" 0 nil) == nil);
  Iecholn (sndtStretch nil 50.0) == nil;
  Iecholn (sndtDestroy nil) == nil;
  Iecholn near (sndtBpm (clicks 120 44100 12) 0 44100) 120.0 2.0;
  Iecholn (sndtBpm nil 0 44100) == nil;
  Iecholn (sndtBpm (bufToS bufNew 20000) 0 44100) == nil;
  0;;
