// Fonts: the "FNT0" loader and its refusals, glyph lookup, measuring in the
// three encodings, text placement, clipping and coverage blending, the
// built-in font's layout, and the Font natives with their nil and released
// values. Small fonts are drawn as text below: "." empty, "#" full, and the
// grey levels a (140), b (189), c (208), h (128).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/bitmap.h"
#include "graphics/font.h"
#include "machine_fixture.h"
#include "stdlib/stdlib.h"

namespace {

// Coverage byte for one character of a glyph drawing, following the key in the header comment; any
// other character, "." included, is 0.
int level(char c)
{
    switch (c) {
    case '#': return 255;
    case 'a': return 140;
    case 'b': return 189;
    case 'c': return 208;
    case 'h': return 128;
    default: return 0;
    }
}

void put32(std::string& s, int64_t v)
{
    // Appends v as four little-endian bytes, low byte first. The cast through uint32_t writes
    // negatives in two's complement, so -1 gives four 0xFF bytes.
    uint32_t u = (uint32_t)v;
    for (int i = 0; i < 4; i++) s += (char)(u >> (8 * i));
}

// "FNT0" data from raw fields.
std::string fnt0(int32_t count, const std::vector<int64_t>& starts, int64_t width, int64_t height,
                 const std::string& strip)
{
    // Writes the magic, the count, each start, the strip width and height, then the strip bytes.
    // Nothing ties the number of starts to the count, so headers the loader must refuse can be
    // built too.
    std::string s = "FNT0";
    put32(s, count);
    for (int64_t v : starts) put32(s, v);
    put32(s, width);
    put32(s, height);
    return s + strip;
}

// "FNT0" data from glyph drawings: glyph i (code 32 + i) is given by its
// rows, all of the same height.
std::string fontOf(const std::vector<std::vector<std::string>>& glyphs)
{
    // Starts are running sums of the glyph widths, and the last one is the strip width. For
    // kSmall, widths 1, 2, 3, 4 give starts 0, 1, 3, 6, 10. The strip is stored row by row, each
    // row holding that row of every glyph in order.
    size_t height = glyphs[0].size();
    std::vector<int64_t> starts{0};
    for (auto& g : glyphs) starts.push_back(starts.back() + (int64_t)g[0].size());
    int64_t width = starts.back();
    std::string strip;
    for (size_t r = 0; r < height; r++)
        for (auto& g : glyphs)
            for (char c : g[r]) strip += (char)level(c);
    return fnt0((int32_t)glyphs.size(), starts, width, (int64_t)height, strip);
}

// Owns a YrlFont loaded from data and deletes it with the wrapper. status holds the yrlfontLoad
// result, which the tests expect to be 0 on success and -1 on refusal.
struct Font {
    YrlFont* f = yrlfontCreate();
    int status = -1;
    explicit Font(const std::string& data)
    {
        status = yrlfontLoad(f, (const uint8_t*)data.data(), (int64_t)data.size());
    }
    ~Font() { yrlfontDelete(f); }
};

struct Bitmap {
    YrlBitmap* b;
    // The default grey 0x808080 lets both white ink and black ground show up as changes.
    Bitmap(int w, int h, int32_t colour = 0x808080) : b(yrlbitmapCreate(nullptr, w, h))
    {
        yrlbitmapErase(b, colour);
    }
    ~Bitmap() { yrlbitmapDelete(b); }
    // Four bytes per pixel, with rows pitch bytes apart.
    const uint8_t* at(int x, int y) const { return b->pixels + y * b->pitch + 4 * x; }
    int32_t colour(int x, int y) const
    {
        const uint8_t* p = at(x, y);
        // The bytes run blue, green, red, so they are packed back into 0xRRGGBB; the fourth byte
        // is ignored.
        return p[2] << 16 | p[1] << 8 | p[0];
    }
    // Pixels whose colour differs from c, as a set of rows of "x"/".".
    std::string changed(int32_t c) const
    {
        std::string s;
        for (int y = 0; y < b->height; y++) {
            for (int x = 0; x < b->width; x++) s += colour(x, y) == c ? '.' : 'x';
            s += '\n';
        }
        return s;
    }
    // Bounding box of the pixels that differ from c: x0 y0 x1 y1, or all -1.
    std::vector<int> box(int32_t c) const
    {
        // Starts at -1 so that the first differing pixel sets x0 and y0. The maxima need no such
        // test, since any x or y beats -1.
        std::vector<int> r{-1, -1, -1, -1};
        for (int y = 0; y < b->height; y++)
            for (int x = 0; x < b->width; x++)
                if (colour(x, y) != c) {
                    if (r[0] < 0 || x < r[0]) r[0] = x;
                    if (r[1] < 0 || y < r[1]) r[1] = y;
                    if (x > r[2]) r[2] = x;
                    if (y > r[3]) r[3] = y;
                }
        return r;
    }
};

struct Tables {
    // Runs initcolortab; each test that draws builds one of these first.
    Tables() { initcolortab(); }
};

// Four glyphs of widths 1 to 4, height 2: codes 32 to 35.
const std::vector<std::vector<std::string>> kSmall = {
    {"#", "#"},
    {"##", ".."},
    {"...", "###"},
    {"#..#", ".##."},
};

// ---------------------------------------------------------------------------
// Loading.

TEST(FontLoad, AcceptsValidDataAndIgnoresTrailingBytes)
{
    std::string data = fontOf(kSmall);
    // Bytes after the strip are ignored.
    Font a(data), b(data + "trailing");
    ASSERT_EQ(a.status, 0);
    ASSERT_EQ(b.status, 0);
    EXPECT_EQ(a.f->count, 4);
    EXPECT_EQ(a.f->stripWidth, 10);
    EXPECT_EQ(a.f->height, 2);
    EXPECT_EQ(a.f->starts[4], 10);
    // The strip index is row × 10 + column. Glyph 2 starts at column 3, so its row 0 is strip[3]
    // (empty) and its row 1 is strip[13] (full).
    EXPECT_EQ(a.f->strip[3], 0);     // row 0 of glyph 2 starts at column 3
    EXPECT_EQ(a.f->strip[13], 255);  // row 1 of it
    EXPECT_FALSE(yrlfontSystem(a.f));
}

TEST(FontLoad, RefusesShortOrBrokenData)
{
    std::string good = fontOf(kSmall);   // 4N + 20 + W x H = 36 + 20 bytes
    ASSERT_EQ(good.size(), 56u);
    std::string badMagic = good;
    badMagic[3] = '1';
    // "starts cut off" stops at 35 bytes, one short of the 36-byte header. "huge count" claims
    // 0x7FFFFFFF glyphs but gives two starts. The last two rows use 0x10000 × 0x10000 = 2^32,
    // which is 0 in 32 bits; both must be refused whether or not strip bytes follow.
    struct Case {
        const char* name;
        std::string data;
    } cases[] = {
        {"one byte short of the strip", good.substr(0, good.size() - 1)},
        {"below 20 bytes", good.substr(0, 19)},
        {"empty", ""},
        {"wrong magic", badMagic},
        {"starts cut off", good.substr(0, 4 * 4 + 19)},
        {"no glyph", fnt0(0, {0}, 0, 0, "")},
        {"negative count", fnt0(-1, {0}, 0, 0, "")},
        {"huge count", fnt0(0x7FFFFFFF, {0, 1}, 1, 1, "#")},
        {"starts decrease", fnt0(2, {0, 2, 1}, 2, 1, "ab")},
        {"start beyond the strip", fnt0(2, {0, 1, 3}, 2, 1, "ab")},
        {"negative start", fnt0(2, {-1, 0, 2}, 2, 1, "ab")},
        {"negative width", fnt0(1, {0, 0}, -1, 1, "")},
        {"negative height", fnt0(1, {0, 0}, 0, -1, "")},
        {"width times height beyond 32 bits", fnt0(1, {0, 1}, 0x10000, 0x10000, "abc")},
        {"width times height wraps to 0 in 32 bits", fnt0(1, {0, 1}, 0x10000, 0x10000, "")},
    };
    for (const Case& c : cases) {
        YrlFont* f = yrlfontCreate();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(yrlfontLoad(f, (const uint8_t*)c.data.data(), (int64_t)c.data.size()), -1) << c.name;
        yrlfontDelete(f);
    }
    YrlFont* f = yrlfontCreate();
    // Null data with a nonzero length is refused, and yrlfontDelete takes null.
    EXPECT_EQ(yrlfontLoad(f, nullptr, 100), -1);
    yrlfontDelete(f);
    yrlfontDelete(nullptr);
}

TEST(FontLoad, EmptyStripIsAFontOfEmptyGlyphs)
{
    Tables t;
    // Strip width 0 makes every glyph 0 wide. Text then measures 0 wide but still the given height
    // 5, and drawing changes nothing.
    Font f(fnt0(2, {0, 0, 0}, 0, 5, ""));
    ASSERT_EQ(f.status, 0);
    EXPECT_EQ(yrlfontStringW(f.f, "ab", 2, FONT_LATIN), 0);
    EXPECT_EQ(yrlfontHeight(f.f), 5);
    Bitmap b(4, 4);
    yrlbitmapDrawtext(b.b, 0, 0, 0, "ab", 2, 0xFFFFFF, 0, f.f, FONT_LATIN);
    EXPECT_EQ(b.box(0x808080)[0], -1);
}

TEST(FontLoad, PlatformFontMeasuresNothingAndDrawsNothing)
{
    Tables t;
    YrlFont* empty = yrlfontCreate();
    // A created but never loaded font and a null font both count as the platform font: zero sizes,
    // no glyph, and nothing drawn.
    for (YrlFont* f : {empty, (YrlFont*)nullptr}) {
        EXPECT_TRUE(yrlfontSystem(f));
        EXPECT_EQ(yrlfontWidth(f), 0);
        EXPECT_EQ(yrlfontHeight(f), 0);
        EXPECT_EQ(yrlfontStringW(f, "abc", 3, FONT_LATIN), 0);
        EXPECT_EQ(yrlfontStringH(f, "abc", 3, FONT_LATIN), 0);
        int32_t w = 9;
        EXPECT_EQ(yrlfontGetchar(f, 65, nullptr, nullptr, &w), nullptr);
        Bitmap b(8, 8);
        yrlbitmapDrawtext(b.b, 0, 0, 0, "abc", 3, 0xFFFFFF, 0, f, FONT_LATIN);
        EXPECT_EQ(b.box(0x808080)[0], -1);
    }
    yrlfontDelete(empty);
}

// ---------------------------------------------------------------------------
// Glyphs and measuring.

TEST(FontMeasure, CodesOutsideTheFontTakeTheFirstGlyph)
{
    Font f(fontOf(kSmall));
    ASSERT_EQ(f.status, 0);
    // Codes outside 32 to 35 fall back to glyph 0, at strip offset 0 with width 1. This includes
    // both ends of the int32 range and 0x20AC. Strip width and height come back the same for every
    // code.
    struct Case {
        int32_t code;
        int width;
        int start;
    } cases[] = {
        {32, 1, 0}, {33, 2, 1}, {34, 3, 3}, {35, 4, 6}, {36, 1, 0}, {31, 1, 0}, {0, 1, 0},
        {-1, 1, 0}, {-2147483647 - 1, 1, 0}, {2147483647, 1, 0}, {0x20AC, 1, 0},
    };
    for (const Case& c : cases) {
        int32_t sw = 0, h = 0, w = 0;
        const uint8_t* g = yrlfontGetchar(f.f, c.code, &sw, &h, &w);
        EXPECT_EQ(w, c.width) << c.code;
        EXPECT_EQ(g, f.f->strip + c.start) << c.code;
        EXPECT_EQ(sw, 10);
        EXPECT_EQ(h, 2);
    }
    // Null out-pointers are accepted.
    EXPECT_NE(yrlfontGetchar(f.f, 33, nullptr, nullptr, nullptr), nullptr);
    // "A" is not in the font: its width is the first glyph's.
    EXPECT_EQ(yrlfontWidth(f.f), 1);
}

TEST(FontMeasure, Encodings)
{
    Font f(fontOf(kSmall));   // widths: ' ' 1, '!' 2, '"' 3, '#' 4
    ASSERT_EQ(f.status, 0);
    // Widths add code by code. Latin "\x01\xff!" is 1 + 1 + 2 = 4. UTF-8 "\x80\x80#" counts each
    // stray continuation byte as one outside code, so 1 + 1 + 4 = 6. UTF-16 reads little-endian
    // pairs, so "!\1" is 0x121, outside, and "!\1#\0" is 1 + 4 = 5. A lone last byte counts as a
    // code of its own, so "!\0#" is 2 + 4 = 6. Unknown encodings such as 7 measure as latin.
    struct Case {
        const char* name;
        std::string bytes;
        int encoding;
        int64_t width;
    } cases[] = {
        {"latin", "!\"#", FONT_LATIN, 9},
        {"latin, outside", std::string("\x01\xff!", 3), FONT_LATIN, 4},
        {"other encodings count as latin", std::string("!\xc3\xa9", 3), 7, 4},
        {"empty", "", FONT_LATIN, 0},
        {"utf8 ascii", "#!", FONT_UTF8, 6},
        {"utf8 two bytes", "\xc3\xa9#", FONT_UTF8, 5},
        {"utf8 three bytes", "\xe2\x82\xac!", FONT_UTF8, 3},
        {"utf8 four bytes", "\xf0\x9f\x98\x80#", FONT_UTF8, 5},
        {"utf8 stray continuation", "\x80\x80#", FONT_UTF8, 6},
        {"utf8 cut at the end", "#\xe2", FONT_UTF8, 5},
        {"utf8 cut before a char", "\xe2#", FONT_UTF8, 5},   // U+2000 (outside), then '#'
        {"utf8 overlong", "\xc0\xa3", FONT_UTF8, 1},         // no '#'
        {"utf8 surrogate half", "\xed\xa0\x80", FONT_UTF8, 1},
        {"utf16", std::string("!\0#\0", 4), FONT_UTF16, 6},
        {"utf16 high byte", std::string("!\1#\0", 4), FONT_UTF16, 5},
        {"utf16 odd end", std::string("!\0#", 3), FONT_UTF16, 6},
        {"utf16 one byte", "\"", FONT_UTF16, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(yrlfontStringW(f.f, c.bytes.data(), (int64_t)c.bytes.size(), c.encoding), c.width) << c.name;
        // The height is the font height for every string, the empty one included.
        EXPECT_EQ(yrlfontStringH(f.f, c.bytes.data(), (int64_t)c.bytes.size(), c.encoding), 2) << c.name;
    }
}

TEST(FontMeasure, OddUtf16EndReadsNothingPastTheLength)
{
    Font f(fontOf(kSmall));
    // A lone byte at the end of an allocation of its own: under ASan a read
    // past it would be caught.
    char* bytes = new char[3]{'!', 0, '#'};
    EXPECT_EQ(yrlfontStringW(f.f, bytes, 3, FONT_UTF16), 6);
    delete[] bytes;
    char* u8 = new char[1]{(char)0xF0};
    // A four-byte UTF-8 lead with nothing after it measures as one outside code, width 1.
    EXPECT_EQ(yrlfontStringW(f.f, u8, 1, FONT_UTF8), 1);
    delete[] u8;
}

// ---------------------------------------------------------------------------
// Drawing.

TEST(FontDraw, CoverageBlends)
{
    Tables t;
    // Glyph 32: full, empty, 140, 128.
    Font f(fontOf({{"#.ah"}}));
    ASSERT_EQ(f.status, 0);
    {
        Bitmap b(4, 1, 0x000000);
        yrlbitmapDrawtext(b.b, 0, 0, 0, " ", 1, 0xFFFFFF, 0x000000, f.f, FONT_LATIN);
        EXPECT_EQ(b.colour(0, 0), 0xFFFFFF);
        EXPECT_EQ(b.colour(1, 0), 0x000000);
        EXPECT_EQ(b.colour(2, 0), 0x8C8C8C);   // coverage 140 of white over black
        EXPECT_EQ(b.colour(3, 0), 0x808080);
    }
    {
        // Each channel against its own: fg 0x10C8FF over bg 0x64FF00.
        // mul(a, b) = a b / 255, add = min(a + b, 255).
        Bitmap b(4, 1, 0x000000);
        yrlbitmapDrawtext(b.b, 0, 0, 0, " ", 1, 0x10C8FF, 0x64FF00, f.f, FONT_LATIN);
        EXPECT_EQ(b.colour(0, 0), 0x10C8FF);
        EXPECT_EQ(b.colour(1, 0), 0x64FF00);
        // red 16*140/255=8 + 100*115/255=45 -> 53; green 200*140/255=109 + 255*115/255=115 -> 224;
        // blue 255*140/255=140 + 0 -> 140
        EXPECT_EQ(b.colour(2, 0), 53 << 16 | 224 << 8 | 140);
        // red 16*128/255=8 + 100*127/255=49 -> 57; green 100 + 127 -> 227; blue 128
        EXPECT_EQ(b.colour(3, 0), 57 << 16 | 227 << 8 | 128);
    }
    {
        // Transparent: the pixel's own channels stand for the background.
        Bitmap b(4, 1, 0x204060);
        yrlbitmapDrawtext(b.b, 0, 0, 0, " ", 1, 0xFFFFFF, -1, f.f, FONT_LATIN);
        EXPECT_EQ(b.colour(0, 0), 0xFFFFFF);
        EXPECT_EQ(b.colour(1, 0), 0x204060);
        // 140 + c*115/255: 0x20=32 -> 14, 0x40=64 -> 28, 0x60=96 -> 43
        EXPECT_EQ(b.colour(2, 0), 154 << 16 | 168 << 8 | 183);
        // 128 + c*127/255: 32 -> 15, 64 -> 31, 96 -> 47
        EXPECT_EQ(b.colour(3, 0), 143 << 16 | 159 << 8 | 175);
    }
    {
        // The fourth byte is never touched; other negative backgrounds are transparent too.
        Bitmap b(4, 1, 0x204060);
        // yrlbitmapErasealpha sets the fourth byte of every pixel, so the loop below can see
        // whether drawing touches that byte.
        yrlbitmapErasealpha(b.b, 0x5A);
        yrlbitmapDrawtext(b.b, 0, 0, 0, " ", 1, 0x123456, -7, f.f, FONT_LATIN);
        EXPECT_EQ(b.colour(0, 0), 0x123456);
        EXPECT_EQ(b.colour(1, 0), 0x204060);
        for (int x = 0; x < 4; x++) EXPECT_EQ(b.at(x, 0)[3], 0x5A);
        EXPECT_EQ(b.at(0, 0)[0], 0x56);   // blue is the first byte
    }
}

TEST(FontDraw, OnlyCoveredPixelsChangeWhenTransparent)
{
    Tables t;
    // A 3 × 3 diagonal is drawn at (1, 1). With a transparent ground only the three inked pixels
    // change; with an opaque one the whole 3 × 3 cell does.
    Font f(fontOf({{"#..", ".#.", "..#"}}));
    Bitmap clear(5, 4), opaque(5, 4);
    yrlbitmapDrawtext(clear.b, 1, 1, 0, " ", 1, 0xFFFFFF, -1, f.f, FONT_LATIN);
    EXPECT_EQ(clear.changed(0x808080), ".....\n.x...\n..x..\n...x.\n");
    yrlbitmapDrawtext(opaque.b, 1, 1, 0, " ", 1, 0xFFFFFF, 0, f.f, FONT_LATIN);
    EXPECT_EQ(opaque.changed(0x808080), ".....\n.xxx.\n.xxx.\n.xxx.\n");
}

TEST(FontDraw, ClippingAtEveryEdge)
{
    Tables t;
    // A diagonal glyph 4 wide and 4 high: column k is covered on row k only.
    Font f(fontOf({{"#...", ".#..", "..#.", "...#"}}));
    // Trace for {-1, -2}: glyph columns 1 to 3 land on x 0 to 2, and rows 2 and 3 land on y 0 and
    // 1. So inked (2, 2) shows at (1, 0) and inked (3, 3) at (2, 1). Placements wholly outside the
    // bitmap, however far away, draw nothing.
    struct Case {
        int x, y;
        const char* want;
    } cases[] = {
        {0, 0, "x...\n.x..\n..x.\n...x\n"},
        {-3, 0, "...\n...\n...\nx..\n"},     // columns from the fourth on
        {-1, -2, ".x.\n..x\n...\n...\n"},
        {2, 1, "...\n..x\n...\n...\n"},
        {-4, 0, nullptr},
        {0, -4, nullptr},
        {4, 0, nullptr},
        {0, 4, nullptr},
        {-1073741824, 0, nullptr},
        {1073741823, 1073741823, nullptr},
    };
    for (const Case& c : cases) {
        // The bitmap is as wide as the first line of the expected picture; cases that expect
        // nothing use width 4.
        int w = c.want ? (int)(strchr(c.want, '\n') - c.want) : 4;
        Bitmap b(w, 4);
        yrlbitmapDrawtext(b.b, c.x, c.y, 0, " ", 1, 0xFFFFFF, -1, f.f, FONT_LATIN);
        if (c.want)
            EXPECT_EQ(b.changed(0x808080), c.want) << c.x << " " << c.y;
        else
            EXPECT_EQ(b.box(0x808080)[0], -1) << c.x << " " << c.y;
    }
    // Drawchar on its own: nothing for no glyph, no width or a negative height.
    Bitmap b(4, 4);
    yrlbitmapDrawchar(b.b, 0, 0, nullptr, 4, 4, 4, 0xFFFFFF, 0);
    yrlbitmapDrawchar(b.b, 0, 0, f.f->strip, 0, 4, 4, 0xFFFFFF, 0);
    yrlbitmapDrawchar(b.b, 0, 0, f.f->strip, 4, -1, 4, 0xFFFFFF, 0);
    yrlbitmapDrawchar(nullptr, 0, 0, f.f->strip, 4, 4, 4, 0xFFFFFF, 0);
    EXPECT_EQ(b.box(0x808080)[0], -1);
    // An empty bitmap takes nothing.
    Bitmap none(0, 0);
    // Drawing three glyphs into a 0 × 0 bitmap must simply return.
    yrlbitmapDrawtext(none.b, 0, 0, 0, "   ", 3, 0xFFFFFF, 0, f.f, FONT_LATIN);
}

TEST(FontDraw, Alignment)
{
    Tables t;
    // Every glyph a full block 2 wide and 3 high, so the drawn box is the text's.
    Font f(fontOf({{"##", "##", "##"}}));
    // "abc" is three 2-wide glyphs, 6 × 3. Along x, bit 1 alone puts the right edge at 20 (20 − 6
    // = 14), bit 2 alone centres (20 − 3 = 17), and neither or both leave 20. Along y, bit 4 or 8
    // alone lifts by the height (10 − 3 = 7), and neither or both leave 10. Align 16 changes
    // nothing, and -1, with every bit set, leaves both axes as they are.
    struct Case {
        int32_t align;
        int x0, y0;
    } cases[] = {
        {0, 20, 10}, {1, 14, 10}, {2, 17, 10}, {3, 20, 10},
        {4, 20, 7},  {8, 20, 7},  {12, 20, 10}, {1 | 4, 14, 7}, {2 | 8, 17, 7},
        {16, 20, 10}, {-1, 20, 10},
    };
    for (const Case& c : cases) {
        Bitmap b(40, 20);
        yrlbitmapDrawtext(b.b, 20, 10, c.align, "abc", 3, 0xFFFFFF, -1, f.f, FONT_LATIN);
        EXPECT_EQ(b.box(0x808080), (std::vector<int>{c.x0, c.y0, c.x0 + 5, c.y0 + 2})) << c.align;
    }
    // Odd widths: the centre takes half the width rounded down.
    Font g(fontOf({{"###"}}));
    Bitmap b(40, 1);
    yrlbitmapDrawtext(b.b, 20, 0, 2, "x", 1, 0xFFFFFF, -1, g.f, FONT_LATIN);
    // A 3-wide glyph centred at 20 starts at 20 − 3 / 2 = 19.
    EXPECT_EQ(b.box(0x808080), (std::vector<int>{19, 0, 21, 0}));
}

TEST(FontDraw, GlyphsFollowOneAnother)
{
    Tables t;
    Font f(fontOf(kSmall));
    Bitmap b(12, 2);
    // Glyphs 35, 33, 32 (4, 2, 1 wide), then 33 again through UTF-16.
    yrlbitmapDrawtext(b.b, 1, 0, 0, "#! ", 3, 0xFFFFFF, 0, f.f, FONT_LATIN);
    // The bitmap keeps its grey default, so "x" marks both untouched pixels and black ground,
    // while "." marks white ink. "#" covers x 1 to 4, "!" x 5 and 6, and " " x 7; x 0 and x 8 to
    // 11 stay grey.
    EXPECT_EQ(b.changed(0xFFFFFF), "x.xx....xxxx\nxx..xxx.xxxx\n");
    Bitmap u(8, 2);
    yrlbitmapDrawtext(u.b, 0, 0, 0, std::string("#\0!\1", 4).data(), 4, 0xFFFFFF, 0, f.f, FONT_UTF16);
    // "#" then code 0x121, outside: the one-column glyph 32.
    EXPECT_EQ(u.changed(0xFFFFFF), ".xx..xxx\nx..x.xxx\n");
}

// ---------------------------------------------------------------------------
// The built-in font.

int32_t rd32(const uint8_t* p)
{
    // Reads four bytes as little-endian, the order put32 writes.
    return (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
}

TEST(FontForm, Layout)
{
    // The header is 4 magic + 4 count + 225 starts × 4 + width + height = 916 = 4 × 224 + 20
    // bytes, then the strip. The widths are 218 glyphs of 7, code 127 of 4 and five glyphs of 2:
    // 1526 + 4 + 10 = 1540. The total is 916 + 1540 × 11 = 17856.
    const uint8_t* d = font_form();
    ASSERT_EQ(memcmp(d, "FNT0", 4), 0);
    ASSERT_EQ(rd32(d + 4), 224);
    const int stripAt = 4 * 224 + 20;
    ASSERT_EQ(rd32(d + stripAt - 8), 1540);
    ASSERT_EQ(rd32(d + stripAt - 4), 11);
    ASSERT_EQ(stripAt + 1540 * 11, 17856);
    EXPECT_EQ(rd32(d + 8), 0);
    EXPECT_EQ(rd32(d + 8 + 4 * 224), 1540);
    const uint8_t* strip = d + stripAt;
    // Counts the inked bytes of one glyph row, from the start of code up to the start of the next
    // code.
    auto ink = [&](int code, int row) {
        int s = rd32(d + 8 + 4 * (code - 32)), e = rd32(d + 8 + 4 * (code - 31));
        int n = 0;
        for (int x = s; x < e; x++) n += strip[row * 1540 + x] != 0;
        return n;
    };
    for (int code = 32; code < 256; code++) {
        int s = rd32(d + 8 + 4 * (code - 32)), e = rd32(d + 8 + 4 * (code - 31));
        bool thin = code == 129 || code == 141 || code == 143 || code == 144 || code == 157;
        EXPECT_EQ(e - s, code == 127 ? 4 : thin ? 2 : 7) << code;
        // Marks every coverage value the glyph uses. Only the five 2-column glyphs may use values
        // strictly between 0 and 255, only 140, 189 and 208, and each of them must use all three.
        bool grey[256] = {};
        for (int r = 0; r < 11; r++)
            for (int x = s; x < e; x++) grey[strip[r * 1540 + x]] = true;
        for (int v = 1; v < 255; v++) {
            if (!grey[v]) continue;
            EXPECT_TRUE(thin && (v == 140 || v == 189 || v == 208)) << code << " " << v;
        }
        if (thin) {
            EXPECT_TRUE(grey[140] && grey[189] && grey[208]) << code;
        }
        // Codes 32 and 160 are blank; every other glyph has some ink.
        if (code == 32 || code == 160) {
            for (int r = 0; r < 11; r++) EXPECT_EQ(ink(code, r), 0) << code;
        } else {
            int total = 0;
            for (int r = 0; r < 11; r++) total += ink(code, r);
            EXPECT_GT(total, 0) << code;
        }
    }
    // Capitals stand on rows 2 to 8; descenders reach row 10.
    for (int code = 'A'; code <= 'Z'; code++) {
        EXPECT_GT(ink(code, 2), 0) << (char)code;
        EXPECT_GT(ink(code, 8), 0) << (char)code;
        EXPECT_EQ(ink(code, 0) + ink(code, 1) + ink(code, 9) + ink(code, 10), 0) << (char)code;
    }
    // Accented capitals (Latin-1 and the Windows ones in 128 to 159) keep
    // their letter on the same rows, their accents above; only the cedilla
    // of C hangs below.
    for (int code : {0x8A, 0x8C, 0x8E, 0x9F}) {
        EXPECT_GT(ink(code, 8), 0) << code;
        EXPECT_EQ(ink(code, 9) + ink(code, 10), 0) << code;
    }
    for (int code = 0xC0; code <= 0xDE; code++) {
        if (code == 0xD7) continue;   // the multiplication sign
        EXPECT_GT(ink(code, 8), 0) << code;
        if (code != 0xC7) {
            EXPECT_EQ(ink(code, 9) + ink(code, 10), 0) << code;
        }
    }
    // These lowercase letters must reach row 10.
    for (char c : std::string("gjpqy")) EXPECT_GT(ink(c, 10), 0) << c;
}

// ---------------------------------------------------------------------------
// The natives on a machine with the bitmap table.

struct FontNatives : MachineFixture {
    // Installs the buf and bitmap natives and requires the shared built-in font to exist. It then
    // drains the log so each test sees only its own messages.
    void SetUp() override
    {
        MachineFixture::SetUp();
        ASSERT_EQ(stdlibBuf(context), 0);
        ASSERT_EQ(bitmapInit(context), 0);
        ASSERT_NE(systemFont, nullptr);
        takeLog();
    }
    Value call(const char* name) { return callLink(name); }
    // Pops the value the native left and requires it to be non-nil before converting it.
    int32_t callInt(const char* name)
    {
        Value v = call(name);
        pop();
        EXPECT_NE(v, NIL) << name;
        return valToInt(v);
    }
    // Pushes the data as bytes and calls fontFromData, which gives a font value or nil. That value
    // stays on the stack, as the depths used in FontFromDataAndDestroy rely on.
    Value pushFont(const std::string& data)
    {
        pushBytes(data);
        return call("fontFromData");
    }
    // bitmapText* over (bitmap at depth `depth`, x, y, align, text, font at
    // depth fontDepth, colour, background); leaves the stack as it was.
    void text(const char* native, int bitmapDepth, int32_t x, int32_t y, Value align, const std::string* s,
              int fontDepth, Value colour, Value background)
    {
        Value bitmap = stackGet(thread, bitmapDepth);
        stackPush(thread, bitmap);
        pushInt(x);
        pushInt(y);
        stackPush(thread, align);
        if (s)
            pushBytes(*s);
        else
            pushNil();
        // Five values (bitmap, x, y, align and text) have been pushed since fontDepth was taken,
        // hence + 5. A negative depth passes nil, which selects the built-in font.
        stackPush(thread, fontDepth < 0 ? NIL : stackGet(thread, fontDepth + 5));
        stackPush(thread, colour);
        stackPush(thread, background);
        Value r = call(native);
        // The text natives return their bitmap argument, even when that is nil.
        EXPECT_EQ(r, bitmap) << native;
        pop();
    }
    Value pushBitmap(int w, int h, int32_t colour)
    {
        pushInt(w);
        pushInt(h);
        // Leaves the new bitmap on the stack after erasing it to colour.
        Value b = call("bitmapCreate");
        EXPECT_NE(_bitmapGet(b), nullptr);
        yrlbitmapErase(_bitmapGet(b), colour);
        return b;
    }
};

TEST_F(FontNatives, BuiltInFontMeasures)
{
    // A nil font is the built-in one: 7 wide, 11 high. "\x7f\x81" is 4 + 2 = 6, and "\xc2\x81" is
    // U+0081, 2 wide. The UTF-16 pair "\xac\x20" is 0x20AC, outside the font, and takes the 7-wide
    // space. Heights are 11 even for "".
    struct Case {
        const char* native;
        std::string text;
        int32_t want;
    } cases[] = {
        {"fontStringW", "abc", 21},
        {"fontStringW", "", 0},
        {"fontStringH", "", 11},
        {"fontStringH", "abc", 11},
        {"fontStringW", "\x7f\x81", 6},
        {"fontStringW16", std::string("a\0b\0", 4), 14},
        {"fontStringH16", "", 11},
        {"fontStringW8", "\xc3\xa9", 7},
        {"fontStringW8", "\xe2\x82\xac", 7},   // beyond 255: the space glyph
        {"fontStringW8", "\xc2\x81", 2},
        {"fontStringH8", "x", 11},
        {"fontStringW16", std::string("\xac\x20", 2), 7},
    };
    for (const Case& c : cases) {
        pushNil();
        pushBytes(c.text);
        EXPECT_EQ(callInt(c.native), c.want) << c.native << " " << c.text;
    }
    pushNil();
    EXPECT_EQ(callInt("fontW"), 7);
    pushNil();
    EXPECT_EQ(callInt("fontH"), 11);
    // Nil text makes every measuring native return nil.
    for (const char* n : {"fontStringW", "fontStringH", "fontStringW8", "fontStringH8", "fontStringW16",
                          "fontStringH16"}) {
        pushNil();
        pushNil();
        EXPECT_EQ(call(n), NIL) << n;
        pop();
    }
}

TEST_F(FontNatives, TextPlacementWithTheBuiltInFont)
{
    // "abc" is 3 × 7 = 21 by 11. Right-aligned x0 is 100 − 21 = 79, centred x0 is 100 − 21 / 2 =
    // 90, and raised y0 is 20 − 11 = 9. The black ground changes all 21 × 11 pixels, so the box
    // spans x0 to x0 + 20 and y0 to y0 + 10.
    struct Case {
        int32_t align;
        int x0, y0;
    } cases[] = {{0, 100, 20}, {1, 79, 20}, {2, 90, 20}, {4, 100, 9}, {8, 100, 9}, {1 | 4, 79, 9}};
    std::string abc = "abc";
    for (const Case& c : cases) {
        pushBitmap(130, 40, 0xFFFFFF);
        // Red ink on a black ground over white: every pixel of each 7 x 11 cell changes.
        text("bitmapText", 0, 100, 20, valInt(c.align), &abc, -1, valInt(0xFF0000), valInt(0));
        YrlBitmap* b = _bitmapGet(pop());
        std::vector<int> box{-1, -1, -1, -1};
        int changed = 0;
        for (int y = 0; y < b->height; y++)
            for (int x = 0; x < b->width; x++) {
                const uint8_t* p = b->pixels + y * b->pitch + 4 * x;
                if (p[0] == 255 && p[1] == 255 && p[2] == 255) continue;
                changed++;
                if (box[0] < 0) box = {x, y, x, y};
                box[0] = std::min(box[0], x), box[1] = std::min(box[1], y);
                box[2] = std::max(box[2], x), box[3] = std::max(box[3], y);
            }
        EXPECT_EQ(box, (std::vector<int>{c.x0, c.y0, c.x0 + 20, c.y0 + 10})) << c.align;
        EXPECT_EQ(changed, 21 * 11) << c.align;
    }
}

TEST_F(FontNatives, ThinGlyphEdgeBlendsItsCoverage)
{
    // Find a pixel of coverage 140 in a 2-column glyph of the built-in data.
    const uint8_t* d = font_form();
    const uint8_t* strip = d + 4 * 224 + 20;
    // Searches the five 2-column glyphs for the first pixel of coverage 140 and records its code,
    // column and row.
    int code = 0, gx = -1, gy = -1;
    for (int c : {129, 141, 143, 144, 157})
        for (int r = 0; r < 11 && gx < 0; r++)
            for (int x = 0; x < 2 && gx < 0; x++) {
                int s = rd32(d + 8 + 4 * (c - 32));
                if (strip[r * 1540 + s + x] == 140) code = c, gx = x, gy = r;
            }
    ASSERT_GE(gx, 0);
    pushBitmap(4, 12, 0x336699);
    std::string s(1, (char)code);
    text("bitmapText", 0, 0, 0, valInt(0), &s, -1, valInt(0xFFFFFF), valInt(0));
    YrlBitmap* b = _bitmapGet(pop());
    const uint8_t* p = b->pixels + gy * b->pitch + 4 * gx;
    // White ink over a black ground at coverage 140 gives 255 × 140 / 255 + 0 = 140 in every
    // channel, whatever the bitmap held before.
    EXPECT_EQ(p[0], 140);
    EXPECT_EQ(p[1], 140);
    EXPECT_EQ(p[2], 140);
    // Outside the 2-column cell nothing moved.
    EXPECT_EQ(b->pixels[2 * 4 + 0], 0x99);
}

TEST_F(FontNatives, FontFromDataAndDestroy)
{
    Value font = pushFont(fontOf({{"###", "###"}}));   // one glyph, 3 x 2
    ASSERT_NE(font, NIL);
    ASSERT_NE(_fontGet(font), nullptr);
    stackPush(thread, font);
    // The codes of "abcd" all fall outside the single glyph, which is 3 wide, so the width is 4 ×
    // 3 = 12.
    EXPECT_EQ(callInt("fontW"), 3);   // "A" is outside: glyph 32
    stackPush(thread, font);
    EXPECT_EQ(callInt("fontH"), 2);
    stackPush(thread, font);
    pushBytes("abcd");
    EXPECT_EQ(callInt("fontStringW"), 12);

    // Draw with the loaded font, then destroy it: the same value is the built-in font.
    pushBitmap(10, 12, 0);   // depth 0 bitmap, depth 1 font
    std::string a = "A";
    text("bitmapText", 0, 0, 0, valInt(0), &a, 1, valInt(0xFFFFFF), NIL);
    // Pixel 2 on row 0 lies inside the full 3-wide glyph, so its blue byte carries the white ink.
    EXPECT_EQ(_bitmapGet(stackGet(thread, 0))->pixels[4 * 2], 255);

    // The font sits at depth 1, under the bitmap.
    stackPush(thread, stackGet(thread, 1));
    EXPECT_EQ(call("fontDestroy"), font);
    pop();
    // The first destroy logs "Forget font " and clears the handle. The value itself survives and
    // from then on measures as the built-in font.
    EXPECT_NE(takeLog().find("Forget font "), std::string::npos);
    EXPECT_EQ(_fontGet(font), nullptr);
    stackPush(thread, font);
    EXPECT_EQ(call("fontDestroy"), font);   // twice: nothing
    pop();
    EXPECT_EQ(takeLog().find("Forget font "), std::string::npos);
    stackPush(thread, font);
    EXPECT_EQ(callInt("fontW"), 7);

    // The destroyed font draws exactly what nil draws.
    Value destroyed = pushBitmap(10, 12, 0);
    text("bitmapText", 0, 0, 0, valInt(0), &a, 2, valInt(0xFFFFFF), valInt(0x0000FF));
    Value builtin = pushBitmap(10, 12, 0);
    text("bitmapText", 0, 0, 0, valInt(0), &a, -1, valInt(0xFFFFFF), valInt(0x0000FF));
    YrlBitmap* x = _bitmapGet(destroyed);
    YrlBitmap* y = _bitmapGet(builtin);
    EXPECT_EQ(memcmp(x->pixels, y->pixels, 10 * 12 * 4), 0);
    EXPECT_EQ(x->pixels[4 * 6], 0xFF);   // the 7-wide cell's ground reaches x = 6 only
    EXPECT_EQ(x->pixels[4 * 7], 0);

    pushNil();
    // Destroying nil returns nil.
    EXPECT_EQ(call("fontDestroy"), NIL);
    pop();
}

TEST_F(FontNatives, FontFromDataRefusals)
{
    // A cut strip, a wrong magic and the magic alone all give nil, as does nil data. fontCreate
    // with a name returns nil too, and none of these calls logs a forgotten font.
    std::string good = fontOf(kSmall);
    for (const std::string& bad : {good.substr(0, good.size() - 1), std::string("FNT1") + good.substr(4),
                                   std::string("FNT0")}) {
        pushBytes(bad);
        EXPECT_EQ(call("fontFromData"), NIL);
        pop();
    }
    pushNil();
    EXPECT_EQ(call("fontFromData"), NIL);
    pop();
    pushString("Courier");
    pushInt(12);
    pushInt(1 | 2);
    EXPECT_EQ(call("fontCreate"), NIL);
    pop();
    EXPECT_EQ(takeLog().find("Forget font"), std::string::npos);
}

TEST_F(FontNatives, CollectedFontIsForgotten)
{
    // The font is popped at once, so nothing on the stack keeps it; after the full collections the
    // log shows it forgotten.
    pushFont(fontOf(kSmall));
    pop();
    memoryFullGC(context);
    memoryFullGC(context);
    EXPECT_NE(takeLog().find("Forget font "), std::string::npos);
}

TEST_F(FontNatives, NilBitmapOrTextDrawsNothing)
{
    Value b = pushBitmap(8, 8, 0x123456);
    std::string s = "ab";
    // With nil text, bitmapText8 and bitmapText16 leave every pixel's blue byte at 0x56.
    text("bitmapText8", 0, 0, 0, valInt(0), nullptr, -1, valInt(0xFFFFFF), valInt(0));
    text("bitmapText16", 0, 0, 0, valInt(0), nullptr, -1, valInt(0xFFFFFF), valInt(0));
    YrlBitmap* r = _bitmapGet(b);
    for (int i = 0; i < 64; i++) EXPECT_EQ(r->pixels[4 * i], 0x56);
    pushNil();
    // Depth 0 now holds nil, so text passes a nil bitmap and expects nil back.
    text("bitmapText", 0, 0, 0, valInt(0), &s, -1, valInt(0xFFFFFF), valInt(0));
    pop();
    // A destroyed bitmap: nothing either.
    stackPush(thread, b);
    call("bitmapDestroy");
    pop();
    // The destroyed bitmap is still returned as the result and nothing is drawn.
    text("bitmapText", 0, 0, 0, valInt(0), &s, -1, valInt(0xFFFFFF), valInt(0));
}

TEST_F(FontNatives, NilArgumentsReadAsZero)
{
    // Nil x, y, align and colour count as 0; nil background is transparent.
    pushBitmap(10, 12, 0x00FF00);
    std::string s = " ";
    Value bitmap = stackGet(thread, 0);
    stackPush(thread, bitmap);
    pushNil();
    pushNil();
    pushNil();
    pushBytes(s);
    pushNil();
    pushNil();
    pushNil();
    EXPECT_EQ(call("bitmapText"), bitmap);
    pop();
    YrlBitmap* b = _bitmapGet(bitmap);
    // The space glyph is blank and the nil ground is transparent, so the green byte stays 0xFF
    // everywhere.
    for (int i = 0; i < 10 * 12; i++) EXPECT_EQ(b->pixels[4 * i + 1], 0xFF) << i;   // blank glyph, no ground
    std::string t = "|";
    // Nil colour is black, so the "|" glyph turns some green bytes to 0.
    text("bitmapText", 0, 0, 0, NIL, &t, -1, NIL, NIL);
    int black = 0;
    for (int i = 0; i < 10 * 12; i++) black += b->pixels[4 * i + 1] == 0;
    EXPECT_GT(black, 0);
}

TEST(FontSystem, SharedByMachinesUntilTheLastRelease)
{
    // initsystemfont and releasesystemfont count users. The second init shares the same font, the
    // first release keeps it, the second release clears systemFont, and a further release leaves
    // it null.
    ASSERT_EQ(initsystemfont(), 0);
    YrlFont* first = systemFont;
    ASSERT_EQ(initsystemfont(), 0);
    EXPECT_EQ(systemFont, first);
    releasesystemfont();
    EXPECT_EQ(systemFont, first);
    releasesystemfont();
    EXPECT_EQ(systemFont, nullptr);
    releasesystemfont();
    EXPECT_EQ(systemFont, nullptr);
}

}  // namespace
