// "FNT0" fonts: fontFromData on the input's font data, then every measuring
// native and the three drawing natives on a small bitmap, at positions and
// alignments of the input, with the loaded font and with the built-in one.
// For data that keeps the format's invariants, the Latin-1 width of a text
// is the sum of its glyph widths read from the data itself.
#include <vector>

#include "image.h"

namespace {

uint32_t word(const std::string& s, size_t at)
{
    return (uint32_t)(uint8_t)s[at] | (uint32_t)(uint8_t)s[at + 1] << 8 | (uint32_t)(uint8_t)s[at + 2] << 16 |
           (uint32_t)(uint8_t)s[at + 3] << 24;
}

// The glyph widths of valid data with all its strip, else empty.
std::vector<int64_t> widthsOf(const std::string& font)
{
    std::vector<int64_t> widths;
    if (font.size() < 20 || font.compare(0, 4, "FNT0")) return widths;
    int64_t n = (int32_t)word(font, 4);
    if (n < 1 || (uint64_t)font.size() < 4 * (uint64_t)n + 20) return widths;
    int64_t w = (int32_t)word(font, 4 * n + 12), h = (int32_t)word(font, 4 * n + 16);
    if (w < 0 || h < 0 || (uint64_t)font.size() < (uint64_t)(w * h) + 4 * (uint64_t)n + 20) return widths;
    int64_t previous = 0;
    for (int64_t i = 0; i <= n; i++) {
        int64_t start = (int32_t)word(font, 8 + 4 * i);
        if (start < previous || start > w) return std::vector<int64_t>();
        if (i) widths.push_back(start - previous);
        previous = start;
    }
    return widths;
}

// An integer as a language value holds it: 31 bits, two's complement.
int32_t int31(int64_t n) { return valToInt(valInt((int32_t)n)); }

int32_t measure(const char* native, Value font, const std::string& text)
{
    fuzzPush(font);
    fuzzPushBytes(text.data(), text.size());
    Value r = fuzzCall(native);
    FUZZ_CHECK(r != NIL, "a width or height of a text is nil");
    return valToInt(r);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzScope scope;
    FuzzInput in(data, size);
    int32_t width = 1 + in.byte() % 48, height = 1 + in.byte() % 48;
    int32_t x = (int16_t)in.u16(), y = (int16_t)in.u16();
    int align = in.byte() % 16;
    int32_t colour = (int32_t)(in.u32() & 0xFFFFFF), background = (int32_t)in.u32() >> 7;
    std::string text = in.take(in.byte());
    std::string fontData = in.rest();

    fuzzPushBytes(fontData.data(), fontData.size());
    Value font = fuzzCall("fontFromData");
    std::vector<int64_t> widths = widthsOf(fontData);
    if (!widths.empty()) {
        FUZZ_CHECK(font != NIL, "valid font data is refused");
        int64_t want = 0;
        for (unsigned char c : text) {
            size_t g = c >= 32 && (size_t)(c - 32) < widths.size() ? (size_t)(c - 32) : 0;
            want += widths[g];
        }
        FUZZ_CHECK(measure("fontStringW", font, text) == int31(want), "a text's width is not the sum of its glyphs");
        FUZZ_CHECK(measure("fontStringH", font, text) == int31((int32_t)word(fontData, 4 * widths.size() + 16)),
                   "a text's height is not the font's");
    }

    fuzzPushInt(width);
    fuzzPushInt(height);
    Value bitmap = fuzzCall("bitmapCreate");
    static const char* const measures[] = {"fontStringW", "fontStringW8", "fontStringW16",
                                           "fontStringH", "fontStringH8", "fontStringH16"};
    static const char* const draws[] = {"bitmapText", "bitmapText8", "bitmapText16"};
    for (Value f : {font, NIL}) {
        for (const char* m : measures) measure(m, f, text);
        fuzzPush(f);
        fuzzCall("fontW");
        fuzzPush(f);
        fuzzCall("fontH");
        for (const char* d : draws) {
            fuzzPush(bitmap);
            fuzzPushInt(x);
            fuzzPushInt(y);
            fuzzPushInt(align);
            fuzzPushBytes(text.data(), text.size());
            fuzzPush(f);
            fuzzPushInt(colour);
            if (background < 0) fuzzPushNil();
            else fuzzPushInt(background);
            FUZZ_CHECK(fuzzCall(d) == bitmap, "a drawing native does not give its bitmap back");
        }
    }
    fuzzPush(font);
    fuzzCall("fontDestroy");
    return 0;
}
