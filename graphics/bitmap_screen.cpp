// Bitmaps on the screen and the clipboard.
#include "graphics/bitmap.h"

// Placeholders until windows exist.
int yrlbitmapRequireDib(YrlBitmap*) { return -1; }
void yrlbitmapBlitScreen(YrlBitmap*, YrlWindow*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}

int bitmapToWindow(VmThread* thread, void*) { return bitmapReturnFirst(thread, 8); }
int clipboardCopyS(VmThread* thread, void*) { return bitmapReturnFirst(thread, 1); }
int clipboardPasteS(VmThread* thread, void*) { return bitmapReturn(thread, 0, NIL); }
