// Function values: map, filter and fold over a list of 10000 integers (or as
// many as the second argument says), the functions passed as values, some of
// them closures that fix a last argument (fixarg2, fixarg3); 100 rounds (or as
// many as the first argument says).
fun map f l = if l == nil then nil else let l -> (h :: t) in (call f [h]) :: map f t ;;
fun filter f l =
  if l == nil then nil
  else let l -> (h :: t) in if call f [h] then h :: filter f t else filter f t ;;
fun fold f acc l = if l == nil then acc else let l -> (h :: t) in fold f (call f [acc h]) t ;;
fun range a b acc = if b < a then acc else range a b - 1 b :: acc ;;

fun scale x k = (x * k + 7) & 0xFFFF ;;
fun below x limit = x < limit ;;
fun odd x = x & 1 ;;
fun addmod acc x m = (acc + x) % m ;;

fun main args =
  let if args == nil then 100 else atoi hd args -> rounds in
  let if (tl args) == nil then 10000 else atoi hd tl args -> length in
  let range 1 length nil -> l in
  let 0 -> total in (
    for r = 1; r <= rounds do
      let map (fixarg2 #scale r) l -> scaled in
      let filter (fixarg2 #below 40000) filter #odd scaled -> kept in
        set total = fold (fixarg3 #addmod 1000003) total kept;
    Iecholn total
  );
  0 ;;
