// Tab natives and the conversions between tabs, lists and strings.
fun main args =
  listIecholn tabtolist newtab 3 7;
  Iecholn tablen newtab 0 5;
  Iecholn tablen newtab (-1) 5;
  Iecholn (newtab (-1) 5) == nil;
  Iecholn (newtab nil 5) == nil;
  Iecholn tablen nil;
  Iecholn tablen {4 5 6};
  listIecholn tabtolist {4 5 6};
  listIecholn tabtolistR {4 5 6};
  listIecholn tabtolist {};
  listIecholn tabtolistR {};
  listIecholn tabtolist nil;
  Iecholn tablen listtotab nil;
  Iecholn tablen listtotabR nil;
  Iecholn tablen listtotab 1::2::nil;
  listIecholn tabtolist listtotab 7::8::9::nil;
  listIecholn tabtolist listtotabR 7::8::9::nil;
  Secho tabtostr {256 nil 65 (-1) 383};
  Secholn "|";
  Iecholn (tabtostr nil) == nil;
  listIecholn tabtolist strtotab "\$ff\$80\$7fA\z";
  Iecholn (strtotab nil) == nil;
  Iecholn tablen strtotab "";
  let newtab 2 "s" -> t in Iecholn (t.0) == (t.1);
  0;;
