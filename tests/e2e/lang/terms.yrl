// Every term and statement with its value.
fun add a b = a + b ;;
fun early x = if x then return 5 else 0; 7 ;;
fun deep x = add 1 (return x) ;;
fun firstneg l = for x in l do if x < 0 then return x; nil ;;

fun main args =
  // if
  Iecholn if 1 then 10 else 20;
  Iecholn if 0 then 10 else 20;
  Iecholn if 0 then 10;
  Iecholn if nil then 10 else 20;
  Iecholn if 2 > 1 then if 0 then 1 else 2 else 3;
  // let and patterns
  Iecholn let [1 2 3] -> [a _ b] in a + b;
  Iecholn let [1 [2 3]] -> [a [b c]] in a * 100 + b * 10 + c;
  Iecholn let 4 -> x in let x + 1 -> x in x * x;
  // set on locals, the value of set
  let 5 -> x in (set x = x + 1; Iecholn x; Iecholn set x = 9; Iecholn x);
  // while: nil when the body never runs, the last value, break
  Iecholn while 0 do 1;
  Iecholn while 1 do (1 + break 7);
  let 0 -> i in Iecholn while i < 5 do set i = i + 1;
  let 0 -> i in Iecholn while 1 do (set i = i + 1; if i == 3 then break i * 10 else i);
  // for, all four forms
  Iecholn for x in 1 :: 2 :: nil do x;
  Iecholn for x in nil do x;
  Iecholn for i = 0; i < 3 do i;
  Iecholn for i = 0; i < 3; i + 2 do i;
  Iecholn for i = 0; i < 0 do i;
  for l = 1 :: 2 :: 3 :: nil do listIecholn l;
  for x in 10 :: 20 :: nil do Iecholn x;
  for i = 0; i < 10; i * 2 + 1 do Iecho i;
  Secholn "";
  Iecholn for i = 0; i < 100 do if i == 42 then break i;
  // return at depth 0 and deeper, from inside a loop
  Iecholn early 1;
  Iecholn early 0;
  Iecholn deep 9;
  Iecholn firstneg 3 :: -4 :: 5 :: nil;
  Iecholn firstneg 3 :: nil;
  // nil, characters
  Iecholn nil;
  Iecholn 'a';
  Iecholn 'A' + 1;
  Iecholn '+';
  Iecholn '0';
  // tuples, arrays, access paths
  let {1 2 3} -> t in (Iecholn t.0; Iecholn t.1; Iecholn t.(1 + 1));
  let {5 6 7} -> a in (Iecholn a.2; Iecholn a.3; Iecholn a.(-1));
  let {{1 2} {3 4}} -> m in Iecholn m.1 .0;
  let {{1 2} {3 4}} -> m in Iecholn m.(1).(1);
  // set through an access path
  let {0 0 0} -> a in (set a.1 = 8; Iecholn a.1; Iecholn set a.7 = 4; Iecholn a.7);
  let {{1 2} {3 4}} -> m in (set m.1 .0 = 30; Iecholn m.1 .0);
  // update
  let [1 2 3] -> t in (update t with [_ 5 _]; let t -> [a b c] in (Iecholn a; Iecholn b; Iecholn c));
  let [1 [2 3] 4] -> t in (update t with [10 [_ 30] _]; let t -> [a [b c] d] in (Iecholn a; Iecholn c; Iecholn d));
  let [1 2] -> t in let (update t with [7 8]) -> [a b] in Iecholn a + b;
  // sequences and the value of a parenthesised program
  Iecholn (1; 2; 3);
  Iecholn (4; 5;);
  0 ;;
