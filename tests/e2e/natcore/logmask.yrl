// The log mask: compiling a source opens every channel; LOG_SYSTEM silences echoes.
fun main args =
  Iecholn getlogmask;
  Iecholn LOG_SYSTEM;
  Iecholn LOG_USER;
  Iecholn setlogmask LOG_USER;
  Iecholn getlogmask;
  let setlogmask LOG_SYSTEM -> old in
  (Secholn "hidden";
   Iecholn old;
   let getlogmask -> m in
   (setlogmask LOG_USER;
    Iecholn m));
  setlogmask 0;
  Secholn "hidden too";
  setlogmask 16;
  Secholn "end";
  0;;
