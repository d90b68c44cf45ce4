// BMP files through bitmapFromData; the size read agrees with the header.
#include "image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Other bytes belong to the other readers' harnesses.
    if (size < 2 || data[0] != 'B' || data[1] != 'M') return 0;
    FuzzScope scope;
    YrlBitmap* b = fuzzDecode(data, size);
    if (!b || size < 26) return 0;
    uint32_t header = (uint32_t)data[14] | (uint32_t)data[15] << 8 | (uint32_t)data[16] << 16 | (uint32_t)data[17] << 24;
    int64_t width, height;
    if (header == 12) {
        width = data[18] | data[19] << 8;
        height = data[20] | data[21] << 8;
    } else {
        width = (int32_t)((uint32_t)data[18] | (uint32_t)data[19] << 8 | (uint32_t)data[20] << 16 | (uint32_t)data[21] << 24);
        height = (int32_t)((uint32_t)data[22] | (uint32_t)data[23] << 8 | (uint32_t)data[24] << 16 | (uint32_t)data[25] << 24);
        if (height < 0) height = -height;
    }
    FUZZ_CHECK(b->width == width && b->height == height, "the bitmap's size is not the header's");
    return 0;
}
