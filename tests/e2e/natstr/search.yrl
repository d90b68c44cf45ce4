// Comparison, search at its bounds and replacement (the same block back when
// nothing is replaced).
fun q s = if s == nil then "nil" else strcatlist "'" :: s :: "'" :: nil ;;
fun sign n = if n == nil then nil else if n < 0 then -1 else if n > 0 then 1 else 0 ;;

fun main =
  Iecholn sign strcmp nil "";
  Iecholn sign strcmp "" nil;
  Iecholn sign strcmp nil nil;
  Iecholn sign strcmp "a" "b";
  Iecholn sign strcmp "abc" "ab";
  Iecholn sign strcmp "a" "a\z";
  Iecholn sign strcmp "a\z\$01" "a";
  Iecholn sign strcmp "\$ff" "a";
  Iecholn sign strcmpi "ABC" "abc";
  Iecholn sign strcmpi "abd" "ABC";
  Iecholn sign strcmpi nil "a";
  Iecholn strstr "abcabc" "bc" 2;
  Iecholn strstr "abcabc" "bc" 0;
  Iecholn strstr "abc" "" 3;
  Iecholn strstr "abc" "" 4;
  Iecholn strstr "abc" "c" (-1);
  Iecholn strstr "abc" "c" nil;
  Iecholn strstr "abc" "abcd" 0;
  Iecholn strstr "a\zb\zc" "\zc" 0;
  Iecholn strstr nil "a" 0;
  Iecholn strstri "xABcAbC" "abc" 2;
  Iecholn strstri "xABc" "abd" 0;
  Iecholn strstrrev "abcabc" "bc" nil;
  Iecholn strstrrev "abcabc" "bc" 3;
  Iecholn strstrrev "abcabc" "bc" 100;
  Iecholn strstrrev "abcabc" "bc" 0;
  Iecholn strstrrev "abcabc" "bc" (-1);
  Iecholn strstrrev "ab" "abc" nil;
  Iecholn strstrrev "abc" "" nil;
  Iecholn strstrrev nil "a" nil;
  Iecholn strstrrevi "ABCabc" "Bc" nil;
  Iecholn strstrrevi "ABCabc" "Bc" 3;
  Secholn q strreplace "aaaa" "aa" "b";
  Secholn q strreplace "aaa" "aa" "b";
  Secholn q strreplace "abcbc" "bc" "";
  Secholn q strreplace "a.b.c" "." "<->";
  Secholn q strreplace nil "a" "b";
  Secholn q strreplace "a" nil "b";
  Secholn q strreplace "a" "a" nil;
  Secholn q strreplacei "xAbyaBz" "ab" "-";
  let "abc" -> t in (
    Iecholn (strreplace t "x" "y") == t;
    Iecholn (strreplace t "" "y") == t;
    Iecholn (strreplacei t "X" "y") == t;
    Iecholn (strreplace t "b" "b") == t);
  0 ;;
