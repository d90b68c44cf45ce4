// Tab updates: the sieve of Eratosthenes below 200000 (or below the first
// argument), ten times over.
fun sieve n =
  let newtab n 1 -> t in (
    set t.0 = 0;
    set t.1 = 0;
    for i = 2; i * i < n do
      if t.i then for j = i * i; j < n; j + i do set t.j = 0;
    let 0 -> c in (for i = 0; i < n do if t.i then set c = c + 1; c)
  ) ;;
fun main args =
  let if args == nil then 200000 else atoi hd args -> n in
  let 0 -> total in (
    for r = 0; r < 10 do set total = total + sieve n;
    Iecholn total
  );
  0 ;;
