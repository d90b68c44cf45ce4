// An MP3 stream that opens with ID3v2 tags decodes to the PCM of the same
// stream without them, whether given whole or in slices of 1, 100 or 4096
// bytes (a tag header then arrives in pieces); an ID3v1 tag at the end
// changes nothing either.
fun put16 b i v = bufSet b 2*i v & 255; bufSet b 2*i+1 (v >> 8) & 255;;
fun sines frames fl fr rate amp =
  let bufNew 4 * frames -> b in
  ((for t = 0; t < frames do
      (put16 b 2*t ftoi (amp *. sin (6.2831853 *. fl *. (itof t) /. (itof rate)));
       put16 b 2*t+1 ftoi (amp *. sin (6.2831853 *. fr *. (itof t) /. (itof rate)))));
   bufToS b);;
fun orempty s = if s == nil then "" else s;;

fun encode e pcm piece =
  let "" -> out in
  ((for k = 0; k < strlen pcm; k + piece do set out = strcat out orempty mp3eProcess e pcm k piece);
   strcat out orempty mp3eDestroy e);;
// Slices of piece bytes, 0 for the whole stream at once.
fun decode d mp3 piece =
  let if piece == 0 then strlen mp3 else piece -> piece in
  let "" -> out in
  ((for k = 0; k < strlen mp3; k + piece do
      let mp3Process d mp3 k piece -> pcm in if pcm != nil then set out = strcat out pcm);
   out);;
fun same a b = if (strlen a) > 0 && 0 == strcmp a b then "same" else "differs";;
fun pieces mp3 want =
  for piece in 0 :: 1 :: 100 :: 4096 :: nil do (Secho " "; Secho same (decode mp3Create mp3 piece) want);;

fun main =
  let sines 44100 1000.0 440.0 44100 12000.0 -> pcm in
  let encode (mp3eCreate 128 2 44100 44100 5 0 0) pcm 8192 -> mp3 in
  let decode mp3Create mp3 0 -> plain in
  let strcat mp3 load "v1.post" -> mp3v1 in
  let decode mp3Create mp3v1 0 -> plainv1 in
  (Secho "plain"; pieces mp3 plain; Secholn "";
   for name in "v23" :: "v24" :: "cover" :: "twice" :: "empty" :: "notatag" :: nil do
     (Secho name; pieces (strcat load strcat name ".pre" mp3) plain; Secholn "");
   Secho "v23+v1"; pieces (strcat load "v23.pre" mp3v1) plainv1; Secholn "";
   let mp3Create -> d in
   (decode d (strcat load "v24.pre" mp3) 0; Iecholn mp3Stereo d; Iecholn mp3Freq d));
  0;;
