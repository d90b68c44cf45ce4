// Drawing natives: lines, boxes, ellipses, polygons and single pixels.
#include "graphics/bitmap.h"

// Placeholders until the drawing operations exist: each leaves its bitmap.
int bitmapLine(VmThread* thread, void*) { return bitmapReturnFirst(thread, 6); }
int bitmapBox(VmThread* thread, void*) { return bitmapReturnFirst(thread, 6); }
int bitmapBoxF(VmThread* thread, void*) { return bitmapReturnFirst(thread, 6); }
int bitmapBoxM(VmThread* thread, void*) { return bitmapReturnFirst(thread, 8); }
int bitmapCircle(VmThread* thread, void*) { return bitmapReturnFirst(thread, 6); }
int bitmapCircleF(VmThread* thread, void*) { return bitmapReturnFirst(thread, 6); }
int bitmapFlatPoly(VmThread* thread, void*) { return bitmapReturnFirst(thread, 3); }
int bitmapPoly(VmThread* thread, void*) { return bitmapReturnFirst(thread, 4); }
int bitmapPlot(VmThread* thread, void*) { return bitmapReturnFirst(thread, 4); }
