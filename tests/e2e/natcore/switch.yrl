// listswitch compares words (blocks by identity), the str variants bytes.
fun main args =
  let "key" -> k in
  let [1 "one"]::nil::[2 "two"]::[1 "uno"]::nil -> pairs in
  (Secholn listswitch pairs 1;
   Secholn listswitch pairs 2;
   Secholn listswitch pairs 3;
   Secholn listswitch nil 1;
   Iecholn listswitch [k 7]::nil k;
   Iecholn listswitch ["key" 7]::nil k;
   Iecholn listswitchstr ["key" 7]::nil k;
   Iecholn listswitchstr ["KEY" 7]::nil k;
   Iecholn listswitchstri ["KEY" 7]::nil k;
   Iecholn listswitchstr [nil 1]::["x" 2]::nil nil;
   Iecholn listswitchstr ["x" 2]::nil nil;
   Iecholn listswitchstr [nil 1]::nil "x";
   Iecholn listswitchstr ["a\zb" 5]::nil "a\zc";
   Iecholn listswitchstri ["AbC" 5]::nil "aBc";
   Iecholn listswitchstr ["abcdefghij" 1]::["abcdefghik" 2]::nil "abcdefghik";
   Iecholn listswitchstr ["abcdefgh" 1]::["abcdefghi" 2]::nil "abcdefghi";
   Iecholn listswitchstr ["abcdefghi" 1]::["abcdefgh" 2]::nil "abcdefgh";
   Iecholn listswitchstr ["abcdefghij\zX" 3]::nil "abcdefghij\zY";
   Iecholn listswitchstr ["abcdefg\zX" 4]::nil "abcdefg\zYZ";
   Iecholn listswitchstr ["abcdefgh\$ff" 5]::["abcdefgh\$80" 6]::nil "abcdefgh\$80";
   Iecholn listswitchstr ["" 7]::nil "";
   Iecholn listswitchstr ["a" 8]::nil "";
   Iecholn listswitchstr ["" 9]::nil "a";
   listIecholn listswitchl (1::10::11::nil)::(2::20::nil)::(1::99::nil)::nil 1;
   listIecholn listswitchl (1::10::11::nil)::(2::20::nil)::nil 2;
   listIecholn listswitchl (1::10::nil)::nil 3;
   listSecholn listswitchlstr ("a"::"x"::nil)::("b"::"y"::"z"::nil)::nil "b";
   listSecholn listswitchlstr ("A"::"x"::nil)::nil "a";
   listSecholn listswitchlstri ("A"::"x"::nil)::nil "a";
   0);;
