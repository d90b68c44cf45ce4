// A hash table built by hand: a tab of 2^18 buckets, each a list of [key
// count] pairs found with listswitchstr, keys hashed with strsigni. It counts
// every substring of 1 to 18 bytes of a text of 16000 words (or as many as
// the first argument says), each followed by a blank.
var words = {"the" "quick" "brown" "fox" "jumps" "over" "a" "lazy" "dog" "and" "runs"
             "far" "away" "from" "big" "red" "barns" "in" "old" "towns"} ;;

fun next s = (s * 75 + 74) % 65537 ;;

// The words come from a pseudo-random series, the last one first in the text.
fun build i s acc = if i == 0 then acc else let next s -> t in build i - 1 t words.(t % 20) :: " " :: acc ;;

fun add buckets key =
  let (strsigni key) & ((tablen buckets) - 1) -> h in
  let listswitchstr buckets.h key -> c in
  if c == nil then (set buckets.h = [key {1}] :: buckets.h; 1)
  else (set c.0 = c.0 + 1; 0) ;;

fun main args =
  let if args == nil then 16000 else atoi hd args -> n in
  let strcatlist build n 1 nil -> text in
  let strlen text -> length in
  let newtab 1 << 18 nil -> buckets in
  let 0 -> distinct in
  let 0 -> most in (
    for p = 0; p < length do
      for l = 1; l <= 18 && p + l <= length do set distinct = distinct + add buckets strsub text p l;
    for i = 0; i < tablen buckets do
      for pair in buckets.i do let pair -> [_ c] in if c.0 > most then set most = c.0;
    Iecholn distinct;
    Iecholn most
  );
  0 ;;
