// Window natives: positions (popups relative to their parent's absolute
// position, children inside theirs), sizes, size hints by flags, the
// transient hint, borders, placement, names, the screen, modifier state and
// the cut buffer; destroyed windows read as nil.
//> wait renamed
//> geometry
//> hints
//> wait parent
//> hints
//> child 0
//> geometry
//> border
//> hints
//> wait popup
//> geometry
//> hints
//> transient
//> wait gl
//> hints
//> cutbuffer
//> setcutbuffer from\stool
//> mods 5
//> wait renamed
//> key a
//> title state
//> mods 0
//> close
//> wait parent
//> close
//> wait popup
//> close
//> wait gl
//> close
//> gone

fun pair name t = let t -> [a b] in Secholn strcatlist name :: " " :: (itoa a) :: " " :: (itoa b) :: nil;;
fun at name w = Secholn strcatlist name :: " " :: (itoa windowX w) :: " " :: (itoa windowY w) :: " " ::
  (itoa windowW w) :: " " :: (itoa windowH w) :: nil;;
fun nilness name v = Secholn strcat name if v == nil then " nil" else " not nil";;

var kid = nil;;
// A child outlives its parent's X window: the program destroys it.
fun parentgone w = windowDestroy kid; Secholn "child destroyed"; 0;;

fun key w k =
  Iecholn keyboardState;
  Secholn clipboardPasteS;
  windowSetName w "state";
  0;;

fun main args =
  let windowCreate nil nil 50 40 WINDOW_NORMAL nil -> a in
  let windowCreate 100 50 80 60 WINDOW_RESIZE "parent" -> p in
  let windowCreatePopup p 10 20 30 30 WINDOW_NOMENU "popup" -> q in
  let windowCreateChild p 5 7 20 10 CHILD_BORDER -> kept in
  let windowCreateChild p 5 7 20 10 CHILD_BORDER -> c in
  let windowCreate 300 300 40 40 WINDOW_GL + WINDOW_RESIZE "gl" -> g in (
    set kid = kept;
    windowCbDestroy p #parentgone;
    windowFocus a;
    at "a" a;
    at "p" p;
    at "q" q;
    at "c" c;
    at "g" g;
    nilness "popup of nil" windowCreatePopup nil 1 1 10 10 0 "x";
    nilness "child of nil" windowCreateChild nil 1 1 10 10 0;
    pair "screen" screenSize;
    pair "cursor" cursorSize;
    let mousePosition -> [x y] in
      Secholn if x >= 0 && x < 1024 && y >= 0 && y < 768 then "pointer on the screen" else "pointer?";
    windowSetPlacement p 200 210 90 70;
    at "placed" p;
    windowSetName q nil;
    nilness "name of nil" windowSetName nil "x";
    windowDestroy c;
    nilness "destroyed width" windowW c;
    nilness "destroyed x" windowX c;
    Secholn if (windowCbKeyup c #key) == c then "setter returns it" else "?";
    Secholn if (windowDestroy c) == c then "destroy returns it" else "?";
    nilness "width of nil" windowW nil;
    Secholn clipboardCopyS strcatlist "hello" :: (ctoa 0) :: "world" :: nil;
    nilness "copy of nil" clipboardCopyS nil;
    Secholn clipboardPasteS;
    windowCbKeydown a #key;
    windowSetName a "renamed";
    0
  );;
