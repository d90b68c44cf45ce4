// Integer loops: ten million turns of arithmetic on locals.
fun main args =
  let 0 -> acc in (
    for i = 0; i < 10000 do
      for j = 0; j < 1000 do
        set acc = (acc + (i * j) % 7 + (i ^ j) & 3) & 0xFFFFFF;
    Iecholn acc
  );
  0 ;;
