// Echoes redirected into a file and back: one File serves both routes, and
// closing it sends both back to the standard streams.
fun main =
  setlogmask 16;
  Secholn "before";
  let fileOpenW "logs/user.log" -> f in
  (echouserfile f;
   Secholn "into the file";
   Iecho 42;
   Secho "\n";
   echouserfile nil;
   Secholn "stdout again";
   echouserfile f;
   echosystemfile f;
   Secholn "once more";
   Iecholn fileClose f);
  Secholn "after the close";
  setlogmask (-1);
  fileClose fileOpenW "other.log";
  setlogmask 16;
  Secho load "logs/user.log";
  0;;
