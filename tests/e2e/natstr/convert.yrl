// Latin-1, UTF-8 and UTF-16LE conversions, their replacements, counts and nil rules.
fun hexbyte c = if c < 16 then strcat "0" itoh c else itoh c ;;
fun hexl l = if l == nil then nil else let l -> (h :: t) in (hexbyte h) :: hexl t ;;
fun hex s = if s == nil then "nil" else strcat "" strcatlist hexl strtolist s ;;

fun main =
  Secholn hex LatinToU8 "a\$e9\$80\$ff";
  Secholn hex LatinToU8 "";
  Secholn hex LatinToU8 nil;
  Secholn hex U8ToLatin "\$c3\$a9\$e2\$82\$ac\$c4\$80x" 319;
  Secholn hex U8ToLatin "\$e2\$82\$ac" nil;
  Secholn hex U8ToLatin "\$f0\$9f\$98\$80" 63;
  Secholn hex U8ToLatin nil 63;
  Secholn hex LatinToU16 "A\$e9";
  Secholn hex LatinToU16 nil;
  Secholn hex U16ToLatin "A\z\$ac\$20\$ff\z" 63;
  Secholn hex U16ToLatin "abc" 63;
  Secholn hex U16ToLatin nil 63;
  Secholn hex U8toU16 "\$f0\$9f\$98\$80A" 65533;
  Secholn hex U8toU16 "\$e2\$82\$ac\$c3\$a9" 0;
  Secholn hex U8toU16 "\$f0\$9f\$98\$80" 131071;
  Secholn hex U8toU16 "\$80" 0;
  Secholn hex U8toU16 nil 0;
  Secholn hex U16ToU8 "\$ac\$20A\z\$e9\z\$3d\$d8";
  Secholn hex U16ToU8 "abc";
  Secholn hex U16ToU8 nil;
  Iecholn strlen8 "a\$c3\$a9\$e2\$82\$ac\$f0\$9f\$98\$80";
  Iecholn strlen8 "";
  Iecholn strlen8 nil;
  Iecholn strlen16 "abcd";
  Iecholn strlen16 "abc";
  Iecholn strlen16 nil;
  0 ;;
