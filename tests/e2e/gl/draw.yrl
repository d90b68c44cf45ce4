// Drawing into a GL window and reading it back with glReadPixels: clears,
// immediate-mode quads, display lists, textures from bitmaps (mipmapped too),
// bitmap pixels clipped at the raster position, client arrays, and the natives
// that need an object given nil.
fun px x y = let glReadPixels x y -> [r g b a] in
  Secholn strcatlist "pixel " :: (itoa x) :: " " :: (itoa y) :: " " :: (itoa r) :: " " :: (itoa g) :: " " ::
    (itoa b) :: " " :: (itoa a) :: nil;;

fun say name v = Secholn strcat name if v == nil then " nil" else strcat " " itoa v;;

fun quad x0 y0 x1 y1 =
  glBegin GL_QUADS;
  glVertex2f x0 y0; glVertex2f x1 y0; glVertex2f x1 y1; glVertex2f x0 y1;
  glEnd;;

fun clear = glClearColor 0.0 0.0 0.0 1.0; glClear GL_COLOR_BUFFER_BIT;;

// A bitmap whose pixel (x, y) has red 20 x, green 20 y and blue 0x80.
fun ramp w h =
  let bitmapCreate w h -> b in
  let newtab w * h 0 -> t in
  ((for i = 0; i < w * h do set t.i = ((i % w) * 20 << 16) + ((i / w) * 20 << 8) + 0x80);
   bitmapFromTab b t);;

fun main args =
  let windowCreate 0 0 64 48 WINDOW_GL "draw" -> w in
  (yglMakeCurrent w;
   glViewport 0 0 64 48;
   glMatrixMode GL_PROJECTION;
   glLoadIdentity;
   glOrtho 0.0 64.0 0.0 48.0 (-1.0) 1.0;
   glMatrixMode GL_MODELVIEW;
   glLoadIdentity;

   // Clear colour: 0.5 rounds to 128.
   glClearColor 0.0 0.5 1.0 1.0;
   say "glClear" glClear GL_COLOR_BUFFER_BIT;
   px 0 0;
   px 63 47;

   // A quad in immediate mode.
   clear;
   say "glColor3f" glColor3f 0.0 1.0 0.0;
   quad 10.0 10.0 30.0 30.0;
   px 20 20;
   px 5 5;
   px 31 31;

   // A display list draws nothing while it is compiled, then at each call.
   clear;
   let glGenLists -> l in
   (say "glNewList" glNewList l GL_COMPILE;
    glColor3f 0.0 0.0 1.0;
    quad 0.0 0.0 8.0 8.0;
    say "glEndList" glEndList;
    px 4 4;
    say "glCallList" glCallList l;
    px 4 4;
    say "glNewList nil" glNewList nil GL_COMPILE;
    say "glCallList nil" glCallList nil);

   // A texture from a 1 x 2 bitmap, red above blue: texture row 0 is the
   // bitmap's top row, so t = 0 (the quad's bottom edge) shows red.
   clear;
   let bitmapCreate 1 2 -> b in
   let glGenTextures -> t in
   (bitmapPlot b 0 0 0xFF0000;
    bitmapPlot b 0 1 0x0000FF;
    bitmapEraseAlpha b 255;
    say "glTexImage2D" glTexImage2D t GL_TEXTURE_2D 0 GL_RGBA 0 b;
    glTexParameteri GL_TEXTURE_2D GL_TEXTURE_MIN_FILTER GL_NEAREST;
    glTexParameteri GL_TEXTURE_2D GL_TEXTURE_MAG_FILTER GL_NEAREST;
    glTexEnvi GL_TEXTURE_ENV GL_TEXTURE_ENV_MODE GL_REPLACE;
    glEnable GL_TEXTURE_2D;
    glBegin GL_QUADS;
    glTexCoord2f 0.0 0.0; glVertex2f 0.0 0.0;
    glTexCoord2f 1.0 0.0; glVertex2f 20.0 0.0;
    glTexCoord2f 1.0 1.0; glVertex2f 20.0 20.0;
    glTexCoord2f 0.0 1.0; glVertex2f 0.0 20.0;
    glEnd;
    px 10 2;
    px 10 18;
    say "glBindTexture" glBindTexture GL_TEXTURE_2D t;
    say "glBindTexture nil" glBindTexture GL_TEXTURE_2D nil;
    say "glTexImage2D nil texture" glTexImage2D nil GL_TEXTURE_2D 0 GL_RGBA 0 b;
    say "glTexImage2D nil bitmap" glTexImage2D t GL_TEXTURE_2D 0 GL_RGBA 0 nil;
    say "glTexImage2D destroyed bitmap" glTexImage2D t GL_TEXTURE_2D 0 GL_RGBA 0 bitmapDestroy bitmapCreate 1 1;
    say "gluBuild2DMipmaps nil texture" gluBuild2DMipmaps nil GL_TEXTURE_2D GL_RGBA b;
    say "gluBuild2DMipmaps nil bitmap" gluBuild2DMipmaps t GL_TEXTURE_2D GL_RGBA nil;
    glDisable GL_TEXTURE_2D);

   // Mipmaps from a 3 x 3 bitmap, drawn with the default mipmapped filter.
   clear;
   let glGenTextures -> t in
   (say "gluBuild2DMipmaps" gluBuild2DMipmaps t GL_TEXTURE_2D GL_RGBA bitmapErase (bitmapCreate 3 3) 0x00FF00;
    glTexParameteri GL_TEXTURE_2D GL_TEXTURE_MIN_FILTER GL_NEAREST_MIPMAP_NEAREST;
    glTexEnvi GL_TEXTURE_ENV GL_TEXTURE_ENV_MODE GL_REPLACE;
    glEnable GL_TEXTURE_2D;
    glBegin GL_QUADS;
    glTexCoord2f 0.0 0.0; glVertex2f 40.0 0.0;
    glTexCoord2f 1.0 0.0; glVertex2f 44.0 0.0;
    glTexCoord2f 1.0 1.0; glVertex2f 44.0 4.0;
    glTexCoord2f 0.0 1.0; glVertex2f 40.0 4.0;
    glEnd;
    glDisable GL_TEXTURE_2D;
    px 42 2);

   // Bitmap pixels at raster position (20, 20): a rectangle from x = -4
   // keeps its 6 columns inside the bitmap (0 to 5, drawn at the raster
   // position itself); the top row of the bitmap lands on top.
   clear;
   glRasterPos2f 20.0 20.0;
   say "glDrawPixels -4" glDrawPixels ramp 10 10 (-4) 0 nil nil;
   px 20 29;
   px 25 20;
   px 26 20;
   px 20 30;
   px 19 25;
   clear;
   say "glDrawPixels 20" glDrawPixels ramp 10 10 20 0 nil nil;
   say "glDrawPixels 10" glDrawPixels ramp 10 10 10 0 nil nil;
   say "glDrawPixels w 0" glDrawPixels ramp 10 10 0 0 0 nil;
   say "glDrawPixels y -10" glDrawPixels ramp 10 10 0 (-10) nil nil;
   say "glDrawPixels nil" glDrawPixels nil 0 0 nil nil;
   px 20 20;
   // A negative y keeps the rows from 3 down; w and h cut at the edges.
   say "glDrawPixels -3" glDrawPixels ramp 10 10 7 (-3) 5 20;
   px 20 20;
   px 22 26;
   px 23 26;
   px 22 27;

   // Client arrays: 100 floats of which the first 4 vertices make a quad,
   // then 10 floats in the same array.
   clear;
   glColor3f 1.0 1.0 0.0;
   glEnableClientState GL_VERTEX_ARRAY;
   let newtab 100 0.0 -> v in
   (set v.0 = 40.0; set v.1 = 10.0; set v.2 = 60.0; set v.3 = 10.0;
    set v.4 = 60.0; set v.5 = 30.0; set v.6 = 40.0; set v.7 = 30.0;
    say "glVertexPointer 100" glVertexPointer 2 v;
    say "glDrawArrays" glDrawArrays GL_QUADS 0 4;
    px 50 20);
   clear;
   say "glVertexPointer 10" glVertexPointer 2 {0.0 0.0 10.0 0.0 10.0 10.0 0.0 10.0 0.0 0.0};
   glEnableClientState GL_COLOR_ARRAY;
   say "glColorPointer" glColorPointer {1.0 0.0 1.0 1.0 1.0 0.0 1.0 1.0 1.0 0.0 1.0 1.0 1.0 0.0 1.0 1.0};
   glDrawArrays GL_QUADS 0 4;
   px 5 5;
   px 50 20;
   glDisableClientState GL_COLOR_ARRAY;
   glDisableClientState GL_VERTEX_ARRAY;
   say "glVertexPointer nil" glVertexPointer 2 nil;
   say "glColorPointer nil" glColorPointer nil;
   say "glNormalPointer nil" glNormalPointer nil;
   say "glTexCoordPointer nil" glTexCoordPointer nil;
   say "glNormalPointer" glNormalPointer {0.0 0.0 1.0};
   say "glTexCoordPointer" glTexCoordPointer {};

   px 100 100;
   windowDestroy w);
  0;;
