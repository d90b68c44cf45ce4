// Children (and their children) go with a parent given to windowDestroy:
// they read as destroyed windows, their setters and drawing change nothing,
// no destroy callback runs, and with nothing else left the run ends.
fun destroyed w name = Secholn strcat "destroyed? " name; 0;;
fun paint w = 0;;
fun frame w h first = Secholn "frame ran"; 0;;
fun show name x = Secholn strcat name if x == nil then " nil" else strcat " " itoa x; 0;;

fun main args =
  let windowCreate 0 0 100 100 WINDOW_NORMAL "parent" -> w in (
    windowCreateChild w 10 10 50 40 CHILD_NORMAL;
    windowDestroy w
  );
  let windowCreate 0 0 100 100 WINDOW_NORMAL "tree" -> w in
  let windowCreateChild w 10 10 50 40 CHILD_NORMAL -> c in
  let windowCreateChild c 5 5 20 20 CHILD_BORDER -> g in
  let windowCreateChild w 60 10 30 30 WINDOW_GL -> gl in (
    windowCbDestroy w fixarg2 #destroyed "parent";
    windowCbDestroy c fixarg2 #destroyed "child";
    windowCbDestroy g fixarg2 #destroyed "grandchild";
    windowCbDestroy gl fixarg2 #destroyed "gl child";
    show "child before" windowW c;
    show "grandchild before" windowH g;
    windowDestroy w;
    show "child width" windowW c;
    show "child height" windowH c;
    show "child x" windowX c;
    show "grandchild width" windowW g;
    show "grandchild y" windowY g;
    show "gl child width" windowW gl;
    Secholn if (windowCbPaint c #paint) == c then "setter returns the child" else "setter?";
    Secholn if (windowSetPlacement g 1 2 3 4) == g then "placement returns the grandchild" else "placement?";
    windowSetName c "renamed";
    windowFocus g;
    cursorSet c nil;
    bitmapToWindow c 0 0 (bitmapErase bitmapCreate 50 40 0xFF0000) 0 0 nil nil;
    bitmapToWindow g 0 0 (bitmapErase bitmapCreate 20 20 0x00FF00) 0 0 nil nil;
    yglMakeCurrent gl;
    Secholn if (yglDrawFrame gl #frame) == nil then "no frame" else "frame?";
    Secholn if (windowDestroy c) == c then "destroy again: nothing" else "destroy?";
    show "child after all" windowW c;
    Secholn if (windowCreateChild g 0 0 5 5 CHILD_NORMAL) == nil then "no child of a destroyed window" else "child?"
  );
  Secholn "main returns";
  0 ;;
