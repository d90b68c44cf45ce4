// Helpers of the image harnesses: bitmaps from bytes through bitmapFromData,
// and the pixels of a Bitmap value.
#ifndef YRL_FUZZ_IMAGE_H
#define YRL_FUZZ_IMAGE_H

#include "fuzz.h"
#include "graphics/bitmap.h"

// Images above this many pixels are read but not written back: the round
// trips would cost more than the reading.
enum { FUZZ_IMAGE_PIXELS = 1 << 16 };

// The Bitmap that bitmapFromData makes of the bytes (nil when no reader takes
// them), left on the stack; its record, or null.
inline YrlBitmap* fuzzDecode(const void* bytes, size_t length)
{
    fuzzPushBytes(bytes, length);
    YrlBitmap* b = _bitmapGet(fuzzCall("bitmapFromData"));
    if (b) {
        FUZZ_CHECK(b->width >= 0 && b->height >= 0 && b->pitch == 4 * b->width, "a bitmap of a bad size");
    }
    return b;
}

inline bool fuzzSmall(const YrlBitmap* b) { return (int64_t)b->width * b->height <= FUZZ_IMAGE_PIXELS; }

#endif
