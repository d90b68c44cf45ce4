// exitandkill ends the run at once, without the prompt.
fun main args =
  Secholn "before";
  exitandkill;
  Secholn "after";
  0;;
