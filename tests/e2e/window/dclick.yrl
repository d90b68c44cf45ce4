// One press time for all windows: a quick press in a second window is its
// double click, which reports nothing when it has no double-click callback.
//> wait second
//> wait first
//> sleep 700
//> press 1 1 1
//> title first 1
//> wait second
//> press 2 2 1
//> wait first 1
//> key a
//> title first 2
//> sleep 700
//> wait second
//> press 3 3 2
//> title second 3
//> wait first 2
//> press 4 4 2
//> title first 4
//> close
//> wait second 3
//> close
//> gone

var n = 0;;
fun ack w name = set n = n + 1; windowSetName w strcatlist name :: " " :: (itoa n) :: nil; 0;;
fun click w x y b name = Secholn strcatlist name :: " click " :: (itoa x) :: nil; ack w name;;
fun dclick w x y b name = Secholn strcatlist name :: " dclick " :: (itoa x) :: nil; ack w name;;
fun key w k = Secholn "key"; ack w "first";;

fun main args =
  let windowCreate 10 10 60 40 WINDOW_NORMAL "first" -> a in
  let windowCreate 100 10 60 40 WINDOW_NORMAL "second" -> b in (
    windowCbClick a fixarg5 #click "first";
    windowCbDclick a fixarg5 #dclick "first";
    windowCbKeydown a #key;
    windowCbClick b fixarg5 #click "second"
  );
  0;;
