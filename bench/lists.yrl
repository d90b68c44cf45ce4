// Lists: build 200000 cells (or as many as the first argument says), walk
// them, ten times over.
fun build n acc = if n == 0 then acc else build n - 1 n :: acc ;;
fun sum l acc = if l == nil then acc else let l -> (h :: t) in sum t (acc + h) & 0xFFFFFF ;;
fun main args =
  let if args == nil then 200000 else atoi hd args -> n in
  let 0 -> total in (
    for r = 0; r < 10 do set total = (total + sum (build n nil) 0) & 0xFFFFFF;
    Iecholn total
  );
  0 ;;
