// The edge cases of the big-integer natives, nil rules and the size limit.
fun hexbyte c = if c < 16 then strcat "0" itoh c else itoh c ;;
fun hexl l = if l == nil then nil else let l -> (h :: t) in (hexbyte h) :: hexl t ;;
fun hex s = if s == nil then "nil" else strcat "" strcatlist hexl strtolist s ;;
fun dec b = if b == nil then "nil" else bigToDec b ;;
fun big s = bigFromDec s ;;

fun main =
  Secholn dec bigFromDec "-00123";
  Secholn dec bigFromDec "12a";
  Secholn dec bigFromDec "+5";
  Secholn dec bigFromDec "-";
  Secholn dec bigFromDec nil;
  Secholn dec bigFromBin "\$ff" 0;
  Secholn dec bigFromBin "\$ff" 1;
  Secholn dec bigFromBin "\$00\$80" 1;
  Secholn dec bigFromBin "\$ff" nil;
  Secholn dec bigFromBin nil 1;
  Secholn hex bigToBin (big "-1") 2;
  Secholn hex bigToBin (big "256") 1;
  Secholn hex bigToBin (big "65535") 3;
  Secholn hex bigToBin (big "5") (-1);
  Iecholn bigToInt big "40000";
  Iecholn bigToInt big "70000";
  Iecholn bigToInt big "4294967301";
  Iecholn bigToInt big "-40000";
  Iecholn bigToInt nil;
  Iecholn bigNbits big "0";
  Iecholn bigNbits big "65536";
  Iecholn bigNbits big "-5";
  Secholn dec bigDiv (big "-7") (big "2");
  Secholn dec bigMod (big "-7") (big "2");
  Secholn dec bigDiv (big "-7") (big "-2");
  Secholn dec bigMod (big "-7") (big "-2");
  Secholn dec bigDiv (big "7") (big "-2");
  Secholn dec bigDiv (big "7") (big "0");
  Secholn dec bigMod (big "7") (big "0");
  Iecholn bigCmp (bigNeg big "0") (big "0");
  Secholn dec bigNeg big "0";
  Secholn dec bigShr big "-3";
  Secholn dec bigShr big "-1";
  Secholn dec bigShl big "-3";
  Secholn dec bigMuln (big "-3") (big "5") (big "7");
  Secholn dec bigExpn (big "2") (big "10") (big "1000");
  Secholn dec bigInv (big "3") (big "7");
  Secholn dec bigInv (big "2") (big "4");
  Secholn dec bigPgcd (big "12") (big "18");
  Secholn dec bigPgcd (big "0") (big "-5");
  Secholn dec bigPgcd (big "-4") (big "8");
  Secholn dec bigAdd nil (big "1");
  Secholn dec bigMul (big "1") nil;
  Iecholn bigCmp nil nil;
  Secholn dec bigRand 0 1;
  Secholn dec bigRand nil nil;
  Secholn dec bigPrimal 2 5;
  Secholn dec bigPrimal 3 5;
  Secholn dec bigAdd (big "123456789012345678901234567890") (big "-123456789012345678901234567891");
  Secholn dec bigMul (big "-99999999999999999999") (big "99999999999999999999");
  // 65535 digits is the most a number holds.
  let bufNew 131070 -> b in
  let (for i = 0; i < 131070 do bufSet b i 255; bigFromBin bufToS b 0) -> max in
  (Iecholn bigNbits max;
   Secholn dec bigShl max;
   Secholn dec bigAdd max big "1";
   Iecholn bigNbits bigAdd max big "0";
   Secholn dec bigMul max max;
   Secholn dec bigRand 1048561 1;
   Iecholn bigNbits bigRand 1048560 1);
  0;;
