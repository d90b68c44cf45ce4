// keyboardState: the modifier bit that holds NumLock in the server's
// modifier map (Mod2 on most servers, Xvfb's too) is no key held and never
// counts as Meta; once NumLock moves to another modifier, Mod2 is Meta
// again: the map is read as it stands at the call.
//> wait numlock
//> mods 16
//> key a
//> title 1
//> mods 23
//> key a
//> title 2
//> mods 9
//> key a
//> title 3
//> modmap 5 Num_Lock
//> mods 16
//> key a
//> title 4
//> mods 48
//> key a
//> title 5
//> mods 32
//> key a
//> title 6
//> mods 0
//> close
//> gone

var count = 0;;

fun key w k =
  Iecholn keyboardState;
  set count = count + 1;
  windowSetName w itoa count;
  0;;

fun main args =
  let windowCreate 0 0 40 40 WINDOW_NORMAL "numlock" -> w in (
    windowCbKeydown w #key;
    0
  );;
