// Time natives under a daylight-saving rule (Central European time).
fun showtm t = let t -> [s mi h d mo y wd yd] in listIecholn s::mi::h::d::mo::y::wd::yd::nil;;

fun main args =
  Iecholn mktime 0 0 12 1 6 2020;
  Iecholn mktime 0 0 12 1 0 2020;
  showtm localtime (-553886048);
  showtm gmtime (-553886048);
  showtm localtime (-569607248);
  Secholn ctime (-553886048);
  Secholn ctime 0;
  Iecholn (mktime 0 0 12 1 6 2020) == (mktime 0 0 12 1 6 2020);
  0;;
