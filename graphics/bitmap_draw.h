// Drawing into a bitmap: pixels, lines, runs, boxes, ellipses and polygons.
// Every operation writes only the blue, green and red bytes of the pixels it
// touches and never writes outside the bitmap.
#ifndef YRL_GRAPHICS_BITMAP_DRAW_H
#define YRL_GRAPHICS_BITMAP_DRAW_H

#include <cstdint>

#include "graphics/bitmap.h"

struct YrlVertex {
    int32_t x;
    int32_t y;
    float weight;   // divisor of the interpolated u and v
    float u;        // texture column
    float v;        // texture row
};

void yrlbitmapDrawplot(YrlBitmap* bitmap, int32_t x, int32_t y, int32_t colour);
void yrlbitmapDrawline(YrlBitmap* bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                       int32_t colour);
void yrlbitmapDrawhorizontalline(YrlBitmap* bitmap, int32_t x1, int32_t x2, int32_t y,
                                 int32_t colour);
// Odd columns take colour1, even columns colour2.
void yrlbitmapDrawhorizontaltrame(YrlBitmap* bitmap, int32_t x1, int32_t x2, int32_t y,
                                  int32_t colour1, int32_t colour2);
void yrlbitmapDrawverticalline(YrlBitmap* bitmap, int32_t x, int32_t y1, int32_t y2,
                               int32_t colour);
void yrlbitmapDrawbox(YrlBitmap* bitmap, int32_t x, int32_t y, int32_t w, int32_t h,
                      int32_t colour);
void yrlbitmapDrawboxf(YrlBitmap* bitmap, int32_t x, int32_t y, int32_t w, int32_t h,
                       int32_t colour);
// Modes: 0 or less solid colour2, 1 sparse colour1 on colour2, 2 checkerboard,
// 3 sparse colour2 on colour1, 4 or more solid colour1.
void yrlbitmapDrawboxtrame(YrlBitmap* bitmap, int32_t x, int32_t y, int32_t w, int32_t h,
                           int32_t colour1, int32_t colour2, int32_t mode);
// Ellipses inscribed in the w x h box at (x, y).
void yrlbitmapDrawcirclef(YrlBitmap* bitmap, int32_t x, int32_t y, int32_t w, int32_t h,
                          int32_t colour);
void yrlbitmapDrawcircle(YrlBitmap* bitmap, int32_t x, int32_t y, int32_t w, int32_t h,
                         int32_t colour);
// Polygons: nothing for fewer than 3 vertices or a texture of no pixels.
void yrlbitmapDrawflatpoly(YrlBitmap* bitmap, const YrlVertex* vertices, int32_t n,
                           int32_t colour);
void yrlbitmapDrawpoly(YrlBitmap* bitmap, const YrlVertex* vertices, int32_t n,
                       const YrlBitmap* texture);
// Texture coordinates wrapped into the texture.
void yrlbitmapDrawpolybigger(YrlBitmap* bitmap, const YrlVertex* vertices, int32_t n,
                             const YrlBitmap* texture);
// Texels whose colour 0xRRGGBB equals key are not written.
void yrlbitmapDrawpolycolorkey(YrlBitmap* bitmap, const YrlVertex* vertices, int32_t n,
                               const YrlBitmap* texture, int32_t key);
void yrlbitmapDrawpolybiggercolorkey(YrlBitmap* bitmap, const YrlVertex* vertices, int32_t n,
                                     const YrlBitmap* texture, int32_t key);

#endif
