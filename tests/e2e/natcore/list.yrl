// List natives: heads, tails, lengths and indexes at their bounds.
fun main args =
  let 1::2::3::nil -> l in
  (Iecholn hd l;
   listIecholn tl l;
   Iecholn hd nil;
   listIecholn tl nil;
   Iecholn listlen l;
   Iecholn listlen nil;
   Iecholn listnth l 0;
   Iecholn listnth l 2;
   Iecholn listnth l 3;
   Iecholn listnth l (-1);
   Iecholn listnth l nil;
   listIecholn listend l 0;
   listIecholn listend l 1;
   listIecholn listend l 2;
   listIecholn listend (1::nil) 5;
   listIecholn listend l (-1);
   Iecholn (listend l (-1)) == l;
   listIecholn listend l nil;
   0);;
