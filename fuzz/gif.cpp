// GIF files through both readers: bitmapFromData (the composited screen) and
// bitmapFromGif (every frame, from a file); frames lie within the screen.
#include <cstring>

#include "image.h"

// Reads a GIF with two readers: fuzzDecode passes the bytes to bitmapFromData for the composited
// screen, and bitmapFromGif reads them from a per-process temporary file. When the file reader
// gives a result, its [width height background frames] table must match the first reader's screen
// size. Each frame must be a six-slot record whose bitmap lies wholly inside that screen.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3 || data[0] != 'G' || data[1] != 'I' || data[2] != 'F') return 0;
    FuzzScope scope;
    YrlBitmap* screen = fuzzDecode(data, size);

    const char* path = fuzzTempFile(data, size, "input.gif");
    fuzzPushBytes(path, strlen(path));
    Value pict = fuzzCall("bitmapFromGif");
    // A refusal by the file reader ends the run with no further checks.
    if (pict == NIL) return 0;
    FUZZ_CHECK(tabSize(pict) == 4, "bitmapFromGif gives no [width height background frames]");
    int32_t width = valToInt(tabGet(pict, 0)), height = valToInt(tabGet(pict, 1));
    if (screen) FUZZ_CHECK(screen->width == width && screen->height == height, "the two readers disagree on the screen");
    // Frames form a linked list: slot 0 holds the frame, slot 1 the rest, and nil ends it.
    for (Value l = tabGet(pict, 3); l != NIL; l = tabGet(l, 1)) {
        Value frame = tabGet(l, 0);
        FUZZ_CHECK(tabSize(frame) == 6, "a frame is not [Bitmap left top key disposal delay]");
        YrlBitmap* b = _bitmapGet(tabGet(frame, 0));
        FUZZ_CHECK(b, "a frame without a bitmap");
        // The offsets are widened to 64 bits, so adding a bitmap's width or height cannot
        // overflow.
        int64_t left = valToInt(tabGet(frame, 1)), top = valToInt(tabGet(frame, 2));
        FUZZ_CHECK(left >= 0 && top >= 0 && left + b->width <= width && top + b->height <= height,
                   "a frame outside the screen");
    }
    return 0;
}
