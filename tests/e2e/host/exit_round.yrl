// exit in a callback ends the program there: no other callback starts, not
// the timers due in the same round (all of them are late here), not the
// other sockets ready in the same turn, not the read callback after the write
// callback of one socket (a connection to port 0 fails at once), not the
// timers after the sockets. One case a run, named by the argument.
fun a t = Secholn "timer a: exit"; exit; 0;;
fun b t = Iecholn 42; Iecholn 43; 0;;
fun c t = Secholn "timer c ran"; 0;;

fun w1 s = Secholn "write 1: exit"; exit; 0;;
fun r1 s data = Secholn "read 1 ran"; 0;;
fun w2 s = Secholn "write 2 ran"; 0;;
fun r2 s data = Secholn "read 2 ran"; 0;;

// Past every deadline of the timers started before.
fun late ms = let time_ms -> t0 in while (time_ms - t0) < ms do nil; 0;;

fun timers =
  timerStart 10 #a;
  timerStart 10 #b;
  timerStart 10 #c;
  late 30;;

fun sockets =
  let tcpOpen "0" -> s in (tcpCbWrite s #w1; tcpCbRead s #r1);
  let tcpOpen "0" -> s in (tcpCbWrite s #w2; tcpCbRead s #r2);
  timerStart 10 #c;
  late 30;;

fun main args =
  let hd args -> which in
  if !strcmp which "timers" then timers
  else if !strcmp which "sockets" then sockets
  else (Secholn "no such case"; 0);;
