// Colour tables, clipping and blits.
// Clipping works in 64 bits: the language's integers are 31-bit, but their
// sums and the proportional products of the stretch need more room. Once a
// rectangle is accepted it lies inside every bitmap it names.
#include "graphics/bitmap.h"

#include <cstring>

// Saturating sum table: entry i + 256 * j holds i + j capped at 255, so 200 and 100 give 255.
uint8_t coloradd[65536];
// Product table scaled to bytes: entry i + 256 * j holds i * j / 255 truncated, so 128 and 128
// give 16384 / 255 = 64.
uint8_t colormul[65536];
// Clamp table indexed by a signed value plus 256: indices below 256 give 0, 256 to 511 give the
// value itself, and 512 and above give 255.
uint8_t colorclip[768];
// Forward colour tables hold one coefficient times a byte, truncated and kept as its low byte, so
// each output byte costs three lookups and no multiplication.
uint8_t yuv_yr[256], yuv_yg[256], yuv_yb[256];
uint8_t yuv_ur[256], yuv_ug[256], yuv_ub[256];
uint8_t yuv_vr[256], yuv_vg[256], yuv_vb[256];
// Reverse tables take a chroma byte minus 128 and keep the signed truncated product, to be summed
// with the luma byte and clamped through colorclip.
int32_t yuv_ru[256], yuv_rv[256], yuv_gu[256], yuv_gv[256], yuv_bu[256], yuv_bv[256];

void initcolortab()
{
    // Every machine's start calls this; the tables never change once filled.
    static int filled = 0;
    // The static flag turns every call after the first into an immediate return.
    if (filled) return;
    for (int j = 0; j < 256; j++)
        for (int i = 0; i < 256; i++) {
            coloradd[i + 256 * j] = (uint8_t)(i + j > 255 ? 255 : i + j);
            colormul[i + 256 * j] = (uint8_t)(i * j / 255);
        }
    // For example, k = 300 gives 44, k = 100 gives 0 and k = 600 gives 255.
    for (int k = 0; k < 768; k++) colorclip[k] = (uint8_t)(k < 256 ? 0 : k < 512 ? k - 256 : 255);
    for (int i = 0; i < 256; i++) {
        // c centres a chroma byte on 0: byte 0 gives -128 and byte 255 gives 127.
        double d = (double)i, c = (double)(i - 128);
        // Negative products keep their low byte: the sums wrap modulo 256.
        yuv_yr[i] = (uint8_t)(int32_t)(0.299 * d);
        yuv_yg[i] = (uint8_t)(int32_t)(0.587 * d);
        yuv_yb[i] = (uint8_t)(int32_t)(0.114 * d);
        // For i = 255 the product -43.095 truncates to -43 and is stored as 213; adding it to
        // other bytes modulo 256 subtracts 43.
        yuv_ur[i] = (uint8_t)(int32_t)(-0.169 * d);
        yuv_ug[i] = (uint8_t)(int32_t)(-0.331 * d);
        yuv_ub[i] = (uint8_t)(int32_t)(0.5 * d);
        yuv_vr[i] = (uint8_t)(int32_t)(0.5 * d);
        yuv_vg[i] = (uint8_t)(int32_t)(-0.419 * d);
        yuv_vb[i] = (uint8_t)(int32_t)(-0.081 * d);
        // Truncation is toward zero: yuv_rv[0] is -128 * 1.4016868 = -179.4, held as -179.
        yuv_ru[i] = (int32_t)(c * -0.0009267);
        yuv_rv[i] = (int32_t)(c * 1.4016868);
        yuv_gu[i] = (int32_t)(c * -0.3436954);
        yuv_gv[i] = (int32_t)(c * -0.714169);
        yuv_bu[i] = (int32_t)(c * 1.7721604);
        yuv_bv[i] = (int32_t)(c * 0.0009902);
    }
    filled = 1;
}

// ---------------------------------------------------------------------------
// Clipping.

int yrlbitmapClip(const YrlBitmap* dst, int32_t* px, int32_t* py, const YrlBitmap* src, int32_t* psx,
                  int32_t* psy, int32_t* pw, int32_t* ph)
{
    // The values are widened to 64 bits so that sums such as x + w of two large 32-bit values
    // cannot overflow.
    int64_t x = *px, y = *py, sx = *psx, sy = *psy, w = *pw, h = *ph;
    int64_t dw = dst->width, dh = dst->height, sw = src->width, sh = src->height;
    int status = -1;
    // Only empty sizes and origins at or past a far edge are rejected here; negative origins are
    // trimmed below.
    if (w <= 0 || h <= 0 || x >= dw || y >= dh || sx >= sw || sy >= sh) return -1;
    // The first four trims keep the rectangle within the right and bottom edges of both bitmaps,
    // taking the smaller width and height.
    if (x + w > dw) w = dw - x;
    if (y + h > dh) h = dh - y;
    if (sx + w > sw) w = sw - sx;
    if (sy + h > sh) h = sh - sy;
    // A negative origin cuts the same amount from the size and moves the other origin by it, so sx
    // + w stays where it was: x = -3, w = 10, sx = 0 becomes x = 0, w = 7, sx = 3.
    if (x < 0) { w += x; sx -= x; x = 0; }
    if (y < 0) { h += y; sy -= y; y = 0; }
    if (w > 0 && h > 0) {
        if (sx < 0) { w += sx; x -= sx; sx = 0; }
        if (sy < 0) { h += sy; y -= sy; sy = 0; }
        if (w > 0 && h > 0) status = 0;
    }
    // On rejection none of the caller's values are written.
    if (status) return -1;
    *px = (int32_t)x; *py = (int32_t)y; *psx = (int32_t)sx; *psy = (int32_t)sy;
    *pw = (int32_t)w; *ph = (int32_t)h;
    return 0;
}

// Applies the same trims as yrlbitmapClip to three rectangles. The mask is the third, and it moves
// with the other two whenever any origin is shifted.
int yrlbitmapClipdoublesrc(const YrlBitmap* dst, int32_t* px, int32_t* py, const YrlBitmap* src,
                           int32_t* psx, int32_t* psy, const YrlBitmap* mask, int32_t* pmx,
                           int32_t* pmy, int32_t* pw, int32_t* ph)
{
    int64_t x = *px, y = *py, sx = *psx, sy = *psy, mx = *pmx, my = *pmy, w = *pw, h = *ph;
    int64_t dw = dst->width, dh = dst->height, sw = src->width, sh = src->height;
    int64_t mw = mask->width, mh = mask->height;
    if (w <= 0 || h <= 0) return -1;
    if (x >= dw || y >= dh || sx >= sw || sy >= sh || mx >= mw || my >= mh) return -1;
    if (x + w > dw) w = dw - x;
    if (sx + w > sw) w = sw - sx;
    if (mx + w > mw) w = mw - mx;
    if (y + h > dh) h = dh - y;
    if (sy + h > sh) h = sh - sy;
    if (my + h > mh) h = mh - my;
    // Each shift is applied to all three origins, so the three rectangles stay aligned pixel for
    // pixel.
    if (x < 0) { w += x; sx -= x; mx -= x; x = 0; }
    if (y < 0) { h += y; sy -= y; my -= y; y = 0; }
    // The size is checked after each stage, so one that is already used up stops the clip before
    // the next shifts.
    if (w <= 0 || h <= 0) return -1;
    if (sx < 0) { w += sx; x -= sx; mx -= sx; sx = 0; }
    if (sy < 0) { h += sy; y -= sy; my -= sy; sy = 0; }
    if (w <= 0 || h <= 0) return -1;
    if (mx < 0) { w += mx; x -= mx; sx -= mx; mx = 0; }
    if (my < 0) { h += my; y -= my; sy -= my; my = 0; }
    if (w <= 0 || h <= 0) return -1;
    *px = (int32_t)x; *py = (int32_t)y; *psx = (int32_t)sx; *psy = (int32_t)sy;
    *pmx = (int32_t)mx; *pmy = (int32_t)my; *pw = (int32_t)w; *ph = (int32_t)h;
    return 0;
}

// Clips a destination rectangle of w by h and a source rectangle of sw by sh that is stretched
// onto it. Each trim of one rectangle scales the paired size of the other by the same fraction, so
// the ratio is kept up to integer truncation.
int yrlbitmapClipstretch(const YrlBitmap* dst, int32_t* px, int32_t* py, int32_t* pw, int32_t* ph,
                         const YrlBitmap* src, int32_t* psx, int32_t* psy, int32_t* psw, int32_t* psh)
{
    int64_t x = *px, y = *py, w = *pw, h = *ph, sx = *psx, sy = *psy, sw = *psw, sh = *psh;
    int64_t dw = dst->width, dh = dst->height, srcw = src->width, srch = src->height, t;
    if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return -1;
    if (x >= dw || y >= dh || sx >= srcw || sy >= srch) return -1;
    // For example, x = 90, w = 20, dw = 100, sw = 40: t = 10, so sw becomes 40 * 10 / 20 = 20 and
    // w becomes 10.
    if (x + w > dw) { t = dw - x; sw = sw * t / w; w = t; }
    if (y + h > dh) { t = dh - y; sh = sh * t / h; h = t; }
    // Scaling can truncate a size to 0, and these sizes are divisors in the next trims.
    if (sw <= 0 || sh <= 0) return -1;
    if (sx + sw > srcw) { t = srcw - sx; w = w * t / sw; sw = t; }
    if (sy + sh > srch) { t = srch - sy; h = h * t / sh; sh = t; }
    if (w <= 0 || h <= 0) return -1;
    // Rectangles lying wholly left of or above an edge are rejected before the origin shifts,
    // which divide by w, h, sw and sh.
    if (x + w <= 0 || y + h <= 0 || sx + sw <= 0 || sy + sh <= 0) return -1;
    // For example, x = -5, w = 20, sw = 40, sx = 0: t = 15, sx becomes 0 - 40 * -5 / 20 = 10 and
    // sw becomes 30, so the 5 hidden destination columns drop 10 source columns.
    if (x < 0) { t = w + x; sx = sx - sw * x / w; sw = sw * t / w; x = 0; w = t; }
    if (y < 0) { t = h + y; sy = sy - sh * y / h; sh = sh * t / h; y = 0; h = t; }
    if (sw <= 0 || sh <= 0) return -1;
    // The roles are swapped here: a negative source origin moves the destination origin by w * -sx
    // / sw.
    if (sx < 0) { t = sw + sx; x = x - w * sx / sw; w = w * t / sw; sx = 0; sw = t; }
    if (sy < 0) { t = sh + sy; y = y - h * sy / sh; h = h * t / sh; sy = 0; sh = t; }
    if (w <= 0 || h <= 0) return -1;
    *px = (int32_t)x; *py = (int32_t)y; *pw = (int32_t)w; *ph = (int32_t)h;
    *psx = (int32_t)sx; *psy = (int32_t)sy; *psw = (int32_t)sw; *psh = (int32_t)sh;
    return 0;
}

// ---------------------------------------------------------------------------
// Blits over an accepted rectangle.

enum {
    // blitRows chooses among these operations per pixel. Bytes 0 to 2 of a pixel are colour; byte
    // 3 is read or written only by the alpha cases.
    BLIT_KEY,
    BLIT_EOR,
    BLIT_ADD,
    BLIT_MUL,
    BLIT_ALPHATOGRAY,
    BLIT_GRAYTOALPHA,
    BLIT_ALPHA,
    BLIT_ALPHACONST,
    BLIT_ALPHACONSTKEY
};

// Pitch is the byte length of a row and each pixel is 4 bytes; the size_t arithmetic keeps large
// offsets from overflowing int.
static inline uint8_t* bitmapPixel(const YrlBitmap* b, int32_t x, int32_t y)
{
    return b->pixels + (size_t)y * (size_t)b->pitch + (size_t)x * 4;
}

// Compares bytes 0, 1 and 2 with bits 0-7, 8-15 and 16-23 of key; byte 3 and the top byte of key
// play no part.
static inline int isKey(const uint8_t* s, uint32_t key)
{
    return s[0] == (uint8_t)key && s[1] == (uint8_t)(key >> 8) && s[2] == (uint8_t)(key >> 16);
}

// Weights d by 255 - a and s by a through colormul and adds them with saturation: d = 200, s =
// 100, a = 128 gives 99 + 50 = 149.
static inline uint8_t blend(uint8_t d, uint8_t s, uint32_t a)
{
    return coloradd[colormul[d + 256 * (255 - a)] + 256 * colormul[s + 256 * a]];
}

// Clips once, then applies op to each pixel of the accepted rectangle, row by row; the switch is
// evaluated for every pixel.
static void blitRows(YrlBitmap* dst, int32_t x, int32_t y, YrlBitmap* src, int32_t sx, int32_t sy,
                      int32_t w, int32_t h, int op, int32_t alpha, int32_t key)
{
    if (yrlbitmapClip(dst, &x, &y, src, &sx, &sy, &w, &h)) return;
    // Only the low byte of alpha counts: 256 acts as 0 and 300 as 44.
    uint32_t a = (uint32_t)alpha & 255u, k = (uint32_t)key;
    for (int32_t j = 0; j < h; j++) {
        uint8_t* d = bitmapPixel(dst, x, y + j);
        const uint8_t* s = bitmapPixel(src, sx, sy + j);
        for (int32_t i = 0; i < w; i++, d += 4, s += 4) {
            switch (op) {
            case BLIT_KEY:
                // Keyed pixels leave the destination as it was; byte 3 is never copied.
                if (!isKey(s, k)) { d[0] = s[0]; d[1] = s[1]; d[2] = s[2]; }
                break;
            case BLIT_EOR:
                d[0] ^= s[0]; d[1] ^= s[1]; d[2] ^= s[2];
                break;
            case BLIT_ADD:
                for (int c = 0; c < 3; c++) d[c] = coloradd[d[c] + 256 * s[c]];
                break;
            case BLIT_MUL:
                for (int c = 0; c < 3; c++) d[c] = colormul[d[c] + 256 * s[c]];
                break;
            case BLIT_ALPHATOGRAY:
                // Source byte 3 replaces all three colour bytes.
                d[0] = d[1] = d[2] = s[3];
                break;
            case BLIT_GRAYTOALPHA:
                // Source byte 2 becomes destination byte 3; the colour bytes stay.
                d[3] = s[2];
                break;
            case BLIT_ALPHA: {
                // The source's own byte 3 weights all four bytes, and the destination's byte 3 is
                // blended toward that same value.
                uint32_t sa = s[3];
                for (int c = 0; c < 4; c++) d[c] = blend(d[c], c == 3 ? (uint8_t)sa : s[c], sa);
                break;
            }
            case BLIT_ALPHACONSTKEY:
                // Keyed pixels break out here; all others fall through to the constant blend.
                if (isKey(s, k)) break;
                // fall through
            case BLIT_ALPHACONST:
                for (int c = 0; c < 3; c++) d[c] = blend(d[c], s[c], a);
                break;
            }
        }
    }
}

void yrlbitmapBlit(YrlBitmap* dst, int32_t x, int32_t y, YrlBitmap* src, int32_t sx, int32_t sy,
                   int32_t w, int32_t h)
{
    // Unlike BLIT_KEY, this copies all four bytes of each pixel.
    if (yrlbitmapClip(dst, &x, &y, src, &sx, &sy, &w, &h)) return;
    // memmove: the same bitmap may be both ends of the copy.
    for (int32_t j = 0; j < h; j++) memmove(bitmapPixel(dst, x, y + j), bitmapPixel(src, sx, sy + j), (size_t)w * 4);
}

void yrlbitmapBlitTransp(YrlBitmap* dst, int32_t x, int32_t y, YrlBitmap* src, int32_t sx,
                         int32_t sy, int32_t w, int32_t h, int32_t key)
{
    blitRows(dst, x, y, src, sx, sy, w, h, BLIT_KEY, 0, key);
}

void yrlbitmapBliteor(YrlBitmap* dst, int32_t x, int32_t y, YrlBitmap* src, int32_t sx, int32_t sy,
                      int32_t w, int32_t h)
{
    blitRows(dst, x, y, src, sx, sy, w, h, BLIT_EOR, 0, 0);
}

void yrlbitmapBlitadd(YrlBitmap* dst, int32_t x, int32_t y, YrlBitmap* src, int32_t sx, int32_t sy,
                      int32_t w, int32_t h)
{
    blitRows(dst, x, y, src, sx, sy, w, h, BLIT_ADD, 0, 0);
}

void yrlbitmapBlitmul(YrlBitmap* dst, int32_t x, int32_t y, YrlBitmap* src, int32_t sx, int32_t sy,
                      int32_t w, int32_t h)
{
    blitRows(dst, x, y, src, sx, sy, w, h, BLIT_MUL, 0, 0);
}

void yrlbitmapBlitalphatogray(YrlBitmap* dst, int32_t x, int32_t y, YrlBitmap* src, int32_t sx,
                              int32_t sy, int32_t w, int32_t h)
{
    blitRows(dst, x, y, src, sx, sy, w, h, BLIT_ALPHATOGRAY, 0, 0);
}

void yrlbitmapBlitgraytoalpha(YrlBitmap* dst, int32_t x, int32_t y, YrlBitmap* src, int32_t sx,
                              int32_t sy, int32_t w, int32_t h)
{
    blitRows(dst, x, y, src, sx, sy, w, h, BLIT_GRAYTOALPHA, 0, 0);
}

void yrlbitmapBlitalpha(YrlBitmap* dst, int32_t x, int32_t y, YrlBitmap* src, int32_t sx,
                        int32_t sy, int32_t w, int32_t h)
{
    blitRows(dst, x, y, src, sx, sy, w, h, BLIT_ALPHA, 0, 0);
}

void yrlbitmapBlitalphaconst(YrlBitmap* dst, int32_t x, int32_t y, YrlBitmap* src, int32_t sx,
                             int32_t sy, int32_t w, int32_t h, int32_t alpha)
{
    blitRows(dst, x, y, src, sx, sy, w, h, BLIT_ALPHACONST, alpha, 0);
}

void yrlbitmapBlitalphaconstTransp(YrlBitmap* dst, int32_t x, int32_t y, YrlBitmap* src,
                                   int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t alpha,
                                   int32_t key)
{
    blitRows(dst, x, y, src, sx, sy, w, h, BLIT_ALPHACONSTKEY, alpha, key);
}

void yrlbitmapBlitalphaEx(YrlBitmap* dst, int32_t x, int32_t y, YrlBitmap* src, int32_t sx,
                          int32_t sy, YrlBitmap* mask, int32_t mx, int32_t my, int32_t w, int32_t h)
{
    // Each colour byte is weighted by the same byte of the mask pixel, so the mask acts as three
    // separate alpha planes; destination byte 3 is not touched.
    if (yrlbitmapClipdoublesrc(dst, &x, &y, src, &sx, &sy, mask, &mx, &my, &w, &h)) return;
    for (int32_t j = 0; j < h; j++) {
        uint8_t* d = bitmapPixel(dst, x, y + j);
        const uint8_t* s = bitmapPixel(src, sx, sy + j);
        const uint8_t* m = bitmapPixel(mask, mx, my + j);
        for (int32_t i = 0; i < w; i++, d += 4, s += 4, m += 4)
            for (int c = 0; c < 3; c++) d[c] = blend(d[c], s[c], m[c]);
    }
}

static void bitmapStretchRect(YrlBitmap* dst, int32_t x, int32_t y, int32_t w, int32_t h, YrlBitmap* src,
                     int32_t sx, int32_t sy, int32_t sw, int32_t sh, int keyed, int32_t key)
{
    if (yrlbitmapClipstretch(dst, &x, &y, &w, &h, src, &sx, &sy, &sw, &sh)) return;
    // 16.16 steps; 64 bits so that sources of 32768 pixels or more still work.
    int64_t stepx = (int64_t)sw * 65536 / w, stepy = (int64_t)sh * 65536 / h;
    // Starting at 0 ties destination row 0 to source row sy; the fraction is truncated, not
    // rounded.
    int64_t fy = 0;
    for (int32_t j = 0; j < h; j++, fy += stepy) {
        uint8_t* d = bitmapPixel(dst, x, y + j);
        const uint8_t* row = bitmapPixel(src, sx, sy + (int32_t)(fy >> 16));
        int64_t fx = 0;
        for (int32_t i = 0; i < w; i++, d += 4, fx += stepx) {
            const uint8_t* s = row + (size_t)(fx >> 16) * 4;
            // A keyed source pixel leaves the destination pixel unchanged.
            if (keyed && isKey(s, (uint32_t)key)) continue;
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
        }
    }
}

void yrlbitmapStretch(YrlBitmap* dst, int32_t x, int32_t y, int32_t w, int32_t h, YrlBitmap* src,
                      int32_t sx, int32_t sy, int32_t sw, int32_t sh)
{
    bitmapStretchRect(dst, x, y, w, h, src, sx, sy, sw, sh, 0, 0);
}

void yrlbitmapStretchTransp(YrlBitmap* dst, int32_t x, int32_t y, int32_t w, int32_t h,
                            YrlBitmap* src, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                            int32_t key)
{
    bitmapStretchRect(dst, x, y, w, h, src, sx, sy, sw, sh, 1, key);
}
