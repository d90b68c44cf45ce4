// Bitmaps from and to image files.
#include "graphics/bitmap.h"

// Placeholders until the image readers and writers exist: each gives nil.
int bitmapFromFile(VmThread* thread, void*) { return bitmapReturn(thread, 1, NIL); }
int bitmapFromData(VmThread* thread, void*) { return bitmapReturn(thread, 1, NIL); }
int bitmapFromGif(VmThread* thread, void*) { return bitmapReturn(thread, 1, NIL); }
int bitmapToGif(VmThread* thread, void*) { return bitmapReturn(thread, 4, NIL); }
int bitmapToJpg(VmThread* thread, void*) { return bitmapReturn(thread, 2, NIL); }
int bitmapToPng(VmThread* thread, void*) { return bitmapReturn(thread, 2, NIL); }
