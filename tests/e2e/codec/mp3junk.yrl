// Bytes that are not MP3 decode to nothing, whatever the slices: an Ogg
// Vorbis file (of noise, made here), a WAV file, a PNG file and random bytes hold
// what looks like frame headers, but never one whose frame ends on the
// next header. The decoder then still answers 0 channels. An MP3 stream
// after such bytes decodes as it does alone; a stream of a single frame
// comes out at once, whole or in slices, and an empty slice after it adds
// nothing.
fun put16 b i v = bufSet b 2*i v & 255; bufSet b 2*i+1 (v >> 8) & 255;;
fun sines frames fl fr rate amp =
  let bufNew 4 * frames -> b in
  ((for t = 0; t < frames do
      (put16 b 2*t ftoi (amp *. sin (6.2831853 *. fl *. (itof t) /. (itof rate)));
       put16 b 2*t+1 ftoi (amp *. sin (6.2831853 *. fr *. (itof t) /. (itof rate)))));
   bufToS b);;
fun orempty s = if s == nil then "" else s;;
fun noise bytes = let bufNew bytes -> b in ((for i = 0; i < bytes do bufSet b i rand & 255); bufToS b);;

// Slices of piece bytes (0: the whole at once), then the end mark when asked.
fun decode d data piece mark =
  let if piece == 0 then strlen data else piece -> piece in
  let "" -> out in
  ((for k = 0; k < strlen data; k + piece do set out = strcat out orempty mp3Process d data k piece);
   if mark then strcat out orempty mp3Process d data 0 0 else out);;

fun junk name data =
  Secho name;
  for piece in 0 :: 1 :: 100 :: 4096 :: nil do
    let mp3Create -> d in
    let decode d data piece 1 -> pcm in
    (Secho " "; Iecho strlen pcm; Secho "/"; Iecho mp3Stereo d);
  Secholn "";;

fun same a b = if (strlen a) > 0 && 0 == strcmp a b then "same" else "differs";;

fun main =
  let sines 44100 1000.0 440.0 44100 12000.0 -> pcm in
  let oggeCreate 1 44100 4 -> oe in
  let strcat (orempty oggeProcess oe (noise 200000) 0 nil) orempty oggeDestroy oe -> ogg in
  let mp3eCreate 128 2 44100 44100 5 0 0 -> me in
  let strcat (orempty mp3eProcess me pcm 0 nil) orempty mp3eDestroy me -> mp3 in
  let decode mp3Create mp3 0 0 -> plain in
  let 144 * 128000 / 44100 -> first in   // the first frame's bytes, unpadded
  let strleft mp3 first -> one in
  let strsub plain 0 4 * 1152 -> onePcm in (
    junk "ogg" ogg;
    junk "wav" load "tone.wav";
    junk "png" load "noise.png";
    junk "random" load "random.bin";
    Secho "after junk";
    for j in ogg :: (load "tone.wav") :: (load "noise.png") :: (load "random.bin") :: nil do
      (Secho " "; Secho same (decode mp3Create (strcat j mp3) 4096 0) plain);
    Secholn "";
    Secho "one frame";
    for piece in 0 :: 1 :: 100 :: nil do
      (Secho " "; Secho same (decode mp3Create one piece 0) onePcm;
       Secho "/"; Secho same (decode mp3Create one piece 1) onePcm);
    Secholn ""
  );
  0;;
