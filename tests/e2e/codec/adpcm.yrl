// IMA-ADPCM through the language: the header of the first two frames, the
// same stream from one call or byte by byte, a padded last stereo frame,
// decoding to stereo, and what released codecs answer.
fun bytes s = listIecholn strtolist s;;
fun put16 b i v = bufSet b 2*i v & 255; bufSet b 2*i+1 (v >> 8) & 255;;
fun get16 s i =
  let (strnthchar s 2*i) + 256 * strnthchar s 2*i+1 -> u in if u >= 32768 then u - 65536 else u;;
fun samples16 s =
  let nil -> l in
  (for i = (strlen s) / 2 - 1; i >= 0; i - 1 do set l = (get16 s i) :: l; l);;
fun mk16 l =
  let bufNew 2 * listlen l -> b in
  let 0 -> i in
  (for x in l do (put16 b i x; set i = i + 1); bufToS b);;
fun orempty s = if s == nil then "" else s;;

fun encodeBytewise stereo pcm =
  let adpeCreate stereo -> e in
  let "" -> out in
  ((for i = 0; i < strlen pcm do set out = strcat out orempty adpeProcess e pcm i 1);
   strcat out orempty adpeDestroy e);;

fun main =
  let mk16 0 :: 100 :: 0 :: 0 :: 0 :: nil -> pcm in
  let adpeCreate 0 -> e in
  (bytes adpeProcess e pcm 0 nil;
   Iecholn (adpeDestroy e) == nil;
   Iecholn (adpeProcess e pcm 0 nil) == nil;
   Iecholn strlen orempty adpeDestroy e);
  let mk16 1000 :: (-1000) :: 1100 :: (-900) :: 3000 :: 2000 :: (-32768) :: 32767 :: 0 :: nil -> st in
  let encodeBytewise 1 st -> stream in
  (bytes stream;
   let adpeCreate 1 -> e in
   Iecholn strcmp (strcat adpeProcess e st 0 nil orempty adpeDestroy e) stream;
   let adpCreate 0 -> d in
   (listIecholn samples16 adpProcess d stream 0 nil;
    Iecholn (adpProcess d stream (strlen stream) nil) == nil;
    Iecholn (adpDestroy d) == nil;
    Iecholn (adpProcess d stream 0 nil) == nil);
   let adpCreate 0 -> d in
   (Iecholn (adpProcess d stream (strlen stream) + 1 nil) == nil;
    Iecholn (adpProcess d stream (-1) nil) == nil;
    listIecholn samples16 strcat (adpProcess d stream 0 7) (adpProcess d stream 7 nil)));
  let adpCreate 0 -> d in
  listIecholn samples16 adpProcess d (strcat "junk" encodeBytewise 0 mk16 0 :: 100 :: 0 :: 0 :: 0 :: nil) 0 nil;
  0;;
