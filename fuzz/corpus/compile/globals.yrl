// Globals with and without initial value, set, hiding by a later
// definition; string literals: one block per literal, made once.
var counter = 0 ;;
var names = "ann" :: "bob" :: nil ;;
var later ;;
var table = {1 2 3} ;;
var greeting = "hello" ;;
var shadow = 1 ;;
fun oldshadow = shadow ;;
var shadow = "two" ;;

fun lit = "same" ;;
fun bump = set counter = counter + 1 ;;

fun main args =
  bump; bump; Iecholn bump;
  Iecholn counter;
  listSecholn names;
  Iecholn later;
  set later = 12;
  Iecholn later + 1;
  set table.1 = 20;
  Iecholn table.0 + table.1 + table.2;
  Secholn greeting;
  Iecholn oldshadow;
  Secholn shadow;
  Iecholn lit == lit;
  Iecholn "x" == "x";
  Iecholn greeting == greeting;
  Secholn "tab\tquote\"back\\slash\$41\66\nnext";
  Secholn "joined \
           line";
  Secho "a\zb"; Secholn "";
  Secholn "cut\zhere";
  0 ;;
