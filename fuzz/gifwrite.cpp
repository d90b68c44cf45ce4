// The GIF writer over pixels of the input: bitmapToGif with a palette of the
// input or the quantiser, interlaced or not, then bitmapFromData. With a
// palette every pixel reads back as its nearest palette colour; with the
// quantiser the pixels of one 5-bit colour cell read back alike, in at most
// 2^bits colours, and exactly when the image has no more cells than colours.
#include <map>

#include "image.h"

namespace {

int nearest(const uint8_t* palette, int colours, int r, int g, int b)
{
    int best = 0, bestDistance = 1000;
    for (int i = 0; i < colours; i++) {
        int d = abs(r - palette[3 * i]) + abs(g - palette[3 * i + 1]) + abs(b - palette[3 * i + 2]);
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

// [list] -> [[r g b] :: list]
void consColour(int r, int g, int b)
{
    fuzzPushInt(r);
    fuzzPushInt(g);
    fuzzPushInt(b);
    VmThread* thread = fuzzThread();
    stackDeftab(thread, 3);
    // No allocation while the two values are off the stack.
    Value colour = stackPull(thread), rest = stackPull(thread);
    stackPush(thread, colour);
    stackPush(thread, rest);
    stackDeftab(thread, 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzScope scope;
    FuzzInput in(data, size);
    int32_t width = 1 + in.byte() % 64, height = 1 + in.byte() % 64;
    int bits = 1 + in.byte() % 8, flags = in.byte();
    int colours = 1 << bits;
    bool interlace = flags & 1, withPalette = flags & 2;
    uint8_t palette[256 * 3];
    for (int i = 0; i < 3 * colours; i++) palette[i] = withPalette ? in.byte() : 0;

    fuzzPushInt(width);
    fuzzPushInt(height);
    Value bitmap = fuzzCall("bitmapCreate");
    YrlBitmap* b = _bitmapGet(bitmap);
    FUZZ_CHECK(b, "bitmapCreate gives nil");
    for (int64_t i = 0; i < (int64_t)width * height; i++) {
        b->pixels[4 * i] = in.byte();
        b->pixels[4 * i + 1] = in.byte();
        b->pixels[4 * i + 2] = in.byte();
    }

    fuzzPush(bitmap);
    fuzzPushNil();
    if (withPalette)
        for (int i = colours - 1; i >= 0; i--) consColour(palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]);
    fuzzPushInt(bits);
    fuzzPushInt(interlace);
    Value gif = fuzzCall("bitmapToGif");
    FUZZ_CHECK(gif != NIL, "bitmapToGif gives nil");
    YrlBitmap* back = _bitmapGet(fuzzCall("bitmapFromData"));
    FUZZ_CHECK(back && back->width == width && back->height == height, "a written GIF reads back to another size");

    std::map<int, uint32_t> cellColour;
    std::map<uint32_t, int> made;
    for (int64_t i = 0; i < (int64_t)width * height; i++) {
        const uint8_t* p = b->pixels + 4 * i;
        const uint8_t* q = back->pixels + 4 * i;
        uint32_t got = (uint32_t)q[2] << 16 | (uint32_t)q[1] << 8 | q[0];
        if (withPalette) {
            const uint8_t* want = palette + 3 * nearest(palette, colours, p[2], p[1], p[0]);
            FUZZ_CHECK(q[2] == want[0] && q[1] == want[1] && q[0] == want[2], "a pixel is not its nearest palette colour");
            continue;
        }
        int cell = (p[2] >> 3) << 10 | (p[1] >> 3) << 5 | p[0] >> 3;
        auto seen = cellColour.emplace(cell, got);
        FUZZ_CHECK(seen.first->second == got, "two pixels of one colour cell read back differently");
        made[got]++;
    }
    if (!withPalette) {
        FUZZ_CHECK(made.size() <= (size_t)colours, "more colours than the map holds");
        if (cellColour.size() <= (size_t)colours)
            for (auto& c : cellColour) {
                uint32_t want = (uint32_t)(c.first >> 10) << 19 | (uint32_t)((c.first >> 5) & 31) << 11 |
                                (uint32_t)(c.first & 31) << 3;
                FUZZ_CHECK(c.second == want, "a cell of its own box does not keep its colour");
            }
    }
    return 0;
}
