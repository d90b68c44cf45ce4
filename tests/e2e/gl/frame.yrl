// The frame callback: the window's size and a first-frame flag that is 1
// once per GL window; nothing runs for a nil, destroyed or plain window.
// Context switches keep each window's pixels apart; frames also run from a
// timer inside the event loop.
fun px x y = let glReadPixels x y -> [r g b a] in
  Secholn strcatlist "pixel " :: (itoa r) :: " " :: (itoa g) :: " " :: (itoa b) :: nil;;
fun same name a b = Secholn strcat name if a == b then " same" else " other";;
fun nilness name v = Secholn strcat name if v == nil then " nil" else " not nil";;

fun frame w h first name =
  Secholn strcatlist "frame " :: name :: " " :: (itoa w) :: " " :: (itoa h) :: " " :: (itoa first) :: nil;
  w + h;;

fun paint w h first r g b = glClearColor r g b 1.0; glClear GL_COLOR_BUFFER_BIT; 0;;

fun closing w h first win = windowDestroy win; Secholn "destroyed in its frame"; 0;;

var ticks = 0;;
fun tick t win =
  set ticks = ticks + 1;
  yglMakeCurrent win;
  yglDrawFrame win fixarg4 #frame "timer";
  yglSwapBuffers win;
  if ticks == 3 then (timerStop t; windowDestroy win; Secholn "timer done"; 0) else 0;;

fun main args =
  let windowCreate 0 0 64 48 WINDOW_GL "one" -> a in
  let windowCreate 100 0 32 16 WINDOW_GL + WINDOW_RESIZE "two" -> b in
  let windowCreate 200 0 20 20 WINDOW_NORMAL "plain" -> p in
  (nilness "plain" yglDrawFrame p fixarg4 #frame "plain";
   nilness "nil" yglDrawFrame nil fixarg4 #frame "nil";
   same "makecurrent plain" yglMakeCurrent p p;
   same "swap plain" yglSwapBuffers p p;
   nilness "makecurrent nil" yglMakeCurrent nil;
   nilness "swap nil" yglSwapBuffers nil;

   same "makecurrent" yglMakeCurrent a a;
   nilness "first" yglDrawFrame a fixarg4 #frame "a";
   yglDrawFrame a fixarg4 #frame "a";
   yglDrawFrame a fixarg4 #frame "a";
   yglMakeCurrent b;
   yglDrawFrame b fixarg4 #frame "b";
   windowSetPlacement b 100 0 40 24;
   yglDrawFrame b fixarg4 #frame "b";

   // Each window keeps its own pixels.
   yglMakeCurrent a;
   yglDrawFrame a fixarg4 (fixarg5 (fixarg6 #paint 0.0) 0.0) 1.0;
   yglMakeCurrent b;
   yglDrawFrame b fixarg4 (fixarg5 (fixarg6 #paint 1.0) 0.0) 0.0;
   px 1 1;
   yglMakeCurrent a;
   px 1 1;
   same "swap" yglSwapBuffers a a;

   yglDrawFrame b fixarg4 #closing b;
   nilness "destroyed" yglDrawFrame b fixarg4 #frame "b";
   windowDestroy p;
   windowDestroy a;
   nilness "destroyed a" yglDrawFrame a fixarg4 #frame "a";
   same "makecurrent destroyed" yglMakeCurrent a a;
   same "swap destroyed" yglSwapBuffers a a;
   glClear GL_COLOR_BUFFER_BIT;

   let windowCreate 0 0 10 10 WINDOW_GL "three" -> c in
   timerStart 20 fixarg2 #tick c);
  0;;
