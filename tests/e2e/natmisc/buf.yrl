// Sound buffers through the language: the edge cases of the buffer natives
// and a compressor run at unity gain.
fun put16 b i v = bufSet b 2*i v & 255; bufSet b 2*i+1 (v >> 8) & 255;;
fun put32 b i v =
  bufSet b 4*i v & 255; bufSet b 4*i+1 (v >> 8) & 255;
  bufSet b 4*i+2 (v >> 16) & 255; bufSet b 4*i+3 (v >> 24) & 255;;
fun get16 s i =
  let (strnthchar s 2*i) + 256 * strnthchar s 2*i+1 -> u in if u >= 32768 then u - 65536 else u;;
fun get32 s i =
  (strnthchar s 4*i) + ((strnthchar s 4*i+1) << 8) + ((strnthchar s 4*i+2) << 16)
  + ((strnthchar s 4*i+3) << 24);;
fun samples16 s =
  let nil -> l in
  (for i = (strlen s) / 2 - 1; i >= 0; i - 1 do set l = (get16 s i) :: l; l);;
fun mk16 l =
  let bufNew 2 * listlen l -> b in
  let 0 -> i in
  (for x in l do (put16 b i x; set i = i + 1); b);;
fun show16 b = listIecholn samples16 bufToS b;;
fun bytes s = listIecholn strtolist s;;

fun main =
  Iecholn strlen bufToS bufNew nil;
  Iecholn (bufNew (-1)) == nil;
  bytes bufToS bufNew 3;
  let bufNew 3 -> b in
  (bufSet b 3 9; bufSet b (-1) 9; bufSet b 0 257; bytes bufToS b;
   let bufToS b -> s in (bufSet b 1 65; bytes s));
  // Ten frames into a destination with room for four after its offset.
  let mk16 0 :: 0 :: 0 :: 0 :: 0 :: 0 :: 0 :: 0 :: 0 :: 0 :: 0 :: 0 :: nil -> d in
  (bufMixStereo16 d 2 (bufToS mk16 1 :: 2 :: 3 :: 4 :: 5 :: 6 :: 7 :: 8 :: 9 :: 10 :: 11 :: 12 :: 13 :: 14
     :: 15 :: 16 :: 17 :: 18 :: 19 :: 20 :: nil) 0 10 0;
   show16 d);
  Iecholn (bufMixStereo16 nil 0 "abcd" 0 1 0) == nil;
  show16 bufMixStereo16 (mk16 0 :: 0 :: nil) 0 (bufToS mk16 100 :: (-100) :: nil) 0 1 33;
  show16 bufMixStereo16 (mk16 32767 :: 0 :: nil) 0 (bufToS mk16 1 :: (-1) :: nil) 0 1 0;
  show16 bufMixStereo32to16 (mk16 0 :: 0 :: nil) 0 "\$00\$ff\$ff\$7f\$00\$01\$00\$80" 0 1 256 0 256 0;
  // Ramps: 256 falling by one per frame to 0; 5000 then the 4096 ceiling.
  let bufNew 260 * 2 -> ones in
  let bufNew 260 * 8 -> acc in
  ((for i = 0; i < 260 do put16 ones i 1);
   bufMixMono16to32 acc 0 (bufToS ones) 0 260 256 (-65536) 5000 0;
   for i in 0 :: 1 :: 2 :: 255 :: 256 :: 257 :: 259 :: nil do
     (Iecho get32 (bufToS acc) 2*i; Secho " "; Iecholn get32 (bufToS acc) 2*i+1));
  let bufNew 8 -> acc in
  (put32 acc 0 1000 * 256; put32 acc 1 (-1000) * 256;
   Iecholn bufMixStereo32Volume (bufToS acc) 0 1 0;
   Iecholn bufMixStereo32Amp (bufToS acc) 0 1 1);
  Iecholn bufMixStereo16Volume (bufToS mk16 3 :: 100 :: 4 :: 100 :: nil) 0 2 0;
  Iecholn bufMixStereo16Volume (bufToS mk16 0 :: 0 :: 0 :: 0 :: nil) 0 2 0;
  Iecholn bufMixStereo16Volume (bufToS mk16 3 :: 100 :: 4 :: 100 :: nil) 0 0 0;
  Iecholn bufMixStereo16Amp (bufToS mk16 (-5) :: 0 :: 3 :: 0 :: nil) 0 2 0;
  Iecholn bufMixMono16Volume (bufToS mk16 (-6) :: 8 :: nil) 0 5;
  show16 bufFade (mk16 100 :: 100 :: 100 :: 100 :: 100 :: nil) 4 0;
  show16 bufFade (mk16 100 :: 100 :: 100 :: 100 :: 100 :: nil) (-4) 0;
  show16 bufFade (mk16 100 :: 100 :: nil) 0 0;
  Secholn bufToS bufSubstr "0123456789" (-2) 5;
  Secholn bufToS bufSubstr "0123456789" 7 nil;
  Iecholn (bufSubstr "0123456789" 10 1) == nil;
  bytes strfusion "\$00\$10\$20\$30" 0 1 2 0 0;
  bytes strfusion "\$01\$02" 0 1 4 0 0;
  Iecholn (strfusion "abcdef" (-1) 1 2 0 0) == nil;
  bytes strfusion "\$00\$ff\$80\$81" 0 1 1 2 128;
  // A compressor at unity: the second window passes the samples unchanged.
  let compressorNew (-20.) 1. 0.01 0.1 44100 0. 1. 2 nil COMPRESSOR_RMS -> c in
  let bufNew 8 * 8 -> src in
  let bufNew 8 * 4 -> dst in
  ((for i = 0; i < 16 do put32 src i (i * 1000 - 7000) * 256);
   Iecholn bufStereoCompressor32to16 dst 0 (bufToS src) 0 8 c;
   show16 dst;
   Iecholn bufStereoCompressor32to16 dst 0 (bufToS src) 0 3 c;
   Iecholn bufStereoCompressor32to16 dst (-1) (bufToS src) 0 8 c);
  0;;
