// Bitmap clipping rules (tables of rectangles worked out by hand from the
// rules), the record's life, and blits whose pixels must stay inside.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "graphics/bitmap.h"

namespace {

// Owns one bitmap for the scope of a test and deletes it on exit. b is null when creation is
// refused, and the destructor still passes it to yrlbitmapDelete, which accepts null (see the last
// call in SizesAndErase). Instances are only built in place and never copied, because each copy
// would delete the same bitmap.
struct Owned {
    YrlBitmap* b;
    explicit Owned(int w, int h) : b(yrlbitmapCreate(nullptr, w, h)) {}
    ~Owned() { yrlbitmapDelete(b); }
};

// One clipping case. dw, dh give the destination size and sw, sh the source size. status is the
// expected return. out is read only when status is 0, so the refused rows leave it empty.
struct ClipCase {
    int dw, dh, sw, sh;
    int in[6];     // x y sx sy w h
    int status;
    int out[6];
};

TEST(BitmapClip, Plain)
{
    // Worked rows. For {5, 0, 8, 0, 10, 10}, w drops to 10 - 5 = 5 at the destination and then to
    // 10 - 8 = 2 at the source. For {1, 3, 0, 0} on a 10 x 6 destination and a 4 x 10 source, w =
    // min(10, 9, 4) = 4 and h = min(10, 6 - 3, 10) = 3. For {-2, 0, -5, 0}, shifting by 2 gives sx
    // -3 and w 8, then shifting by 3 gives x 3, sx 0 and w 5.
    const ClipCase cases[] = {
        // Negative destination: 7 x 8 top-left pixels from source (3, 2).
        {10, 10, 10, 10, {-3, -2, 0, 0, 10, 10}, 0, {0, 0, 3, 2, 7, 8}},
        // Negative source: destination moves right, w shrinks.
        {10, 10, 10, 10, {0, 0, -2, 0, 10, 10}, 0, {2, 0, 0, 0, 8, 10}},
        {10, 10, 10, 10, {-3, 0, -2, 0, 10, 10}, 0, {0, 0, 1, 0, 7, 10}},
        {10, 10, 10, 10, {-2, 0, -5, 0, 10, 10}, 0, {3, 0, 0, 0, 5, 10}},
        // Limited by the destination, then the source.
        {10, 10, 10, 10, {5, 0, 8, 0, 10, 10}, 0, {5, 0, 8, 0, 2, 10}},
        {10, 6, 4, 10, {1, 3, 0, 0, 10, 10}, 0, {1, 3, 0, 0, 4, 3}},
        // Nothing left.
        {10, 10, 10, 10, {0, 0, 0, 0, 0, 5}, -1, {}},
        {10, 10, 10, 10, {0, 0, 0, 0, 5, -1}, -1, {}},
        {10, 10, 10, 10, {10, 0, 0, 0, 5, 5}, -1, {}},
        {10, 10, 10, 10, {0, 10, 0, 0, 5, 5}, -1, {}},
        {10, 10, 10, 10, {0, 0, 10, 0, 5, 5}, -1, {}},
        {10, 10, 10, 10, {0, 0, 0, 10, 5, 5}, -1, {}},
        {10, 10, 10, 10, {-10, 0, 0, 0, 10, 5}, -1, {}},
        {10, 10, 10, 10, {0, 0, -5, 0, 5, 5}, -1, {}},
        {0, 0, 10, 10, {0, 0, 0, 0, 5, 5}, -1, {}},
        {10, 10, 0, 0, {0, 0, 0, 0, 5, 5}, -1, {}},
        // Sums that would overflow 32 bits.
        {10, 10, 10, 10, {-1073741824, 0, 1073741823, 0, 1073741823, 5}, -1, {}},
        {10, 10, 10, 10, {5, 0, -1073741824, 0, 1073741823, 5}, -1, {}},
    };
    // Each case gets fresh bitmaps of its own sizes. The arguments are copied into v because the
    // clip rewrites them through pointers, while c.in stays intact for the trace.
    for (const ClipCase& c : cases) {
        Owned d(c.dw, c.dh), s(c.sw, c.sh);
        int v[6];
        memcpy(v, c.in, sizeof v);
        // Returns 0 and updates all six values when some rectangle remains. Returns -1 when
        // nothing is left.
        int status = yrlbitmapClip(d.b, &v[0], &v[1], s.b, &v[2], &v[3], &v[4], &v[5]);
        // The trace labels any failure below with the case's original arguments.
        SCOPED_TRACE(testing::Message() << c.in[0] << " " << c.in[1] << " " << c.in[2] << " " << c.in[3]
                                        << " " << c.in[4] << " " << c.in[5]);
        // A wrong status stops the whole test, so no later case runs after the first mismatch.
        ASSERT_EQ(status, c.status);
        if (status == 0) {
            for (int i = 0; i < 6; i++) EXPECT_EQ(v[i], c.out[i]) << i;
        }
    }
}

// The destination and the source are fixed at 10 x 10, and only the mask size varies. The mask
// point (mx, my) is clipped like the source point. For mx -1 on a 4 x 4 mask, x, sx and mx all
// move by 1, then w and h shrink to the mask's 4. For sx -3 and my -4, x and mx move by 3 and y
// and sy move by 4, leaving w 7 and h 6.
TEST(BitmapClip, DoubleSource)
{
    struct Case {
        int mw, mh;
        int in[8];   // x y sx sy mx my w h
        int status;
        int out[8];
    } cases[] = {
        {4, 4, {0, 0, 0, 0, -1, 0, 10, 10}, 0, {1, 0, 1, 0, 0, 0, 4, 4}},
        {10, 10, {-2, 0, 0, 0, 3, 0, 10, 10}, 0, {0, 0, 2, 0, 5, 0, 5, 10}},
        {10, 10, {0, 0, -3, 0, 0, -4, 10, 10}, 0, {3, 4, 0, 4, 3, 0, 7, 6}},
        {10, 10, {0, 0, 0, 0, 10, 0, 5, 5}, -1, {}},
        {10, 10, {0, 0, 0, 0, -10, 0, 10, 5}, -1, {}},
        {0, 10, {0, 0, 0, 0, 0, 0, 5, 5}, -1, {}},
    };
    for (const Case& c : cases) {
        // All three bitmaps are rebuilt for each case, so no case sees pixels from another.
        Owned d(10, 10), s(10, 10), m(c.mw, c.mh);
        int v[8];
        memcpy(v, c.in, sizeof v);
        int status = yrlbitmapClipdoublesrc(d.b, &v[0], &v[1], s.b, &v[2], &v[3], m.b, &v[4], &v[5], &v[6],
                                            &v[7]);
        ASSERT_EQ(status, c.status) << c.in[4] << " " << c.in[5];
        if (status == 0) {
            for (int i = 0; i < 8; i++) EXPECT_EQ(v[i], c.out[i]) << i;
        }
    }
}

// Clipping one rectangle trims the other in proportion, truncating. For {-3, 0, 7, 4, 0, 0, 4, 4},
// w becomes 7 - 3 = 4, sx = 3 * 4 / 7 = 1 and sw = 4 * 4 / 7 = 2. For a width of 1000000, the
// clipped 10 gives sw = 10 * 4 / 1000000 = 0, so the call returns -1.
TEST(BitmapClip, Stretch)
{
    struct Case {
        int in[8];   // x y w h sx sy sw sh
        int status;
        int out[8];
    } cases[] = {
        {{0, 0, 8, 8, 0, 0, 4, 4}, 0, {0, 0, 8, 8, 0, 0, 4, 4}},
        // Clipped at the right edge: the source shrinks in proportion.
        {{6, 0, 8, 8, 0, 0, 4, 4}, 0, {6, 0, 4, 8, 0, 0, 2, 4}},
        {{-4, 0, 8, 8, 0, 0, 4, 4}, 0, {0, 0, 4, 8, 2, 0, 2, 4}},
        {{0, 0, 8, 8, -2, 0, 4, 4}, 0, {4, 0, 4, 8, 0, 0, 2, 4}},
        {{0, 0, 8, 8, 0, 2, 4, 4}, 0, {0, 0, 8, 4, 0, 2, 4, 2}},
        // Divisions truncate toward zero.
        {{7, 0, 5, 4, 0, 0, 3, 4}, 0, {7, 0, 3, 4, 0, 0, 1, 4}},
        {{-3, 0, 7, 4, 0, 0, 4, 4}, 0, {0, 0, 4, 4, 1, 0, 2, 4}},
        {{0, 0, 0, 4, 0, 0, 4, 4}, -1, {}},
        {{0, 0, 4, 4, 0, 0, 0, 4}, -1, {}},
        {{0, 0, 4, 4, 4, 0, 4, 4}, -1, {}},
        {{10, 0, 4, 4, 0, 0, 4, 4}, -1, {}},
        {{-8, 0, 8, 4, 0, 0, 4, 4}, -1, {}},
        {{0, 0, 8, 4, -4, 0, 4, 4}, -1, {}},
        // The source width shrinks to nothing in proportion.
        {{0, 0, 1000000, 4, 0, 0, 4, 4}, -1, {}},
    };
    for (const Case& c : cases) {
        // Every case uses a 10 x 10 destination and a 4 x 4 source.
        Owned d(10, 10), s(4, 4);
        int v[8];
        memcpy(v, c.in, sizeof v);
        int status = yrlbitmapClipstretch(d.b, &v[0], &v[1], &v[2], &v[3], s.b, &v[4], &v[5], &v[6], &v[7]);
        SCOPED_TRACE(testing::Message() << c.in[0] << " " << c.in[2] << " " << c.in[4] << " " << c.in[6]);
        ASSERT_EQ(status, c.status);
        if (status == 0) {
            for (int i = 0; i < 8; i++) EXPECT_EQ(v[i], c.out[i]) << i;
        }
    }
}

// Random rectangles over bitmaps framed by guard bytes: every operation stays
// inside its bitmaps (ASan sees the rest).
TEST(BitmapBlit, RandomRectanglesStayInside)
{
    initcolortab();
    uint32_t seed = 7;
    // A linear congruential step with a fixed seed, so every run replays the same 3000 cases. The
    // low 8 bits are dropped before the modulo.
    auto next = [&seed](int range) {
        seed = seed * 1103515245u + 12345u;
        return (int)((seed >> 8) % (uint32_t)range);
    };
    for (int n = 0; n < 3000; n++) {
        // Each side is 0 to 6 pixels, zero included, so empty bitmaps take part too.
        Owned d(next(7), next(7)), s(next(7), next(7)), m(next(7), next(7));
        ASSERT_TRUE(d.b && s.b && m.b);
        int a[10];
        // Each value lies in -12..12, well past bitmaps of at most 6 pixels, so most rectangles
        // are partly or wholly outside.
        for (int& v : a) v = next(25) - 12;
        // The six operations take turns. a[4] and a[5] serve as the blit size or the stretch
        // destination size. a[6] and a[7] serve as the mask point or the stretch source size.
        switch (n % 6) {
        case 0: yrlbitmapBlit(d.b, a[0], a[1], s.b, a[2], a[3], a[4], a[5]); break;
        case 1: yrlbitmapBlitalpha(d.b, a[0], a[1], s.b, a[2], a[3], a[4], a[5]); break;
        case 2: yrlbitmapBlitalphaEx(d.b, a[0], a[1], s.b, a[2], a[3], m.b, a[6], a[7], a[4], a[5]); break;
        case 3: yrlbitmapStretch(d.b, a[0], a[1], a[4], a[5], s.b, a[2], a[3], a[6], a[7]); break;
        case 4: yrlbitmapStretchTransp(d.b, a[0], a[1], a[4], a[5], s.b, a[2], a[3], a[6], a[7], 0); break;
        case 5: yrlbitmapBlitTransp(d.b, a[0], a[1], s.b, a[2], a[3], a[4], a[5], 0x1000000); break;
        }
    }
}

TEST(BitmapRecord, SizesAndErase)
{
    // A negative width or height yields no bitmap.
    EXPECT_EQ(yrlbitmapCreate(nullptr, -1, 3), nullptr);
    EXPECT_EQ(yrlbitmapCreate(nullptr, 3, -1), nullptr);
    // Byte counts beyond 32 bits are refused, not wrapped.
    EXPECT_EQ(yrlbitmapCreate(nullptr, 65536, 65536), nullptr);
    // (1 << 30) pixels of 4 bytes each is 2^32 bytes, one past the 32-bit range.
    EXPECT_EQ(yrlbitmapCreate(nullptr, 1 << 30, 1), nullptr);
    // A 0 x 0 bitmap is still created, and erasing it must write nothing.
    Owned e(0, 0);
    ASSERT_NE(e.b, nullptr);
    EXPECT_EQ(e.b->width, 0);
    yrlbitmapErase(e.b, 0);
    Owned b(3, 2);
    ASSERT_NE(b.b, nullptr);
    // The pitch is 3 pixels of 4 bytes each. The 24 bytes checked next are both rows, zeroed at
    // creation.
    EXPECT_EQ(b.b->pitch, 12);
    for (int i = 0; i < 24; i++) EXPECT_EQ(b.b->pixels[i], 0) << i;
    // The colour is stored low byte first (0x78, 0x56, 0x34). Byte 3 becomes 0xFF rather than the
    // colour's top byte 0x12.
    yrlbitmapErase(b.b, 0x12345678);
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(b.b->pixels[4 * i], 0x78);
        EXPECT_EQ(b.b->pixels[4 * i + 1], 0x56);
        EXPECT_EQ(b.b->pixels[4 * i + 2], 0x34);
        EXPECT_EQ(b.b->pixels[4 * i + 3], 0xFF);
    }
    // Only byte 3 changes, taking the low byte 0xA7 of 0x1A7. The colour bytes stay as they were.
    yrlbitmapErasealpha(b.b, 0x1A7);
    EXPECT_EQ(b.b->pixels[3], 0xA7);
    EXPECT_EQ(b.b->pixels[2], 0x34);
    yrlbitmapDelete(nullptr);
}

TEST(BitmapTables, Formulas)
{
    initcolortab();
    // Tables are indexed as a + 256 * b. Here 200 + 100 saturates to 255, while 20 + 100 gives
    // 120.
    EXPECT_EQ(coloradd[200 + 256 * 100], 255);
    EXPECT_EQ(coloradd[20 + 256 * 100], 120);
    // 128 * 128 / 255 = 64.25, stored as 64. The loop checks that 255 acts as one on either side.
    EXPECT_EQ(colormul[128 + 256 * 128], 64);
    for (int i = 0; i < 256; i++) {
        EXPECT_EQ(colormul[255 + 256 * i], i);
        EXPECT_EQ(colormul[i + 256 * 255], i);
    }
    // The three points match the index minus 256, clamped to 0..255: 0 gives 0, 300 gives 44, and
    // 767 gives 255.
    EXPECT_EQ(colorclip[0], 0);
    EXPECT_EQ(colorclip[300], 44);
    EXPECT_EQ(colorclip[767], 255);
    // Low bytes of negative truncations.
    EXPECT_EQ(yuv_ug[255], (uint8_t)-84);
    EXPECT_EQ(yuv_vg[255], (uint8_t)-106);
    EXPECT_EQ(yuv_rv[0], -179);
    EXPECT_EQ(yuv_bu[255], 225);
    EXPECT_EQ(yuv_ru[255], 0);
}

} // namespace
