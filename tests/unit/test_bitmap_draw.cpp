// Drawing primitives: the worked cases by hand, cases whose pixels come from
// a Python model (test_bitmap_draw_cases.py), alpha bytes left alone, and
// random shapes with extreme coordinates that must stay inside the bitmap.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/bitmap_draw.h"

namespace {

// Fills the bitmap with colour and then sets every alpha byte. The order matters because Erase
// sets alpha to 0xFF (see test_bitmap_blit), so alpha must be written second. The default 0x5A
// lets tests check that drawing leaves alpha alone.
struct Owned {
    YrlBitmap* b;
    explicit Owned(int w, int h, int32_t colour = 0, int alpha = 0x5A) : b(yrlbitmapCreate(nullptr, w, h))
    {
        yrlbitmapErase(b, colour);
        yrlbitmapErasealpha(b, alpha);
    }
    ~Owned() { yrlbitmapDelete(b); }
    // Bytes 2, 1 and 0 become 0xRRGGBB, and the alpha byte is left out. This makes every colour
    // comparison ignore alpha.
    int32_t at(int x, int y) const
    {
        const uint8_t* p = b->pixels + (size_t)y * b->pitch + (size_t)x * 4;
        return p[2] << 16 | p[1] << 8 | p[0];
    }
    // Byte 3 of the pixel.
    int alpha(int x, int y) const { return b->pixels[(size_t)y * b->pitch + (size_t)x * 4 + 3]; }
    // Rows of '#' where the pixel is not the background, '.' elsewhere.
    std::string map(int32_t background = 0) const
    {
        std::string s;
        for (int y = 0; y < b->height; y++) {
            for (int x = 0; x < b->width; x++) s += at(x, y) == background ? '.' : '#';
            s += '\n';
        }
        return s;
    }
    // Six lowercase hex digits per pixel, row by row with no separators: the format of the want
    // strings in the included cases. t holds the six digits and the terminator.
    std::string hex() const
    {
        std::string s;
        char t[8];
        for (int y = 0; y < b->height; y++)
            for (int x = 0; x < b->width; x++) {
                snprintf(t, sizeof t, "%06x", (unsigned)at(x, y));
                s += t;
            }
        return s;
    }
};

// Two colours whose bytes all differ from each other and from the backgrounds used below.
const int32_t INK = 0x3C5A78;
const int32_t INK2 = 0xE1C3A5;

// Builds text in the same format as map(): each line followed by '\n'.
std::string rows(std::initializer_list<const char*> lines)
{
    std::string s;
    for (const char* l : lines) {
        s += l;
        s += '\n';
    }
    return s;
}

// The weight defaults to 1. u and v are texture coordinates, ignored by the flat fill.
YrlVertex vx(int x, int y, float u = 0, float v = 0, float w = 1.0f)
{
    YrlVertex r;
    r.x = x;
    r.y = y;
    r.weight = w;
    r.u = u;
    r.v = v;
    return r;
}

TEST(DrawLine, WorkedCases)
{
    {
        Owned b(10, 10);
        // Running from x -10 to 20, the line is clipped to all ten pixels of row 5. In the map,
        // row 5 starts at 5 * 11, and its last pixel is at 5 * 11 + 9.
        yrlbitmapDrawline(b.b, -10, 5, 20, 5, INK);
        for (int x = 0; x < 10; x++) EXPECT_EQ(b.at(x, 5), INK) << x;
        EXPECT_EQ(b.map().find('#'), (size_t)(5 * 11));
        EXPECT_EQ(b.map().rfind('#'), (size_t)(5 * 11 + 9));
    }
    // Wholly outside on each side.
    const int outside[][4] = {{-10, 0, -1, 9}, {10, 0, 30, 9}, {0, -5, 9, -1}, {0, 10, 9, 20}};
    // Each line lies wholly beyond one edge on one axis, so the bitmap must equal a fresh one.
    for (const auto& o : outside) {
        Owned b(10, 10);
        yrlbitmapDrawline(b.b, o[0], o[1], o[2], o[3], INK);
        EXPECT_EQ(b.map(), Owned(10, 10).map()) << o[0] << " " << o[1];
    }
    {
        Owned b(5, 5);
        // Both endpoints are drawn, giving four pixels down the diagonal.
        yrlbitmapDrawline(b.b, 0, 0, 3, 3, INK);
        EXPECT_EQ(b.map(), rows({"#....", ".#...", "..#..", "...#.", "....."}));
    }
    // x-major: the error starts at 2 and steps a row when it exceeds 4;
    // either direction draws the same pixels.
    const int xmajor[][4] = {{0, 0, 4, 2}, {4, 2, 0, 0}};
    for (const auto& l : xmajor) {
        Owned b(5, 3);
        // Five pixels, one per column, with both endpoints included.
        yrlbitmapDrawline(b.b, l[0], l[1], l[2], l[3], INK);
        EXPECT_EQ(b.map(), rows({"##...", "..##.", "....#"}));
    }
    {
        Owned b(3, 5);
        // The line is y-major and drawn from its bottom end: one pixel per row, rows 0 and 1 at x
        // 0, rows 2 and 3 at x 1, and row 4 at x 2.
        yrlbitmapDrawline(b.b, 2, 4, 0, 0, INK);
        EXPECT_EQ(b.map(), rows({"#..", "#..", ".#.", ".#.", "..#"}));
    }
    {
        Owned b(5, 3);
        // A rising line gives the x-major pattern mirrored top to bottom.
        yrlbitmapDrawline(b.b, 0, 2, 4, 0, INK);
        EXPECT_EQ(b.map(), rows({"....#", "..##.", "##..."}));
    }
    {
        Owned b(4, 4);
        // A line of zero length still plots its single point.
        yrlbitmapDrawline(b.b, 2, 1, 2, 1, INK);
        EXPECT_EQ(b.map(), rows({"....", "..#.", "....", "...."}));
    }
    {
        // A bitmap with no rows maps to "", so only c's comparison can fail. The other two calls
        // only need to return without writing.
        Owned b(0, 0), c(0, 7), d(7, 0);
        yrlbitmapDrawline(b.b, -3, -3, 5, 5, INK);
        yrlbitmapDrawline(c.b, 0, 0, 0, 5, INK);
        yrlbitmapDrawline(d.b, 0, 0, 5, 0, INK);
        EXPECT_EQ(c.map(), Owned(0, 7).map());
    }
}

TEST(DrawBox, WorkedCases)
{
    {
        Owned b(3, 3);
        // Boxes take x, y, w, h. A 1 x 1 box is one pixel, and every following call has a zero or
        // negative size, so none of them draws.
        yrlbitmapDrawbox(b.b, 1, 1, 1, 1, INK);
        EXPECT_EQ(b.map(), rows({"...", ".#.", "..."}));
        yrlbitmapDrawbox(b.b, 0, 0, 3, 0, INK);
        yrlbitmapDrawbox(b.b, 0, 0, 0, 3, INK);
        yrlbitmapDrawbox(b.b, 0, 0, -3, 3, INK);
        yrlbitmapDrawboxf(b.b, 0, 0, 3, 0, INK);
        yrlbitmapDrawboxtrame(b.b, 0, 0, 3, -1, INK, INK, 4);
        yrlbitmapDrawcircle(b.b, 0, 0, 0, 3, INK);
        yrlbitmapDrawcirclef(b.b, 0, 0, 3, 0, INK);
        EXPECT_EQ(b.map(), rows({"...", ".#.", "..."}));
    }
    {
        Owned b(6, 5);
        yrlbitmapDrawbox(b.b, 1, 1, 4, 3, INK);
        EXPECT_EQ(b.map(), rows({"......", ".####.", ".#..#.", ".####.", "......"}));
        // The filled box is clipped to columns 4..5 and rows 3..4. It covers the outline's corner
        // at (4, 3), leaves (4, 2) in INK, and leaves (3, 4) untouched.
        yrlbitmapDrawboxf(b.b, 4, 3, 9, 9, INK2);
        EXPECT_EQ(b.at(5, 4), INK2);
        EXPECT_EQ(b.at(3, 4), 0);
        EXPECT_EQ(b.at(4, 2), INK);
    }
}

TEST(DrawBox, StippleModes)
{
    // Mode 2 on a 4 x 2 box: colour1 where column + row is even.
    Owned b(4, 2);
    // At (0, 0), column + row is even, so it gets INK.
    yrlbitmapDrawboxtrame(b.b, 0, 0, 4, 2, INK, INK2, 2);
    const int32_t want[2][4] = {{INK, INK2, INK, INK2}, {INK2, INK, INK2, INK}};
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 4; x++) EXPECT_EQ(b.at(x, y), want[y][x]) << x << "," << y;

    // Every mode on a 4 x 2 box at (0, 0): 1 = colour1, 2 = colour2.
    struct Case {
        int mode;
        const char* rows;
    } cases[] = {
        {-3, "2222/2222"}, {0, "2222/2222"}, {1, "2222/2121"}, {2, "1212/2121"},
        {3, "1111/2121"},  {4, "1111/1111"}, {9, "1111/1111"},
    };
    // Across these modes, colour1 covers 0, 2, 4, 6 and 8 of the 8 pixels for modes 0 or below, 1,
    // 2, 3, and 4 or above. Mode 1 uses even columns of odd rows. Mode 3 adds every even row.
    for (const Case& c : cases) {
        Owned t(4, 2);
        yrlbitmapDrawboxtrame(t.b, 0, 0, 4, 2, INK, INK2, c.mode);
        std::string got;
        for (int y = 0; y < 2; y++) {
            if (y) got += '/';
            // A '?' marks a pixel that is neither colour.
            for (int x = 0; x < 4; x++) got += t.at(x, y) == INK ? '1' : t.at(x, y) == INK2 ? '2' : '?';
        }
        EXPECT_EQ(got, c.rows) << "mode " << c.mode;
    }
    // Parity follows the bitmap's rows and columns, not the box's.
    Owned o(4, 4);
    // (1, 1) has an even sum and gets INK, although it is the box's first pixel either way.
    yrlbitmapDrawboxtrame(o.b, 1, 1, 2, 2, INK, INK2, 2);
    EXPECT_EQ(o.at(1, 1), INK);
    EXPECT_EQ(o.at(2, 1), INK2);
    EXPECT_EQ(o.at(1, 2), INK2);
    EXPECT_EQ(o.at(2, 2), INK);
}

TEST(DrawRun, Runs)
{
    Owned b(6, 3);
    // The ends are given right to left and both lie past the edges, yet the whole of row 0 is
    // filled.
    yrlbitmapDrawhorizontalline(b.b, 7, -2, 0, INK);
    // Row 1, columns 1 to 4, alternating from INK at column 1. Column 0 stays 0.
    yrlbitmapDrawhorizontaltrame(b.b, 4, 1, 1, INK, INK2);
    // Reversed and mostly below the 3-row bitmap. The check below expects (5, 2) to be drawn.
    yrlbitmapDrawverticalline(b.b, 5, 9, 2, INK);
    // The next five calls all lie one step outside the bitmap (rows 3 and -1, columns 6 and -1,
    // then two plots), so none may write.
    yrlbitmapDrawhorizontalline(b.b, 0, 5, 3, INK);
    yrlbitmapDrawhorizontalline(b.b, 0, 5, -1, INK);
    yrlbitmapDrawverticalline(b.b, 6, 0, 2, INK);
    yrlbitmapDrawverticalline(b.b, -1, 0, 2, INK);
    yrlbitmapDrawplot(b.b, 6, 0, INK);
    yrlbitmapDrawplot(b.b, 0, -1, INK);
    yrlbitmapDrawplot(b.b, 0, 2, INK2);
    for (int x = 0; x < 6; x++) EXPECT_EQ(b.at(x, 0), INK) << x;
    EXPECT_EQ(b.at(0, 1), 0);
    EXPECT_EQ(b.at(1, 1), INK);
    EXPECT_EQ(b.at(2, 1), INK2);
    EXPECT_EQ(b.at(3, 1), INK);
    EXPECT_EQ(b.at(4, 1), INK2);
    EXPECT_EQ(b.at(5, 2), INK);
    EXPECT_EQ(b.at(0, 2), INK2);
    EXPECT_EQ(b.at(1, 2), 0);
}

TEST(DrawEllipse, WorkedCases)
{
    {
        Owned b(3, 3);
        // A 1 x 1 ellipse, filled or outlined, is the single pixel at its corner.
        yrlbitmapDrawcirclef(b.b, 1, 1, 1, 1, INK);
        EXPECT_EQ(b.map(), rows({"...", ".#.", "..."}));
    }
    {
        Owned b(3, 3);
        yrlbitmapDrawcircle(b.b, 1, 1, 1, 1, INK);
        EXPECT_EQ(b.map(), rows({"...", ".#.", "..."}));
    }
    {
        Owned b(10, 10);
        // A 10 x 10 filled ellipse reaches both side edges on its middle rows, 4 and 5, while the
        // corner (0, 0) stays empty.
        yrlbitmapDrawcirclef(b.b, 0, 0, 10, 10, INK);
        int widest = 0;
        for (int y = 0; y < 10; y++) {
            int n = 0;
            for (int x = 0; x < 10; x++) n += b.at(x, y) == INK;
            if (n > widest) widest = n;
        }
        EXPECT_EQ(widest, 10);
        EXPECT_EQ(b.at(0, 4), INK);
        EXPECT_EQ(b.at(9, 5), INK);
        EXPECT_EQ(b.at(0, 0), 0);
    }
}

// The outline has no gaps: it stays in its box, every row of the box has
// pixels, and every run of a row touches the row above (diagonals count).
TEST(DrawEllipse, OutlineIsClosed)
{
    // The widths are odd, from 1 to 23. The heights step by 3 from 1 to 22. The ellipse sits
    // inside a 1-pixel margin, so any pixel drawn outside its box still lands in the bitmap and
    // fails the assert below.
    for (int w = 1; w <= 23; w += 2)
        for (int h = 1; h <= 23; h += 3) {
            Owned b(w + 2, h + 2);
            yrlbitmapDrawcircle(b.b, 1, 1, w, h, INK);
            SCOPED_TRACE(testing::Message() << w << "x" << h << "\n" << b.map());
            for (int y = 0; y < h + 2; y++) {
                bool any = false;
                for (int x = 0; x < w + 2; x++) {
                    if (b.at(x, y) != INK) continue;
                    any = true;
                    ASSERT_TRUE(y >= 1 && y <= h && x >= 1 && x <= w) << x << "," << y;
                    // Row 1 has no row above inside the box, and a pixel whose left neighbour is
                    // INK is in the middle of a run already checked.
                    if (y == 1 || (x > 0 && b.at(x - 1, y) == INK)) continue;
                    // The run starting here.
                    int end = x;
                    while (end + 1 < w + 2 && b.at(end + 1, y) == INK) end++;
                    bool touches = false;
                    // The run may touch the row above at any column from one left of its start to
                    // one right of its end, so a diagonal step counts as touching.
                    for (int k = x - 1; k <= end + 1; k++)
                        if (k >= 0 && k < w + 2 && b.at(k, y - 1) == INK) touches = true;
                    EXPECT_TRUE(touches) << "run " << x << ".." << end << " on row " << y;
                }
                // Rows 1 to h must each hold a pixel, and the margin rows must stay empty.
                EXPECT_EQ(any, y >= 1 && y <= h) << y;
            }
        }
}

TEST(DrawPoly, FlatWorkedCases)
{
    YrlVertex square[] = {vx(0, 0), vx(9, 0), vx(9, 9), vx(0, 9)};
    YrlVertex reverse[] = {vx(0, 0), vx(0, 9), vx(9, 9), vx(9, 0)};
    Owned a(12, 12), b(12, 12);
    // Corners 0 and 9 are both inclusive, so the fill equals a 10 x 10 box. The flat fill draws
    // the same in either winding.
    yrlbitmapDrawflatpoly(a.b, square, 4, INK);
    yrlbitmapDrawflatpoly(b.b, reverse, 4, INK);
    Owned full(12, 12);
    yrlbitmapDrawboxf(full.b, 0, 0, 10, 10, INK);
    EXPECT_EQ(a.map(), full.map());
    EXPECT_EQ(b.map(), full.map());
    Owned c(12, 12);
    // Fewer than three vertices, or a null vertex array, draws nothing.
    yrlbitmapDrawflatpoly(c.b, square, 2, INK);
    yrlbitmapDrawflatpoly(c.b, nullptr, 3, INK);
    EXPECT_EQ(c.map(), Owned(12, 12).map());
}

TEST(DrawPoly, TexturedWorkedCases)
{
    // A texture whose pixel (x, y) is 0x40xxyy.
    Owned t(10, 10);
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 10; x++) yrlbitmapDrawplot(t.b, x, y, 0x400000 | x << 8 | y);
    YrlVertex square[] = {vx(0, 0, 0, 0), vx(0, 9, 0, 9), vx(9, 9, 9, 9), vx(9, 0, 9, 0)};
    Owned d(20, 20, 0x111111);
    // With u, v equal to x, y, each covered pixel copies its own texel. The expected area is
    // columns 0..8 by rows 0..9, and alpha stays 0x5A throughout.
    yrlbitmapDrawpoly(d.b, square, 4, t.b);
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < 20; x++) {
            int32_t want = x <= 8 && y <= 9 ? (0x400000 | x << 8 | y) : 0x111111;
            ASSERT_EQ(d.at(x, y), want) << x << "," << y;
            ASSERT_EQ(d.alpha(x, y), 0x5A);
        }
    YrlVertex reverse[] = {vx(0, 0, 0, 0), vx(9, 0, 9, 0), vx(9, 9, 9, 9), vx(0, 9, 0, 9)};
    Owned e(20, 20, 0x111111);
    // This textured square has the opposite winding and leaves every pixel at the background.
    yrlbitmapDrawpoly(e.b, reverse, 4, t.b);
    EXPECT_EQ(e.map(0x111111), Owned(20, 20).map());

    // Wrapped: texture column 40 of a 32-pixel-wide texture is column 8.
    Owned wide(32, 2);
    for (int x = 0; x < 32; x++) {
        yrlbitmapDrawplot(wide.b, x, 0, 0x100 * x + 1);
        yrlbitmapDrawplot(wide.b, x, 1, 0x100 * x + 2);
    }
    YrlVertex wrap[] = {vx(0, 0, 40, 0), vx(0, 1, 40, 1), vx(3, 1, 43, 1), vx(3, 0, 43, 0)};
    Owned f(4, 2);
    // u from 40 to 43 reads columns 8, 9 and 10, whose row-0 values are 0x801, 0x901 and 0xA01.
    yrlbitmapDrawpolybigger(f.b, wrap, 4, wide.b);
    EXPECT_EQ(f.at(0, 0), 0x801);
    EXPECT_EQ(f.at(1, 0), 0x901);
    EXPECT_EQ(f.at(2, 0), 0xA01);
    YrlVertex negative[] = {vx(0, 0, -3, 0), vx(0, 1, -3, 1), vx(3, 1, 0, 1), vx(3, 0, 0, 0)};
    // Negative u wraps as well: -3 reads column 29 (0x1D01), and -1 reads column 31 (0x1F01).
    yrlbitmapDrawpolybigger(f.b, negative, 4, wide.b);
    EXPECT_EQ(f.at(0, 0), 0x1D01);
    EXPECT_EQ(f.at(2, 0), 0x1F01);

    // Keyed: the destination stays where the texture holds the key, also
    // for a key with bits above 23 (which then never matches).
    Owned k(10, 10, 0x222222);
    // The key 0x400305 is texel (3, 5), so that pixel keeps 0x222222 while its neighbour (4, 5) is
    // copied.
    yrlbitmapDrawpolycolorkey(k.b, square, 4, t.b, 0x400305);
    EXPECT_EQ(k.at(3, 5), 0x222222);
    EXPECT_EQ(k.at(4, 5), 0x400405);
    yrlbitmapDrawpolycolorkey(k.b, square, 4, t.b, 0x1400305);
    EXPECT_EQ(k.at(3, 5), 0x400305);
    Owned kb(4, 2, 0x333333);
    // The key 0x901 is wrapped column 9, which lands at x 1, so that pixel keeps the background.
    yrlbitmapDrawpolybiggercolorkey(kb.b, wrap, 4, wide.b, 0x901);
    EXPECT_EQ(kb.at(0, 0), 0x801);
    EXPECT_EQ(kb.at(1, 0), 0x333333);
    EXPECT_EQ(kb.at(2, 0), 0xA01);

    // A texture of no pixels draws nothing.
    Owned empty(0, 5), g(10, 10, 0x222222);
    // A texture with zero width, or no texture at all, leaves the destination unchanged for each
    // textured call.
    yrlbitmapDrawpoly(g.b, square, 4, empty.b);
    yrlbitmapDrawpolybigger(g.b, square, 4, empty.b);
    yrlbitmapDrawpolycolorkey(g.b, square, 4, empty.b, 0);
    yrlbitmapDrawpolybiggercolorkey(g.b, square, 4, empty.b, 0);
    yrlbitmapDrawpoly(g.b, square, 4, nullptr);
    EXPECT_EQ(g.map(0x222222), Owned(10, 10).map());
}

// A span that runs past the right edge covers the last column as a wider
// bitmap would.
TEST(DrawPoly, TexturedSpanReachesTheLastColumn)
{
    Owned t(30, 1);
    // Texel x holds x + 1, so a pixel's value tells which column it came from.
    for (int x = 0; x < 30; x++) yrlbitmapDrawplot(t.b, x, 0, x + 1);
    YrlVertex v[] = {vx(0, 0, 0, 0), vx(0, 2, 0, 0), vx(30, 2, 30, 0), vx(30, 0, 30, 0)};
    Owned narrow(20, 3), wide(40, 3);
    yrlbitmapDrawpoly(narrow.b, v, 4, t.b);
    yrlbitmapDrawpoly(wide.b, v, 4, t.b);
    // The 20 columns the narrow bitmap keeps must match the wide one exactly, and column 19 reads
    // texel 19, whose value is 20.
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 20; x++) EXPECT_EQ(narrow.at(x, y), wide.at(x, y)) << x << "," << y;
    EXPECT_EQ(narrow.at(19, 1), 20);
}

// One model case. op chooses the call in the switch below. args, n and verts feed that call, tw
// and th size the texture, key is the colour key, and want is the whole bitmap as hex() prints it.
struct DrawCase {
    const char* name;
    int op;
    int w, h;
    int args[8];
    int n;
    YrlVertex verts[8];
    int tw, th;
    int32_t key;
    const char* want;
};

#include "test_bitmap_draw_cases.inc"

TEST(DrawModel, Cases)
{
    for (const DrawCase& c : drawCases) {
        SCOPED_TRACE(c.name);
        Owned b(c.w, c.h);
        Owned t(c.tw, c.th);
        for (int y = 0; y < c.th; y++)
            for (int x = 0; x < c.tw; x++) yrlbitmapDrawplot(t.b, x, y, x << 16 | y << 8 | 0x40);
        const int* a = c.args;
        switch (c.op) {
        case 0: yrlbitmapDrawline(b.b, a[0], a[1], a[2], a[3], INK); break;
        case 1: yrlbitmapDrawbox(b.b, a[0], a[1], a[2], a[3], INK); break;
        case 2: yrlbitmapDrawboxf(b.b, a[0], a[1], a[2], a[3], INK); break;
        case 3: yrlbitmapDrawboxtrame(b.b, a[0], a[1], a[2], a[3], INK, INK2, a[4]); break;
        case 4: yrlbitmapDrawcircle(b.b, a[0], a[1], a[2], a[3], INK); break;
        case 5: yrlbitmapDrawcirclef(b.b, a[0], a[1], a[2], a[3], INK); break;
        case 6: yrlbitmapDrawflatpoly(b.b, c.verts, c.n, INK); break;
        case 7: yrlbitmapDrawpoly(b.b, c.verts, c.n, t.b); break;
        case 8: yrlbitmapDrawpolybigger(b.b, c.verts, c.n, t.b); break;
        case 9: yrlbitmapDrawpolycolorkey(b.b, c.verts, c.n, t.b, c.key); break;
        case 10: yrlbitmapDrawpolybiggercolorkey(b.b, c.verts, c.n, t.b, c.key); break;
        case 11: yrlbitmapDrawplot(b.b, a[0], a[1], INK); break;
        case 12: yrlbitmapDrawhorizontalline(b.b, a[0], a[1], a[2], INK); break;
        case 13: yrlbitmapDrawverticalline(b.b, a[0], a[1], a[2], INK); break;
        case 14: yrlbitmapDrawhorizontaltrame(b.b, a[0], a[1], a[2], INK, INK2); break;
        // An unknown op fails and ends the test.
        default: FAIL();
        }
        EXPECT_EQ(b.hex(), c.want);
    }
}

// Random shapes, many far outside, on small bitmaps: nothing is written
// outside (ASan watches the pixel blocks), alpha bytes never change, and
// huge sizes finish at once because only the bitmap's rows are visited.
TEST(DrawStress, ExtremeCoordinatesStayInside)
{
    uint32_t seed = 11;
    // The same generator as the blit test, with its own seed, returning 24 bits.
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    // Values at and near the 32-bit limits, for the arithmetic on coordinates and sizes.
    const int32_t big[] = {0, 1, -1, 5, -7, 1000, -1000, 1 << 20, -(1 << 20), (1 << 30) - 1, -(1 << 30),
                           INT32_MAX, INT32_MIN, INT32_MAX / 2, INT32_MIN / 2};
    const int nbig = sizeof big / sizeof big[0];
    auto coord = [&](int n) -> int32_t {
        // One coordinate in three is an extreme. The rest fall in -5..n + 4, around the bitmap
        // side n.
        if (next() % 3 == 0) return big[next() % nbig];
        return (int32_t)(next() % (uint32_t)(n + 10)) - 5;
    };
    Owned tex(5, 3);
    // Fifteen texels of distinct greys, from 0 to 0xE0E0E. The key 0x10101 used below matches
    // texel 1.
    for (int i = 0; i < 15; i++) yrlbitmapDrawplot(tex.b, i % 5, i / 5, 0x10101 * i);
    for (int i = 0; i < 6000; i++) {
        int w = (int)(next() % 9), h = (int)(next() % 9);
        Owned b(w, h, 0x123456, 0x77);
        int op = (int)(next() % 12);
        int32_t a[6];
        // Even slots take widths and odd slots take heights, so a[4], used as the stipple mode,
        // also gets extreme values.
        for (int k = 0; k < 6; k++) a[k] = coord(k % 2 ? h : w);
        switch (op) {
        case 0: yrlbitmapDrawline(b.b, a[0], a[1], a[2], a[3], INK); break;
        case 1: yrlbitmapDrawbox(b.b, a[0], a[1], a[2], a[3], INK); break;
        case 2: yrlbitmapDrawboxf(b.b, a[0], a[1], a[2], a[3], INK); break;
        case 3: yrlbitmapDrawboxtrame(b.b, a[0], a[1], a[2], a[3], INK, INK2, a[4]); break;
        case 4: yrlbitmapDrawcircle(b.b, a[0], a[1], a[2], a[3], INK); break;
        case 5: yrlbitmapDrawcirclef(b.b, a[0], a[1], a[2], a[3], INK); break;
        case 6: yrlbitmapDrawplot(b.b, a[0], a[1], INK); break;
        // The two x-like values a[0] and a[2] come first, then a y value.
        case 7: yrlbitmapDrawhorizontaltrame(b.b, a[0], a[2], a[1], INK, INK2); break;
        default: {
            YrlVertex v[6];
            // Three to six vertices, which fits v.
            int n = 3 + (int)(next() % 4);
            for (int k = 0; k < n; k++) {
                v[k] = vx(coord(w), coord(h), (float)coord(5), (float)coord(3));
                if (op == 11) v[k].weight = (float)(next() % 3);   // 0 included
            }
            if (op == 8) yrlbitmapDrawflatpoly(b.b, v, n, INK);
            else if (op == 9) yrlbitmapDrawpoly(b.b, v, n, tex.b);
            else if (op == 10) yrlbitmapDrawpolybiggercolorkey(b.b, v, n, tex.b, 0x10101);
            else yrlbitmapDrawpolybigger(b.b, v, n, tex.b);
        }
        }
        // Every alpha byte must still be 0x77, and a failure reports the iteration.
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) ASSERT_EQ(b.alpha(x, y), 0x77) << i;
    }
}

}  // namespace
