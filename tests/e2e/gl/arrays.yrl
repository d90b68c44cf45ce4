// Client arrays only feed draws they can cover: a draw that would read past
// the floats given to an enabled array, or from an array never given, is not
// made; arrays that are not enabled do not count.
fun px x y = let glReadPixels x y -> [r g b a] in
  Secholn strcatlist "pixel " :: (itoa x) :: " " :: (itoa y) :: " " :: (itoa r) :: " " :: (itoa g) :: " " ::
    (itoa b) :: nil;;
fun clear = glClearColor 0.0 0.0 0.0 1.0; glClear GL_COLOR_BUFFER_BIT;;
fun draw name mode first count =
  clear;
  Secholn strcat name strcat " " itoa glDrawArrays mode first count;
  px 7 3;
  px 15 5;;

fun main args =
  let windowCreate 0 0 32 32 WINDOW_GL "arrays" -> w in
  (glMatrixMode GL_PROJECTION;
   glLoadIdentity;
   glOrtho 0.0 32.0 0.0 32.0 (-1.0) 1.0;
   glMatrixMode GL_MODELVIEW;
   glLoadIdentity;
   glColor3f 0.0 1.0 0.0;

   // No vertex array given yet.
   glEnableClientState GL_VERTEX_ARRAY;
   draw "no array" GL_QUADS 0 4;

   // Two quads' worth of floats for one quad and a half.
   Iecholn glVertexPointer 2 {0.0 0.0 10.0 0.0 10.0 10.0 0.0 10.0 10.0 0.0 20.0 0.0};
   draw "past the end" GL_QUADS 0 8;
   draw "from 4" GL_QUADS 4 4;
   draw "first quad" GL_QUADS 0 4;
   draw "nothing" GL_QUADS 0 0;

   // A colour array for three vertices only.
   glEnableClientState GL_COLOR_ARRAY;
   Iecholn glColorPointer {1.0 0.0 0.0 1.0 1.0 0.0 0.0 1.0 1.0 0.0 0.0 1.0};
   draw "short colours" GL_QUADS 0 4;
   draw "triangle" GL_TRIANGLES 0 3;
   glDisableClientState GL_COLOR_ARRAY;
   glColor3f 0.0 1.0 0.0;
   draw "colours off" GL_QUADS 0 4;

   // A size OpenGL refuses leaves no vertex array to draw from.
   Iecholn glVertexPointer 5 {0.0 0.0 0.0 0.0 0.0 10.0 0.0 0.0 0.0 0.0 10.0 10.0 0.0 0.0 0.0 0.0 10.0 0.0 0.0 0.0};
   draw "size 5" GL_QUADS 0 4;
   Iecholn glVertexPointer 3 {10.0 0.0 0.0 20.0 0.0 0.0 20.0 10.0 0.0 10.0 10.0 0.0};
   draw "size 3" GL_QUADS 0 4;

   // Normals and texture coordinates count once enabled.
   glEnableClientState GL_NORMAL_ARRAY;
   glNormalPointer {0.0 0.0 1.0};
   draw "one normal" GL_QUADS 0 4;
   glNormalPointer {0.0 0.0 1.0 0.0 0.0 1.0 0.0 0.0 1.0 0.0 0.0 1.0};
   draw "four normals" GL_QUADS 0 4;
   glEnableClientState GL_TEXTURE_COORD_ARRAY;
   draw "no texture coordinates" GL_QUADS 0 4;
   glTexCoordPointer {0.0 0.0 1.0 0.0 1.0 1.0 0.0 1.0};
   draw "texture coordinates" GL_QUADS 0 4;
   // Arrays no native feeds (edge flags, 0x8079) stop every draw while enabled.
   glEnableClientState 0x8079;
   draw "edge flags" GL_QUADS 0 4;
   glDisableClientState 0x8079;
   draw "edge flags off" GL_QUADS 0 4;
   windowDestroy w);
  0;;
