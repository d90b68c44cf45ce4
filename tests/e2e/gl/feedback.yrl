// Feedback buffers and projections: glRenderMode's counts, the values OpenGL
// writes into the area, reads past the size, and glProject3d through
// identity, orthographic and perspective matrices.
fun sayf name v = Secholn strcat name if v == nil then " nil" else strcat " " ftoa v;;
fun say name v = Secholn strcat name if v == nil then " nil" else strcat " " itoa v;;
fun nilness name v = Secholn strcat name if v == nil then " nil" else " not nil";;
fun project x y z = let glProject3d x y z -> [a b c] in
  Secholn strcatlist "project " :: (ftoa a) :: " " :: (ftoa b) :: " " :: (ftoa c) :: nil;;

fun main args =
  let windowCreate 0 0 64 48 WINDOW_GL "feedback" -> w in
  (glViewport 0 0 64 48;
   glMatrixMode GL_PROJECTION;
   glLoadIdentity;
   glMatrixMode GL_MODELVIEW;
   glLoadIdentity;
   project 0.25 0.5 (-0.75);
   project 3.0 (-7.0) 100.0;

   glMatrixMode GL_PROJECTION;
   glOrtho 0.0 64.0 0.0 48.0 (-1.0) 1.0;
   project 16.0 12.0 0.5;
   glMatrixMode GL_MODELVIEW;
   glTranslatef 16.0 0.0 0.0;
   project 16.0 12.0 0.5;
   glLoadIdentity;

   // Perspective: w = -z = 2 divides x, y and z.
   glMatrixMode GL_PROJECTION;
   glLoadIdentity;
   glFrustum (-1.0) 1.0 (-1.0) 1.0 1.0 10.0;
   project 1.0 1.0 (-2.0);
   // A point on the eye plane has w = 0: nothing is divided.
   project 1.0 2.0 0.0;

   glLoadIdentity;
   glOrtho 0.0 64.0 0.0 48.0 (-1.0) 1.0;
   glMatrixMode GL_MODELVIEW;

   nilness "size 0" glFeedbackBuffer GL_2D 0;
   nilness "size -5" glFeedbackBuffer GL_2D (-5);
   sayf "nil buffer" glFeedbackBufferGet nil 0;
   nilness "size 1" glFeedbackBuffer GL_2D 1;

   // A point in 2D feedback: its token and window position.
   let glFeedbackBuffer GL_2D 4 -> fb in
   (say "feedback" glRenderMode GL_FEEDBACK;
    glBegin GL_POINTS;
    glVertex2f 5.0 7.0;
    glEnd;
    say "values" glRenderMode GL_RENDER;
    sayf "token" glFeedbackBufferGet fb 0;
    Secholn if (ftoi glFeedbackBufferGet fb 0) == GL_POINT_TOKEN then "point token" else "?";
    sayf "x" glFeedbackBufferGet fb 1;
    sayf "y" glFeedbackBufferGet fb 2;
    sayf "index 3" glFeedbackBufferGet fb 3;
    sayf "index 4" glFeedbackBufferGet fb 4;
    sayf "index -1" glFeedbackBufferGet fb (-1);
    sayf "index nil" glFeedbackBufferGet fb nil);

   // Pass-through markers and a line in 3D with colour.
   let glFeedbackBuffer GL_3D_COLOR 32 -> fb in
   (glRenderMode GL_FEEDBACK;
    glPassThrough 42.0;
    glColor4f 1.0 0.5 0.25 1.0;
    glBegin GL_LINES;
    glVertex2f 1.0 2.0;
    glVertex2f 3.0 4.0;
    glEnd;
    let glRenderMode GL_RENDER -> n in
    (say "values" n;
     sayf "pass" glFeedbackBufferGet fb 0;
     Secholn if (ftoi glFeedbackBufferGet fb 0) == GL_PASS_THROUGH_TOKEN then "pass token" else "?";
     sayf "marker" glFeedbackBufferGet fb 1;
     // The first segment may come as a reset of the stipple.
     let ftoi glFeedbackBufferGet fb 2 -> t in
     Secholn if t == GL_LINE_TOKEN || t == GL_LINE_RESET_TOKEN then "line token" else "?";
     for i = 3; i < n do sayf (itoa i) glFeedbackBufferGet fb i));

   // Too small a buffer: the count is negative.
   let glFeedbackBuffer GL_2D 2 -> fb in
   (glRenderMode GL_FEEDBACK;
    glBegin GL_POINTS; glVertex2f 1.0 1.0; glVertex2f 2.0 2.0; glEnd;
    say "overflow" glRenderMode GL_RENDER;
    sayf "first" glFeedbackBufferGet fb 0);
   windowDestroy w);
  0;;
