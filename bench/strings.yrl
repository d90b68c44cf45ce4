// Strings: numbers written with itoa, joined 100 at a time with strcatlist,
// 20000 times (or as many times as the first argument says).
fun chunk i n acc = if n == 0 then acc else chunk i + 1 n - 1 (itoa i) :: acc ;;
fun main args =
  let if args == nil then 20000 else atoi hd args -> n in
  let 0 -> total in (
    for k = 0; k < n do set total = total + strlen strcatlist chunk k * 100 100 nil;
    Iecholn total
  );
  0 ;;
