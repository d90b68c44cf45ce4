// Fonts and text drawing.
#include "graphics/bitmap.h"

int initsystemfont() { return 0; }
void releasesystemfont() {}

// Placeholders until fonts exist: text leaves its bitmap, the rest give nil.
int bitmapText(VmThread* thread, void*) { return bitmapReturnFirst(thread, 8); }
int bitmapText8(VmThread* thread, void*) { return bitmapReturnFirst(thread, 8); }
int bitmapText16(VmThread* thread, void*) { return bitmapReturnFirst(thread, 8); }
int fontW(VmThread* thread, void*) { return bitmapReturn(thread, 1, NIL); }
int fontH(VmThread* thread, void*) { return bitmapReturn(thread, 1, NIL); }
int fontCreate(VmThread* thread, void*) { return bitmapReturn(thread, 3, NIL); }
int fontDestroy(VmThread* thread, void*) { return bitmapReturnFirst(thread, 1); }
int fontStringW(VmThread* thread, void*) { return bitmapReturn(thread, 2, NIL); }
int fontStringH(VmThread* thread, void*) { return bitmapReturn(thread, 2, NIL); }
int fontStringW8(VmThread* thread, void*) { return bitmapReturn(thread, 2, NIL); }
int fontStringH8(VmThread* thread, void*) { return bitmapReturn(thread, 2, NIL); }
int fontStringW16(VmThread* thread, void*) { return bitmapReturn(thread, 2, NIL); }
int fontStringH16(VmThread* thread, void*) { return bitmapReturn(thread, 2, NIL); }
int fontFromData(VmThread* thread, void*) { return bitmapReturn(thread, 1, NIL); }
