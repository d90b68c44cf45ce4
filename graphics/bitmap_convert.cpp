// Resampling, YUV conversion, channels and pixel import and export.
#include "graphics/bitmap.h"

#include <cstring>

// Byte offset of channels 0 (red), 1 (green) and 2 (blue) within a pixel.
static const int fieldoff[3] = {2, 1, 0};

// Same addressing as the blit code: pitch bytes per row, 4 bytes per pixel.
static inline uint8_t* bitmapPixel(const YrlBitmap* b, int32_t x, int32_t y)
{
    return b->pixels + (size_t)y * (size_t)b->pitch + (size_t)x * 4;
}

// ---------------------------------------------------------------------------
// Area-average resampling in 16.16 fixed point. Sums are 64-bit so that any
// ratio of sizes stays exact.

// Average of the span that starts at fraction f inside the byte at p and
// extends a / 65536 pixels along a row.
static int64_t pixelh(const uint8_t* p, int64_t f, int64_t a, int32_t step)
{
    // Weights each byte by its overlap with the span, in 1/65536 pixel units. For example, with f
    // = 0x8000 and a = 0x18000, the first byte weighs 0x8000 and the second 0x10000. n then
    // reaches 0 and adds nothing more, and the sum is divided by 0x18000.
    int64_t n = f + a, sum = 0, first = f;
    while (n > 65535) {
        sum += (65536 - first) * *p;
        p += step;
        n -= 65536;
        first = 0;
    }
    if (n != first) sum += (int64_t)*p * (n - first);
    // A zero extent returns the raw sum instead of dividing by 0.
    return a ? sum / a : sum;
}

// The same rule down a column, each row contributing its pixelh average.
static int64_t pixelv(const uint8_t* p, int64_t f, int64_t a, int32_t pitch, int64_t fx, int64_t ax,
                      int32_t step)
{
    // Rows are weighted by their vertical overlap just as bytes are in pixelh, so the result is
    // the average over the whole source rectangle.
    int64_t n = f + a, sum = 0, first = f;
    while (n > 65535) {
        sum += (65536 - first) * pixelh(p, fx, ax, step);
        p += pitch;
        n -= 65536;
        first = 0;
    }
    if (n != first) sum += pixelh(p, fx, ax, step) * (n - first);
    return a ? sum / a : sum;
}

// Area-average resize of src to dst's size. ax and ay are the source extent of one destination
// pixel in 16.16: 300 columns onto 100 gives ax = 196608, three source columns each.
void yrlbitmapScale(YrlBitmap* dst, const YrlBitmap* src)
{
    // Returns before the divisions by the destination size.
    if (dst->width == 0 || dst->height == 0) return;
    int64_t ax = (int64_t)src->width * 65536 / dst->width;
    int64_t ay = (int64_t)src->height * 65536 / dst->height;
    int64_t fy = 0;
    for (int32_t y = 0; y < dst->height; y++, fy += ay) {
        uint8_t* d = bitmapPixel(dst, 0, y);
        int64_t fx = 0;
        for (int32_t x = 0; x < dst->width; x++, fx += ax, d += 4) {
            // An empty source has extents of 0: nothing is read, the bytes become 0.
            if (ax == 0 || ay == 0) {
                memset(d, 0, 4);
                continue;
            }
            // The integer parts of fx and fy pick the top-left source pixel; the fractions go to
            // pixelv as starting offsets.
            const uint8_t* s = bitmapPixel(src, (int32_t)(fx >> 16), (int32_t)(fy >> 16));
            for (int k = 0; k < 4; k++)
                d[k] = (uint8_t)pixelv(s + k, fy & 0xFFFF, ay, src->pitch, fx & 0xFFFF, ax, 4);
        }
    }
}

// ---------------------------------------------------------------------------
// YUV: byte 0 holds V + 128, byte 1 U + 128, byte 2 Y.

static inline void rgb2yuv(uint8_t b, uint8_t g, uint8_t r, uint8_t* y, uint8_t* u, uint8_t* v)
{
    *v = (uint8_t)(yuv_vr[r] + yuv_vg[g] + yuv_vb[b] - 128);
    *u = (uint8_t)(yuv_ur[r] + yuv_ug[g] + yuv_ub[b] - 128);
    *y = (uint8_t)(yuv_yr[r] + yuv_yg[g] + yuv_yb[b]);
}

// Adding 256 turns a signed sum into a colorclip index. For example, y = 200 with u = v = 128 has
// zero chroma terms, giving index 456, so all three bytes become 200.
static inline void yuv2rgb(uint8_t y, uint8_t u, uint8_t v, uint8_t* p)
{
    p[0] = colorclip[yuv_bu[u] + yuv_bv[v] + y + 256];
    p[1] = colorclip[yuv_gu[u] + yuv_gv[v] + y + 256];
    p[2] = colorclip[yuv_ru[u] + yuv_rv[v] + y + 256];
}

// Works in place: rgb2yuv takes the three bytes by value before writing, so its outputs may
// overwrite its inputs.
void yrlbitmapRgb2yuv(YrlBitmap* bitmap)
{
    for (int32_t j = 0; j < bitmap->height; j++) {
        uint8_t* p = bitmapPixel(bitmap, 0, j);
        for (int32_t i = 0; i < bitmap->width; i++, p += 4) rgb2yuv(p[0], p[1], p[2], &p[2], &p[1], &p[0]);
    }
}

// The three bytes are passed by value and then rewritten as colour; byte 3 is left alone.
void yrlbitmapYuv2rgb(YrlBitmap* bitmap)
{
    for (int32_t j = 0; j < bitmap->height; j++) {
        uint8_t* p = bitmapPixel(bitmap, 0, j);
        for (int32_t i = 0; i < bitmap->width; i++, p += 4) yuv2rgb(p[2], p[1], p[0], p);
    }
}

// Planar forms: complete 2 x 2 blocks only, so an odd last column or row is
// left as it is.
void yrlbitmapRgb2yuv411(const YrlBitmap* bitmap, uint8_t* ys, uint8_t* us, uint8_t* vs)
{
    // ys is a full width by height plane; us and vs hold one byte per 2 x 2 block. Each block's
    // chroma is that of its top-left pixel, not an average.
    int32_t bw = bitmap->width / 2, bh = bitmap->height / 2, w = bitmap->width;
    for (int32_t j = 0; j < bh; j++)
        for (int32_t i = 0; i < bw; i++) {
            uint8_t u = 0, v = 0;
            for (int k = 0; k < 4; k++) {
                // k = 0, 1, 2, 3 visits (0,0), (1,0), (0,1) and (1,1) within the block.
                int32_t x = 2 * i + (k & 1), y = 2 * j + (k >> 1);
                const uint8_t* p = bitmapPixel(bitmap, x, y);
                uint8_t yy, uu, vv;
                rgb2yuv(p[0], p[1], p[2], &yy, &uu, &vv);
                ys[(size_t)y * (size_t)w + (size_t)x] = yy;
                if (k == 0) {
                    u = uu;
                    v = vv;
                }
            }
            us[(size_t)j * (size_t)bw + (size_t)i] = u;
            vs[(size_t)j * (size_t)bw + (size_t)i] = v;
        }
}

void yrlbitmapYuv2rgb411(YrlBitmap* bitmap, const uint8_t* ys, const uint8_t* us, const uint8_t* vs)
{
    int32_t bw = bitmap->width / 2, bh = bitmap->height / 2, w = bitmap->width;
    for (int32_t j = 0; j < bh; j++)
        for (int32_t i = 0; i < bw; i++) {
            // One chroma pair serves all four pixels of the block.
            uint8_t u = us[(size_t)j * (size_t)bw + (size_t)i], v = vs[(size_t)j * (size_t)bw + (size_t)i];
            for (int k = 0; k < 4; k++) {
                int32_t x = 2 * i + (k & 1), y = 2 * j + (k >> 1);
                yuv2rgb(ys[(size_t)y * (size_t)w + (size_t)x], u, v, bitmapPixel(bitmap, x, y));
            }
        }
}

// ---------------------------------------------------------------------------
// Channels.

void yrlbitmapExtract(const YrlBitmap* bitmap, uint8_t* bytes, int32_t channel)
{
    // Channels outside 0 to 2 do nothing; bytes receives width by height bytes with no row
    // padding.
    if (channel < 0 || channel > 2) return;
    int off = fieldoff[channel];
    for (int32_t j = 0; j < bitmap->height; j++) {
        const uint8_t* p = bitmapPixel(bitmap, 0, j) + off;
        for (int32_t i = 0; i < bitmap->width; i++, p += 4) *bytes++ = *p;
    }
}

void yrlbitmapInsert(YrlBitmap* bitmap, const uint8_t* bytes, int32_t channel)
{
    if (channel < 0 || channel > 2) return;
    int off = fieldoff[channel];
    for (int32_t j = 0; j < bitmap->height; j++) {
        uint8_t* p = bitmapPixel(bitmap, 0, j) + off;
        for (int32_t i = 0; i < bitmap->width; i++, p += 4) *p = *bytes++;
    }
}

void yrlbitmapExtract4(const YrlBitmap* bitmap, uint8_t* bytes, int32_t channel)
{
    if (channel < 0 || channel > 2) return;
    int off = fieldoff[channel];
    // Averages each 2 x 2 block with truncation, so 1, 2, 3, 4 gives 10 >> 2 = 2; the output is
    // width / 2 by height / 2.
    for (int32_t j = 0; j < bitmap->height / 2; j++) {
        const uint8_t* p = bitmapPixel(bitmap, 0, 2 * j) + off;
        const uint8_t* q = p + bitmap->pitch;
        for (int32_t i = 0; i < bitmap->width / 2; i++, p += 8, q += 8)
            *bytes++ = (uint8_t)((p[0] + p[4] + q[0] + q[4]) >> 2);
    }
}

void yrlbitmapInsert4(YrlBitmap* bitmap, const uint8_t* bytes, int32_t channel)
{
    if (channel < 0 || channel > 2) return;
    int off = fieldoff[channel];
    for (int32_t j = 0; j < bitmap->height / 2; j++) {
        uint8_t* p = bitmapPixel(bitmap, 0, 2 * j) + off;
        uint8_t* q = p + bitmap->pitch;
        for (int32_t i = 0; i < bitmap->width / 2; i++, p += 8, q += 8) {
            uint8_t c = *bytes++;
            // All four pixels of the block get the same byte.
            p[0] = p[4] = q[0] = q[4] = c;
        }
    }
}

// ---------------------------------------------------------------------------
// Packed buffers and tabs of colours.

void yrlbitmapImport32(YrlBitmap* bitmap, const uint8_t* buffer)
{
    // An image of no columns may still claim 2^31 rows: nothing to copy.
    if (bitmap->width <= 0) return;
    // All four bytes are copied; the buffer's rows are packed at width * 4 bytes.
    size_t row = (size_t)bitmap->width * 4;
    for (int32_t j = 0; j < bitmap->height; j++) memcpy(bitmapPixel(bitmap, 0, j), buffer + (size_t)j * row, row);
}

// Copies bytes 0 to 2 of each source pixel and leaves byte 3 of the bitmap as it was; upsideDown
// reads the buffer's rows from last to first.
static void bitmapImport(YrlBitmap* bitmap, const uint8_t* buffer, int bytesPerPixel, int upsideDown)
{
    if (bitmap->width <= 0) return;
    size_t row = (size_t)bitmap->width * (size_t)bytesPerPixel;
    for (int32_t j = 0; j < bitmap->height; j++) {
        // With height 3, bitmap row 0 comes from buffer row 2.
        const uint8_t* s = buffer + (size_t)(upsideDown ? bitmap->height - 1 - j : j) * row;
        uint8_t* d = bitmapPixel(bitmap, 0, j);
        for (int32_t i = 0; i < bitmap->width; i++, d += 4, s += bytesPerPixel) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
        }
    }
}

void yrlbitmapImport24(YrlBitmap* bitmap, const uint8_t* buffer) { bitmapImport(bitmap, buffer, 3, 0); }
void yrlbitmapImport32upsidedown(YrlBitmap* bitmap, const uint8_t* buffer) { bitmapImport(bitmap, buffer, 4, 1); }
void yrlbitmapImport24upsidedown(YrlBitmap* bitmap, const uint8_t* buffer) { bitmapImport(bitmap, buffer, 3, 1); }

void yrlbitmapImportyrl32(YrlBitmap* bitmap, const Value* elements, int64_t count)
{
    // A count that differs from width * height, computed in 64 bits, leaves the bitmap unchanged.
    if (count != (int64_t)bitmap->width * bitmap->height) return;
    for (int32_t j = 0; j < bitmap->height; j++) {
        uint8_t* d = bitmapPixel(bitmap, 0, j);
        for (int32_t i = 0; i < bitmap->width; i++, d += 4) {
            // Bits 0-7 of the integer go to byte 0, bits 8-15 to byte 1 and bits 16-23 to byte 2;
            // the top byte is dropped.
            uint32_t c = (uint32_t)valToInt(*elements++);
            d[0] = (uint8_t)c;
            d[1] = (uint8_t)(c >> 8);
            d[2] = (uint8_t)(c >> 16);
        }
    }
}

// The inverse of yrlbitmapImportyrl32: elements receives width * height integers, with byte 3 left
// out.
void yrlbitmapExportyrl32(const YrlBitmap* bitmap, Value* elements)
{
    for (int32_t j = 0; j < bitmap->height; j++) {
        const uint8_t* s = bitmapPixel(bitmap, 0, j);
        for (int32_t i = 0; i < bitmap->width; i++, s += 4)
            *elements++ = valInt((int32_t)s[2] << 16 | (int32_t)s[1] << 8 | s[0]);
    }
}
