// Big integers against Python's integers (bignum_oracle.py writes the .out):
// operands come from a 30-bit LCG both sides share, each result is shown by
// the sign hash of its decimal text (or of its bytes).
var seed = 12345;;

fun next =
  set seed = (seed * 1103515245 + 12345) & 0x3FFFFFFF;
  (seed >> 16) & 255;;

fun randbytes n =
  let bufNew n -> b in
  (for i = 0; i < n do bufSet b i next;
   bufToS b);;

// Mostly short operands, sometimes up to 188 bytes (1504 bits).
fun operand =
  let next -> l in
  let if l >= 224 then 64 + (l - 224) * 4 else l % 40 -> len in
  let randbytes len -> bytes in
  bigFromBin bytes (next & 1);;

fun show name b =
  Secho name;
  Secho " ";
  Secholn strsign bigToDec b;;

fun case k =
  let operand -> a in
  let operand -> b in
  let bigAbs operand -> m in
  let bigFromBin randbytes (next % 12) 0 -> e in
  (Iecholn k;
   show "a" a;
   show "b" b;
   show "m" m;
   show "e" e;
   show "add" bigAdd a b;
   show "sub" bigSub a b;
   show "mul" bigMul a b;
   show "div" bigDiv a b;
   show "mod" bigMod a b;
   Iecholn bigCmp a b;
   show "neg" bigNeg a;
   show "abs" bigAbs a;
   show "shl" bigShl a;
   show "shr" bigShr a;
   Iecholn bigNbits a;
   Iecholn bigToInt a;
   Secholn strsign bigToBin a (next % 24);
   show "muln" bigMuln a b m;
   show "expn" bigExpn a e m;
   show "inv" bigInv a m;
   show "pgcd" bigPgcd a b;
   Iecholn bigCmp a bigFromDec bigToDec a);;

fun main =
  for k = 0; k < 60 do case k;
  0;;
