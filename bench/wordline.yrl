// One long line: "word " 1000000 times (or as many as the first argument
// says), joined with strcatlist and cut with wordextr, which holds every
// word on the stack until it makes the line's list. Prints the number of
// lines, the number of words and their total length.
fun rep n acc = if n == 0 then acc else rep n - 1 "word " :: acc ;;

fun main args =
  let if args == nil then 1000000 else atoi hd args -> n in
  let wordextr strcatlist rep n nil -> lines in
  let 0 -> words in let 0 -> chars in (
    for line in lines do
      for w in line do (
        set words = words + 1;
        set chars = chars + strlen w
      );
    Iecholn listlen lines;
    Iecholn words;
    Iecholn chars
  );
  0 ;;
