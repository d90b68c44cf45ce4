// PNG files through bitmapFromData, and the writer's round trip: a read image
// written by bitmapToPng (with or without alpha, by the last input byte)
// reads back to the same pixels.
#include <cstring>

#include "image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
    if (size < 8 || memcmp(data, signature, 8)) return 0;
    FuzzScope scope;
    YrlBitmap* b = fuzzDecode(data, size);
    if (!b || !fuzzSmall(b)) return 0;
    int alpha = data[size - 1] & 1;
    fuzzPush(fuzzAt(0));
    fuzzPushInt(alpha);
    Value png = fuzzCall("bitmapToPng");
    FUZZ_CHECK(png != NIL, "bitmapToPng gives nil");
    YrlBitmap* back = _bitmapGet(fuzzCall("bitmapFromData"));
    FUZZ_CHECK(back && back->width == b->width && back->height == b->height, "a written PNG reads back to another size");
    for (int64_t i = 0; i < (int64_t)b->width * b->height; i++) {
        const uint8_t* p = b->pixels + 4 * i;
        const uint8_t* q = back->pixels + 4 * i;
        FUZZ_CHECK(p[0] == q[0] && p[1] == q[1] && p[2] == q[2], "a written PNG reads back to other colours");
        FUZZ_CHECK(q[3] == (alpha ? p[3] : 0), "a written PNG reads back to another alpha");
    }
    return 0;
}
