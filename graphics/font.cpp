// Fonts, text measuring and text drawing, and the Font natives.
// Positions and widths are summed in 64 bits: a long string of wide glyphs
// can carry x far beyond 32 bits before clipping throws it away.
#include "graphics/font.h"

#include <cstdlib>
#include <cstring>

#include "graphics/bitmap.h"
#include "util/util.h"

// The built-in font shared by every machine: initsystemfont sets it, the last releasesystemfont
// clears it, and fontOrSystem falls back to it for a nil or released font value.
YrlFont* systemFont = nullptr;
// Machines that loaded the built-in font and have not released it yet.
static int systemFontUsers = 0;

// ---------------------------------------------------------------------------
// The record.

YrlFont* yrlfontCreate()
{
    // Zeroed memory leaves starts and strip null, so a new record counts as a system font in
    // yrlfontSystem until yrlfontLoad succeeds, and yrlfontDelete frees only nulls.
    return (YrlFont*)calloc(1, sizeof(YrlFont));
}

// Does nothing for null; frees the two arrays yrlfontLoad allocates, so it also cleans up after a
// load that failed part way.
void yrlfontDelete(YrlFont* font)
{
    if (!font) return;
    free(font->starts);
    free(font->strip);
    free(font);
}

// Little-endian 32-bit read; the shifts are done on unsigned values so byte 3 cannot overflow a
// signed int.
static int32_t fontRead32(const uint8_t* p)
{
    return (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
}

// Layout: "FNT0", count, count + 1 glyph starts, strip width, strip height, then width * height
// coverage bytes. Returns 0 or -1; on -1 starts may already be allocated, so the caller must still
// call yrlfontDelete, as fontFromData and initsystemfont do.
int yrlfontLoad(YrlFont* font, const uint8_t* bytes, int64_t length)
{
    if (!font || !bytes || length < 20 || memcmp(bytes, "FNT0", 4)) return -1;
    int32_t count = fontRead32(bytes + 4);
    // A glyph count below 1 leaves no glyph for the codes outside the font.
    if (count < 1) return -1;
    font->count = count;
    // For count 2, the starts sit at 8, 12 and 16, the width at 20, the height at 24, and the
    // strip begins at 28 = 4 * 2 + 20.
    int64_t stripAt = 4 * (int64_t)count + 20;
    // The length is checked before any start, width or height is read; the SIZE_MAX test keeps the
    // size of the starts allocation from wrapping.
    if (length < stripAt || (uint64_t)count + 1 > SIZE_MAX / sizeof(int32_t)) return -1;
    font->starts = (int32_t*)malloc(((size_t)count + 1) * sizeof(int32_t));
    if (!font->starts) return -1;
    for (int64_t i = 0; i <= count; i++) font->starts[i] = fontRead32(bytes + 8 + 4 * i);
    int32_t width = fontRead32(bytes + stripAt - 8);
    int32_t height = fontRead32(bytes + stripAt - 4);
    if (width < 0 || height < 0) return -1;
    // Both factors are 32-bit and non-negative, so the 64-bit product cannot overflow.
    int64_t stripBytes = (int64_t)width * height;
    if (length - stripAt < stripBytes) return -1;
    // Every glyph must lie inside the strip: starts that decrease or leave
    // 0..width would reach outside it.
    for (int64_t i = 0; i <= count; i++) {
        if (font->starts[i] < 0 || font->starts[i] > width) return -1;
        if (i > 0 && font->starts[i] < font->starts[i - 1]) return -1;
    }
    // An empty strip still gets one byte, so strip is non-null and the font counts as loaded.
    font->strip = (uint8_t*)malloc(stripBytes ? (size_t)stripBytes : 1);
    if (!font->strip) return -1;
    memcpy(font->strip, bytes + stripAt, (size_t)stripBytes);
    font->stripWidth = width;
    font->height = height;
    return 0;
}

// True for null and for a record never loaded; such a font measures 0 and draws nothing.
int yrlfontSystem(const YrlFont* font)
{
    return !font || !font->strip;
}

// Code 32 is glyph 0, and any code outside the font falls back to glyph 0. For 'A' (65) the index
// is 33, its width is starts[34] - starts[33], and the pointer is its first column in row 0; rows
// follow stripWidth bytes apart.
const uint8_t* yrlfontGetchar(const YrlFont* font, int32_t code, int32_t* stripWidth, int32_t* height,
                              int32_t* glyphWidth)
{
    if (yrlfontSystem(font)) {
        if (stripWidth) *stripWidth = 0;
        if (height) *height = 0;
        if (glyphWidth) *glyphWidth = 0;
        return nullptr;
    }
    int64_t index = (int64_t)code - 32;
    if (index < 0 || index >= font->count) index = 0;
    if (stripWidth) *stripWidth = font->stripWidth;
    if (height) *height = font->height;
    if (glyphWidth) *glyphWidth = font->starts[index + 1] - font->starts[index];
    return font->strip + font->starts[index];
}

// The width of 'A' serves as the font's nominal width; 0 for a system font.
int32_t yrlfontWidth(const YrlFont* font)
{
    int32_t width = 0;
    yrlfontGetchar(font, 'A', nullptr, nullptr, &width);
    return width;
}

int32_t yrlfontHeight(const YrlFont* font)
{
    return yrlfontSystem(font) ? 0 : font->height;
}

// The code of the character at *position, which moves past it.
static int32_t fontNextchar(const char* bytes, int64_t length, int64_t* position, int encoding)
{
    // UTF-16 is read low byte first, two bytes a code. UTF-8 moves by the step charU8 reports. Any
    // other encoding takes one byte per code.
    const unsigned char* p = (const unsigned char*)bytes + *position;
    if (encoding == FONT_UTF16) {
        // A last odd byte pairs with the NUL that ends every string.
        int32_t high = *position + 1 < length ? p[1] : 0;
        *position += 2;
        return p[0] | high << 8;
    }
    if (encoding == FONT_UTF8) {
        int step = 1;
        int32_t code = charU8(bytes + *position, length - *position, &step);
        *position += step;
        return code;
    }
    *position += 1;
    return p[0];
}

// Sums every glyph width in 64 bits; 0 for a system font or null bytes.
int64_t yrlfontStringW(const YrlFont* font, const char* bytes, int64_t length, int encoding)
{
    if (yrlfontSystem(font) || !bytes) return 0;
    int64_t width = 0;
    for (int64_t i = 0; i < length;) {
        int32_t glyphWidth = 0;
        yrlfontGetchar(font, fontNextchar(bytes, length, &i, encoding), nullptr, nullptr, &glyphWidth);
        width += glyphWidth;
    }
    return width;
}

// Text is one line, so its height is the font height whatever it holds.
int32_t yrlfontStringH(const YrlFont* font, const char*, int64_t, int)
{
    return yrlfontHeight(font);
}

// ---------------------------------------------------------------------------
// Drawing.

void yrlbitmapDrawchar(YrlBitmap* bitmap, int64_t x, int64_t y, const uint8_t* glyph, int32_t glyphWidth,
                       int32_t height, int32_t stripWidth, int32_t foreground, int32_t background)
{
    // Clipping example: x = -3 with an 8-wide glyph skips 3 source columns, draws 5, and starts at
    // x = 0; rows are clipped the same way.
    if (!bitmap || !glyph) return;
    int64_t w = glyphWidth, h = height;
    int64_t skipColumns = 0, skipRows = 0;
    if (x < 0) {
        skipColumns = -x;
        w += x;
        x = 0;
    }
    if (y < 0) {
        skipRows = -y;
        h += y;
        y = 0;
    }
    if (x + w > bitmap->width) w = bitmap->width - x;
    if (y + h > bitmap->height) h = bitmap->height - y;
    if (w <= 0 || h <= 0) return;

    // Colours are 0xRRGGBB; they are split into the blue, green, red byte order of a pixel.
    const uint8_t fg[3] = {(uint8_t)foreground, (uint8_t)(foreground >> 8), (uint8_t)(foreground >> 16)};
    const uint8_t bg[3] = {(uint8_t)background, (uint8_t)(background >> 8), (uint8_t)(background >> 16)};
    // A negative background leaves pixels of coverage 0 untouched and blends partial coverage
    // against the existing pixel instead of the background.
    const int opaque = background >= 0;
    for (int64_t j = 0; j < h; j++) {
        const uint8_t* source = glyph + (skipRows + j) * stripWidth + skipColumns;
        uint8_t* pixel = bitmap->pixels + (y + j) * bitmap->pitch + 4 * x;
        for (int64_t i = 0; i < w; i++, pixel += 4) {
            unsigned f = source[i];
            // Coverage 255 writes the foreground and 0 the background. Between them, colormul is
            // indexed by a byte plus 256 times a weight, the two weights f and 255 - f, and coadd
            // merges the two products.
            if (f == 255) {
                pixel[0] = fg[0];
                pixel[1] = fg[1];
                pixel[2] = fg[2];
            } else if (f == 0) {
                if (opaque) {
                    pixel[0] = bg[0];
                    pixel[1] = bg[1];
                    pixel[2] = bg[2];
                }
            } else {
                const uint8_t* under = opaque ? bg : pixel;
                unsigned rest = (255 - f) << 8;
                for (int c = 0; c < 3; c++)
                    pixel[c] = coloradd[colormul[fg[c] | f << 8] | colormul[under[c] | rest] << 8];
            }
        }
    }
}

// Bits 0-1 of align choose the column: 1 ends the text at x, 2 centres it (50 wide moves x back
// 25). Bits 2-3 at 4 or 8 lift it by its height.
void yrlbitmapDrawtext(YrlBitmap* bitmap, int64_t x, int64_t y, int32_t align, const char* bytes,
                       int64_t length, int32_t foreground, int32_t background, const YrlFont* font,
                       int encoding)
{
    if (!bitmap || !bytes || yrlfontSystem(font)) return;
    int64_t w = yrlfontStringW(font, bytes, length, encoding);
    int64_t h = yrlfontStringH(font, bytes, length, encoding);
    switch (align & 3) {
    case 1: x -= w; break;
    case 2: x -= w >> 1; break;
    default: break;
    }
    switch (align & 12) {
    case 4:
    case 8: y -= h; break;
    default: break;
    }
    // Glyphs left of the bitmap still advance x; drawchar clips them away.
    for (int64_t i = 0; i < length;) {
        // Glyph widths are never negative: past the right edge nothing more shows.
        if (x >= bitmap->width) break;
        int32_t stripWidth = 0, height = 0, glyphWidth = 0;
        const uint8_t* glyph = yrlfontGetchar(font, fontNextchar(bytes, length, &i, encoding), &stripWidth,
                                              &height, &glyphWidth);
        yrlbitmapDrawchar(bitmap, x, y, glyph, glyphWidth, height, stripWidth, foreground, background);
        x += glyphWidth;
    }
}

// ---------------------------------------------------------------------------
// The built-in font.

int initsystemfont()
{
    // Reference counted: a second call only counts one more user and keeps the font already
    // loaded.
    if (systemFont) {
        systemFontUsers++;
        return 0;
    }
    YrlFont* font = yrlfontCreate();
    if (!font) return -1;
    // On a failed load nothing stays behind and systemFont stays null.
    if (yrlfontLoad(font, font_form(), FONT_FORM_SIZE)) {
        yrlfontDelete(font);
        return -1;
    }
    systemFont = font;
    systemFontUsers = 1;
    return 0;
}

void releasesystemfont()
{
    // Only the release matching the last load frees the font.
    if (!systemFont || --systemFontUsers > 0) return;
    yrlfontDelete(systemFont);
    systemFont = nullptr;
    systemFontUsers = 0;
}

// ---------------------------------------------------------------------------
// Font values and the natives. Argument i of an n-argument native sits at
// depth n - 1 - i; a nil or released font is the built-in one.


static void fontRelease(VmContext*, void* font) { yrlfontDelete((YrlFont*)font); }

// When a font record is released, its font is freed through fontRelease.
static const ExternalType fontType = {"font", fontRelease, nullptr};

YrlFont* _fontGet(Value value) { return (YrlFont*)nativeRecord(value, &fontType); }

static const YrlFont* fontOrSystem(Value value)
{
    YrlFont* font = _fontGet(value);
    return font ? font : systemFont;
}

int fontText(VmThread* thread, void*)
{
    // The magic number picks the encoding. The arguments are bitmap, x, y, align, text, font,
    // foreground and background; a nil background draws transparently. The bitmap is returned.
    int encoding = nativeMagic(thread);
    YrlBitmap* bitmap = _bitmapGet(nativeArg(thread, 8, 0));
    Value text = nativeArg(thread, 8, 4);
    if (bitmap && text != NIL) {
        Value background = nativeArg(thread, 8, 7);
        yrlbitmapDrawtext(bitmap, valToInt(nativeArg(thread, 8, 1)), valToInt(nativeArg(thread, 8, 2)),
                          valToInt(nativeArg(thread, 8, 3)), valStrStart(text), valStrLength(text),
                          valToInt(nativeArg(thread, 8, 6)), background == NIL ? -1 : valToInt(background),
                          fontOrSystem(nativeArg(thread, 8, 5)), encoding);
    }
    return nativeReturnFirst(thread, 8);
}

int fontMeasure(VmThread* thread, void*)
{
    // The magic number holds the encoding plus the FONT_WIDTH flag, which chooses between width
    // and height.
    int encoding = nativeMagic(thread) & ~FONT_WIDTH;
    int width = nativeMagic(thread) & FONT_WIDTH;
    const YrlFont* font = fontOrSystem(nativeArg(thread, 2, 0));
    Value text = nativeArg(thread, 2, 1);
    Value result = NIL;
    if (text != NIL) {
        const char* bytes = valStrStart(text);
        int32_t length = valStrLength(text);
        // The 64-bit width is cut to its low 32 bits.
        result = width ? valInt((int32_t)(uint32_t)(uint64_t)yrlfontStringW(font, bytes, length, encoding))
                       : valInt(yrlfontStringH(font, bytes, length, encoding));
    }
    return nativeReturn(thread, 2, result);
}


int fontW(VmThread* thread, void*)
{
    return nativeReturn(thread, 1, valInt(yrlfontWidth(fontOrSystem(nativeArg(thread, 1, 0)))));
}

int fontH(VmThread* thread, void*)
{
    return nativeReturn(thread, 1, valInt(yrlfontHeight(fontOrSystem(nativeArg(thread, 1, 0)))));
}

int fontFromData(VmThread* thread, void*)
{
    Value data = nativeArg(thread, 1, 0);
    if (data == NIL) return nativeReturn(thread, 1, NIL);
    YrlFont* font = yrlfontCreate();
    if (!font) return nativeReturn(thread, 1, NIL);
    // On failure yrlfontDelete frees whatever the load allocated.
    if (yrlfontLoad(font, (const uint8_t*)valStrStart(data), valStrLength(data))) {
        yrlfontDelete(font);
        return nativeReturn(thread, 1, NIL);
    }
    // The size given counts the record, the strip and the count + 1 starts.
    nativePushRecord(thread, &fontType, font, sizeof(YrlFont) + (size_t)font->stripWidth * (size_t)font->height + ((size_t)font->count + 1) * sizeof(int32_t));
    return nativeReturnTop(thread, 1);
}

// No platform font exists on this system: the built-in one stands in.
int fontCreate(VmThread* thread, void*)
{
    // All three arguments are dropped and nil is returned.
    return nativeReturn(thread, 3, NIL);
}

int fontDestroy(VmThread* thread, void*)
{
    Value v = nativeArg(thread, 1, 0);
    // Only a font record is released; any other value is ignored.
    if (_fontGet(v)) memoryExternalRelease(thread->context, valToBlock(v));
    return 0;
}
