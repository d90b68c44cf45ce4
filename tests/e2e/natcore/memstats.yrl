// memorystats: the depth it reports follows the stack; cycles are counted.
fun main args =
  let memorystats -> [w0 _ cap0 d1 c0] in
  (Iecholn w0 > 0;
   Iecholn cap0 >= 128;
   let [0 memorystats] -> [_ [_ _ _ d2 _]] in Iecholn d2 - d1;
   let 0 -> n in
   while (let memorystats -> [_ _ _ _ c] in c) == c0 do set n = n + listlen tabtolist newtab 100 n;
   let memorystats -> [_ _ _ _ c1] in Iecholn c1 > c0);
  0;;
