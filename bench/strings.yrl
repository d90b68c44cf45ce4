// Strings: numbers written with itoa, joined 100 at a time with strcatlist.
fun chunk i n acc = if n == 0 then acc else chunk i + 1 n - 1 (itoa i) :: acc ;;
fun main args =
  let 0 -> total in (
    for k = 0; k < 20000 do set total = total + strlen strcatlist chunk k * 100 100 nil;
    Iecholn total
  );
  0 ;;
