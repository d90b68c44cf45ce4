// Integer loops: ten million turns of arithmetic on locals (the first
// argument, if any, replaces the outer count of 10000).
fun main args =
  let if args == nil then 10000 else atoi hd args -> n in
  let 0 -> acc in (
    for i = 0; i < n do
      for j = 0; j < 1000 do
        set acc = (acc + (i * j) % 7 + (i ^ j) & 3) & 0xFFFFFF;
    Iecholn acc
  );
  0 ;;
