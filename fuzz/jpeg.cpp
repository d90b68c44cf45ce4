// JPEG files through bitmapFromData, and the writer: a read image written by
// bitmapToJpg (quality from the last input byte) reads back to its size.
#include "image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || data[0] != 0xFF || data[1] != 0xD8) return 0;
    FuzzScope scope;
    YrlBitmap* b = fuzzDecode(data, size);
    if (!b || !fuzzSmall(b)) return 0;
    fuzzPush(fuzzAt(0));
    fuzzPushInt(data[size - 1] % 101);
    Value jpg = fuzzCall("bitmapToJpg");
    if (b->width == 0 || b->height == 0) return 0;   // the library refuses an empty image
    FUZZ_CHECK(jpg != NIL, "bitmapToJpg gives nil");
    YrlBitmap* back = _bitmapGet(fuzzCall("bitmapFromData"));
    FUZZ_CHECK(back && back->width == b->width && back->height == b->height, "a written JPEG reads back to another size");
    return 0;
}
