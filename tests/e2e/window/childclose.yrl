// A close request that destroys a window takes its children (and theirs)
// with it: each child's destroy callback runs before its parent's, the
// deepest first, the newest child first, while the parent still stands. A
// child's callback that destroys the parent with windowDestroy leaves no
// callback to the other children nor to the parent.
//> wait family
//> close
//> gone
//> wait orphans
//> close
//> gone

var family = nil;;
var orphans = nil;;

fun state w = if (windowW w) == nil then "gone" else "open";;
fun destroyed w name =
  Secholn strcatlist name :: " destroyed, reads " :: (state w) :: ", family " :: (state family) :: nil;
  0;;
fun destroysparent w =
  Secholn "second orphan destroyed";
  windowDestroy orphans;
  Secholn strcat "orphans " state orphans;
  0;;

fun main args =
  set family = windowCreate 0 0 200 100 WINDOW_NORMAL "family";
  windowCbDestroy family fixarg2 #destroyed "family";
  let windowCreateChild family 10 10 80 80 CHILD_NORMAL -> a in (
    windowCbDestroy a fixarg2 #destroyed "first child";
    let windowCreateChild a 5 5 20 20 CHILD_NORMAL -> g in
    windowCbDestroy g fixarg2 #destroyed "grandchild"
  );
  let windowCreateChild family 100 10 80 80 CHILD_BORDER -> b in
  windowCbDestroy b fixarg2 #destroyed "second child";
  set orphans = windowCreate 300 0 100 100 WINDOW_RESIZE "orphans";
  windowCbDestroy orphans fixarg2 #destroyed "orphans";
  let windowCreateChild orphans 0 0 10 10 CHILD_NORMAL -> c in
  windowCbDestroy c fixarg2 #destroyed "first orphan";
  let windowCreateChild orphans 20 0 10 10 CHILD_NORMAL -> c in
  windowCbDestroy c #destroysparent;
  Secholn "main returns";
  0;;
