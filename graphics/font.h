// Bitmap fonts: glyphs are column ranges of one 8-bit coverage strip, loaded
// from "FNT0" data or built in; text measured and drawn in Latin-1, UTF-8
// and UTF-16LE.
#ifndef YRL_GRAPHICS_FONT_H
#define YRL_GRAPHICS_FONT_H

#include <cstdint>

#include "core/memory.h"

struct YrlBitmap;

struct YrlFont {
    int32_t count;        // glyphs; glyph i is code 32 + i
    int32_t* starts;      // count + 1 strip columns
    uint8_t* strip;       // stripWidth x height coverage bytes, row by row; null: platform font
    int32_t stripWidth;
    int32_t height;
};

enum { FONT_UTF8 = 8, FONT_UTF16 = 16, FONT_LATIN = 0 };
// A measuring row's magic: the encoding, with FONT_WIDTH for the width.
enum { FONT_WIDTH = 1 };

// The text natives: the row's magic is the encoding (fontText), or the
// encoding with or without FONT_WIDTH (fontMeasure).
int fontText(VmThread* thread, void* userData);
int fontMeasure(VmThread* thread, void* userData);
enum { FONT_FORM_SIZE = 17856 };

// Null when out of memory.
YrlFont* yrlfontCreate();
void yrlfontDelete(YrlFont* font);   // null is ignored
// Fills an empty font from "FNT0" data: 0, or -1 for short or broken data
// (the caller deletes the partly filled font).
int yrlfontLoad(YrlFont* font, const uint8_t* bytes, int64_t length);
// True for a font without a strip (it measures 0 and draws nothing); null counts as one.
int yrlfontSystem(const YrlFont* font);
// The first strip column of the glyph of code (codes outside the font take
// the glyph of 32); each out-parameter may be null. Null for a platform font.
const uint8_t* yrlfontGetchar(const YrlFont* font, int32_t code, int32_t* stripWidth, int32_t* height,
                              int32_t* glyphWidth);
int32_t yrlfontWidth(const YrlFont* font);    // glyph of "A"
int32_t yrlfontHeight(const YrlFont* font);
// Encoding: FONT_UTF16, FONT_UTF8, anything else Latin-1.
int64_t yrlfontStringW(const YrlFont* font, const char* bytes, int64_t length, int encoding);
int32_t yrlfontStringH(const YrlFont* font, const char* bytes, int64_t length, int encoding);

// Colours 0xRRGGBB; a negative background is transparent.
void yrlbitmapDrawtext(YrlBitmap* bitmap, int64_t x, int64_t y, int32_t align, const char* bytes,
                       int64_t length, int32_t foreground, int32_t background, const YrlFont* font,
                       int encoding);
// One glyph with its top-left corner at (x, y).
void yrlbitmapDrawchar(YrlBitmap* bitmap, int64_t x, int64_t y, const uint8_t* glyph, int32_t glyphWidth,
                       int32_t height, int32_t stripWidth, int32_t foreground, int32_t background);

// The built-in font, shared by every machine of the process while one of
// them has the bitmap table; null until initsystemfont.
extern YrlFont* systemFont;
// The built-in font's "FNT0" data (FONT_FORM_SIZE bytes), made once from the
// glyph drawings of font_form.cpp.
const uint8_t* font_form();

// Font values: null for nil and for a released font.
YrlFont* _fontGet(Value value);

#endif
