// Zip forms 'z' and 'Z', the unzip messages on the diagnostic channel, bad streams.
fun hexbyte c = if c < 16 then strcat "0" itoh c else itoh c ;;
fun hexl l = if l == nil then nil else let l -> (h :: t) in (hexbyte h) :: hexl t ;;
fun hex s = if s == nil then "nil" else strcat "" strcatlist hexl strtolist s ;;

fun main =
  Secholn hex zip "";
  Secholn hex unzip "z";
  Secholn hex unzip "zabc";
  Secholn hex unzip "";
  Secholn hex unzip "Q\$80\$80";
  Secholn hex unzip "Z\$30\$98";
  Secholn hex unzip "Z\$ff\$ff\$ff";
  Secholn hex unzip "Z\$30\$98\$60\$20";
  Secholn hex unzip "Z\$30\$98\$60\$20trailing";
  Secholn hex zip "aa";
  Secholn hex zip "abcabcabcabcabcabcabcabc";
  Secholn unzip zip "abcabcabcabcabcabcabcabc";
  Secholn hex zip nil;
  Secholn hex unzip nil;
  0 ;;
