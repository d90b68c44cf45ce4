// Time natives in UTC: 31-bit times read back as unsigned counts.
fun showtm t = let t -> [s mi h d mo y wd yd] in listIecholn s::mi::h::d::mo::y::wd::yd::nil;;

fun main args =
  Secholn ctime 0;
  Secholn ctime nil;
  Secholn ctime (-1);
  Secholn ctime (-1073741824);
  showtm gmtime 0;
  showtm localtime 0;
  showtm localtime (-1);
  showtm gmtime (-1073741824);
  showtm gmtime nil;
  Iecholn mktime 0 0 0 1 0 1970;
  Iecholn mktime 4 37 13 10 0 2004;
  Iecholn mktime 0 0 0 1 0 2020;
  Iecholn mktime 0 0 0 32 0 2020;
  Secholn ctime mktime 0 0 0 1 0 2020;
  let time -> t in
  (Iecholn t < 0;
   Iecholn t == t + 0;
   let gmtime t -> [_ _ _ _ _ y _ _] in Iecholn y >= 2024);
  let time_ms -> a in let time_ms -> b in Iecholn (b - a >= 0) && (b - a < 5000);
  0;;
