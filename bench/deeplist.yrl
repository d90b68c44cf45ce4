// A recursion 1000000 deep (or as deep as the first argument says) that
// allocates at each level: the list of the numbers from n down to 1 as
// text, built on the way back. Prints its length and the total length of
// its strings.
fun downs n = if n == 0 then nil else (itoa n) :: downs n - 1 ;;

fun main args =
  let if args == nil then 1000000 else atoi hd args -> n in
  let downs n -> l in
  let 0 -> chars in (
    for s in l do set chars = chars + strlen s;
    Iecholn listlen l;
    Iecholn chars
  );
  0 ;;
