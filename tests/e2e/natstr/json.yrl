// JSON: the worked examples, the shapes of parsed values, string literals,
// numbers that print back as themselves, and what is printed as null.
fun hexbyte c = if c < 16 then strcat "0" itoh c else itoh c ;;
fun hexl l = if l == nil then nil else let l -> (h :: t) in (hexbyte h) :: hexl t ;;
fun hex s = if s == nil then "nil" else strcat "" strcatlist hexl strtolist s ;;
fun q s = if s == nil then "nil" else s ;;

fun jstr j = match j with (JsonString s -> s) | (_ -> nil) ;;

proto showjson 1 ;;
fun showpairs l =
  if l == nil then ""
  else let l -> (p :: t) in
    if p == nil then strcat "- " showpairs t
    else let p -> [k v] in strcatlist k :: "=" :: (showjson v) :: " " :: (showpairs t) :: nil ;;
fun showtab t i = if i >= tablen t then "" else strcatlist (showjson t.i) :: " " :: (showtab t i + 1) :: nil ;;
fun showjson j =
  match j with
    (JsonString s -> strcatlist "S'" :: (q s) :: "'" :: nil)
  | (JsonNumber f -> strcat "N" jsontostr JsonNumber f)
  | (JsonObj l -> strcatlist "O{ " :: (showpairs l) :: "}" :: nil)
  | (JsonArray t -> strcatlist "A[ " :: (showtab t 0) :: "]" :: nil)
  | (JsonBool b -> if b then "true" else "false")
  | (JsonNull -> "null")
  | (_ -> "nil") ;;

fun main =
  Secholn showjson strtojson "1.5";
  Secholn showjson strtojson "-2.5e1";
  Secholn showjson strtojson "15E-1";
  Secholn showjson strtojson "007";
  Secholn showjson strtojson "{}";
  Secholn showjson strtojson "[]";
  Secholn showjson strtojson "{\"a\":1,}";
  Secholn hex jstr strtojson "\"\\u00e9\"";
  Secholn showjson strtojson "\"abc";
  Secholn showjson strtojson " true x";
  Secholn showjson strtojson "{\"a\":[1,true,null],\"b\":\"x\"}";
  Secholn jsontostr strtojson "{\"a\":[1,true,null],\"b\":\"x\"}";
  Secholn showjson strtojson nil;
  Secholn hex jsonstring "a\"\$01\$e9";
  Secholn jsonstring "\\\$08\$09\n\$0c\$0d/";
  Secholn q jsonstring nil;
  Secholn jsontostr JsonString nil;
  Secholn jsontostr JsonArray {nil};
  Secholn jsontostr JsonArray nil;
  Secholn q jsontostr nil;
  Secholn jsontostr JsonObj ["a" JsonNull] :: nil :: [nil JsonBool 7] :: nil;
  Secholn jsontostr JsonArray {(JsonNumber 0.1) (JsonNumber 1234567.0) (JsonNumber 100.0) (JsonNumber -0.00125)};
  Secholn jsontostr JsonArray {(JsonNumber exp 1000.0) (JsonNumber -.exp 1000.0) (JsonNumber sqrt -1.0) (JsonNumber nil)};
  Secholn hex jstr strtojson "\"\\ud83d\\ude00\"";
  Secholn hex jstr strtojson "\"\\ud83d\"";
  Secholn hex jstr strtojson "\"\\ude00\\ud83d!\"";
  Secholn showjson strtojson "1e400";
  Secholn showjson strtojson "0e99999999999999999999";
  0 ;;
