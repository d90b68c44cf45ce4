// Text from small strings: 100000 words (or as many as the first argument
// says), each followed by a blank, consed into a list from the last one,
// joined with strcatlist, then scanned byte by byte; 10 rounds, each with
// other words.
var words = {"the" "quick" "brown" "fox" "jumps" "over" "a" "lazy" "dog" "and" "runs"
             "far" "away" "from" "big" "red" "barns" "in" "old" "towns"} ;;

fun word i r = words.((((i * 7919 + r) % 65537) * 75 + 74) % 65537 % 20) ;;

fun build i r acc = if i < 0 then acc else build i - 1 r (word i r) :: " " :: acc ;;

fun scan text i n sum =
  if i >= n then sum else scan text i + 1 n (sum * 31 + strnthchar text i) % 1000003 ;;

fun main args =
  let if args == nil then 100000 else atoi hd args -> n in
  let 0 -> total in (
    for r = 0; r < 10 do
      let strcatlist build n - 1 r nil -> text in
        set total = (total + (strlen text) + scan text 0 (strlen text) 0) % 1000003;
    Iecholn total
  );
  0 ;;
