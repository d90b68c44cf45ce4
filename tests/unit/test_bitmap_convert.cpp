// Pixel import and export and the planar YUV forms, which no native reaches.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/bitmap.h"

namespace {

struct Owned {
    YrlBitmap* b;
    explicit Owned(int w, int h) : b(yrlbitmapCreate(nullptr, w, h)) {}
    ~Owned() { yrlbitmapDelete(b); }
    uint8_t* at(int x, int y) { return b->pixels + y * b->pitch + 4 * x; }
};

TEST(BitmapImport, PackedBuffers)
{
    Owned b(2, 2);
    std::vector<uint8_t> b32(16), b24(12);
    for (int i = 0; i < 16; i++) b32[i] = (uint8_t)(i + 1);
    for (int i = 0; i < 12; i++) b24[i] = (uint8_t)(100 + i);

    yrlbitmapImport32(b.b, b32.data());
    for (int i = 0; i < 16; i++) EXPECT_EQ(b.b->pixels[i], i + 1);

    // Three bytes a pixel: alpha stays.
    yrlbitmapImport24(b.b, b24.data());
    EXPECT_EQ(b.at(1, 1)[0], 109);
    EXPECT_EQ(b.at(1, 1)[2], 111);
    EXPECT_EQ(b.at(1, 1)[3], 16);

    // Bottom-up: the first buffer row lands in the last row; alpha stays.
    yrlbitmapImport32upsidedown(b.b, b32.data());
    EXPECT_EQ(b.at(0, 1)[0], 1);
    EXPECT_EQ(b.at(1, 1)[2], 7);
    EXPECT_EQ(b.at(1, 1)[3], 16);
    EXPECT_EQ(b.at(0, 0)[0], 9);
    EXPECT_EQ(b.at(0, 0)[3], 4);

    yrlbitmapImport24upsidedown(b.b, b24.data());
    EXPECT_EQ(b.at(0, 1)[0], 100);
    EXPECT_EQ(b.at(1, 0)[2], 111);
    EXPECT_EQ(b.at(1, 0)[3], 8);
}

TEST(BitmapImport, LanguageColours)
{
    Owned b(2, 1);
    yrlbitmapErasealpha(b.b, 0x33);
    Value three[3] = {valInt(0x123456), NIL, valInt(7)};
    // One element fewer (or more) than the pixels: nothing.
    yrlbitmapImportyrl32(b.b, three, 1);
    yrlbitmapImportyrl32(b.b, three, 3);
    for (int i = 0; i < 8; i++) EXPECT_EQ(b.b->pixels[i], i % 4 == 3 ? 0x33 : 0) << i;
    Value two[2] = {valInt(0x7F123456), NIL};
    yrlbitmapImportyrl32(b.b, two, 2);
    EXPECT_EQ(b.at(0, 0)[0], 0x56);
    EXPECT_EQ(b.at(0, 0)[1], 0x34);
    EXPECT_EQ(b.at(0, 0)[2], 0x12);
    EXPECT_EQ(b.at(0, 0)[3], 0x33);
    Value out[2] = {NIL, NIL};
    yrlbitmapExportyrl32(b.b, out);
    EXPECT_EQ(out[0], valInt(0x123456));
    EXPECT_EQ(out[1], valInt(0));
}

TEST(BitmapYuv, Planar)
{
    initcolortab();
    // White (Y 254, U + 128 = 128, V + 128 = 129) at each block's top left.
    Owned b(4, 2);
    for (int x = 0; x < 4; x++)
        for (int y = 0; y < 2; y++) {
            uint8_t v = (x == 0 || x == 2) && y == 0 ? 255 : 0;
            b.at(x, y)[0] = b.at(x, y)[1] = b.at(x, y)[2] = v;
            b.at(x, y)[3] = 0x44;
        }
    std::vector<uint8_t> ys(8), us(2), vs(2);
    yrlbitmapRgb2yuv411(b.b, ys.data(), us.data(), vs.data());
    const uint8_t wantY[8] = {254, 0, 254, 0, 0, 0, 0, 0};
    for (int i = 0; i < 8; i++) EXPECT_EQ(ys[i], wantY[i]) << i;
    EXPECT_EQ(us[0], 128);
    EXPECT_EQ(vs[0], 129);
    EXPECT_EQ(us[1], 128);

    // Back: each pixel its own Y with its block's U and V (white gives 0xFFFEFE).
    Owned c(4, 2);
    yrlbitmapYuv2rgb411(c.b, ys.data(), us.data(), vs.data());
    EXPECT_EQ(c.at(0, 0)[0], 254);
    EXPECT_EQ(c.at(0, 0)[1], 254);
    EXPECT_EQ(c.at(0, 0)[2], 255);
    EXPECT_EQ(c.at(0, 0)[3], 0);
    EXPECT_EQ(c.at(1, 1)[0], 0);
    EXPECT_EQ(c.at(1, 1)[2], 1);   // Y 0, V + 128 = 129: trunc(1 * 1.4016868) = 1

    // Odd sizes: whole blocks only, arrays of exactly their size.
    Owned odd(3, 3);
    yrlbitmapErase(odd.b, 0xFFFFFF);
    std::vector<uint8_t> oy(9, 7), ou(1), ov(1);
    yrlbitmapRgb2yuv411(odd.b, oy.data(), ou.data(), ov.data());
    EXPECT_EQ(oy[0], 254);
    EXPECT_EQ(oy[4], 254);
    EXPECT_EQ(oy[2], 7);
    EXPECT_EQ(oy[8], 7);
    yrlbitmapYuv2rgb411(odd.b, oy.data(), ou.data(), ov.data());
    EXPECT_EQ(odd.at(2, 2)[0], 255);
}

TEST(BitmapScale, WideRatiosStayExact)
{
    // 1000 columns into 1: 64-bit sums keep the average exact.
    Owned s(1000, 1), d(1, 1);
    for (int x = 0; x < 1000; x++) s.at(x, 0)[1] = (uint8_t)(x < 500 ? 0 : 200);
    yrlbitmapScale(d.b, s.b);
    EXPECT_EQ(d.at(0, 0)[1], 100);
}

} // namespace
