// Drawing primitives: pixels, clipped lines, runs, boxes, stippled boxes,
// ellipses, flat and textured polygons, and the natives that call them.
#include "graphics/bitmap_draw.h"

#include <cmath>
#include <cstdlib>

// Coordinates are carried in 64 bits: sums of 32-bit arguments (x + w - 1,
// x + trunc(a + c)) must not wrap before clipping.

// Float to integer, truncating toward zero. Values far outside any bitmap
// (huge boxes, a zero weight) are held at a bound so that nothing converts
// out of range.
static inline int64_t bitmapTrunc(double f)
{
    const double limit = 1e15;
    if (f != f) return 0;
    if (f > limit) return (int64_t)limit;
    if (f < -limit) return -(int64_t)limit;
    return (int64_t)f;
}

// Arithmetic shift right, rounding toward minus infinity.
static inline int64_t sar(int64_t v, int s)
{
    return v >= 0 ? v >> s : ~((~v) >> s);
}

static inline uint8_t* bitmapPixel(YrlBitmap* b, int64_t x, int64_t y)
{
    return b->pixels + (size_t)y * (size_t)b->pitch + (size_t)x * 4;
}

static inline void bitmapPut(uint8_t* p, uint32_t colour)
{
    p[0] = (uint8_t)colour;
    p[1] = (uint8_t)(colour >> 8);
    p[2] = (uint8_t)(colour >> 16);
}

static inline void plot(YrlBitmap* b, int64_t x, int64_t y, uint32_t colour)
{
    if (x >= 0 && x < b->width && y >= 0 && y < b->height) bitmapPut(bitmapPixel(b, x, y), colour);
}

// Clips a run on row y to the bitmap; false when nothing is left.
static bool cliprun(const YrlBitmap* b, int64_t* x1, int64_t* x2, int64_t y)
{
    if (y < 0 || y >= b->height) return false;
    if (*x1 > *x2) {
        int64_t t = *x1;
        *x1 = *x2;
        *x2 = t;
    }
    if (*x2 < 0 || *x1 >= b->width) return false;
    if (*x1 < 0) *x1 = 0;
    if (*x2 > b->width - 1) *x2 = b->width - 1;
    return true;
}

static void hline(YrlBitmap* b, int64_t x1, int64_t x2, int64_t y, uint32_t colour)
{
    if (!cliprun(b, &x1, &x2, y)) return;
    uint8_t* p = bitmapPixel(b, x1, y);
    for (int64_t x = x1; x <= x2; x++, p += 4) bitmapPut(p, colour);
}

static void htrame(YrlBitmap* b, int64_t x1, int64_t x2, int64_t y, uint32_t colour1,
                    uint32_t colour2)
{
    if (!cliprun(b, &x1, &x2, y)) return;
    uint8_t* p = bitmapPixel(b, x1, y);
    for (int64_t x = x1; x <= x2; x++, p += 4) bitmapPut(p, (x & 1) ? colour1 : colour2);
}

static void vline(YrlBitmap* b, int64_t x, int64_t y1, int64_t y2, uint32_t colour)
{
    if (x < 0 || x >= b->width) return;
    if (y1 > y2) {
        int64_t t = y1;
        y1 = y2;
        y2 = t;
    }
    if (y2 < 0 || y1 >= b->height) return;
    if (y1 < 0) y1 = 0;
    if (y2 > b->height - 1) y2 = b->height - 1;
    for (int64_t y = y1; y <= y2; y++) bitmapPut(bitmapPixel(b, x, y), colour);
}

// The rows first..last of a box that lie in the bitmap; false when none.
static bool bitmapClipRows(const YrlBitmap* b, int64_t y, int64_t h, int64_t* first, int64_t* last)
{
    *first = y < 0 ? 0 : y;
    *last = y + h - 1;
    if (*last > b->height - 1) *last = b->height - 1;
    return *first <= *last;
}

void yrlbitmapDrawplot(YrlBitmap* bitmap, int32_t x, int32_t y, int32_t colour)
{
    plot(bitmap, x, y, (uint32_t)colour);
}

void yrlbitmapDrawhorizontalline(YrlBitmap* bitmap, int32_t x1, int32_t x2, int32_t y,
                                 int32_t colour)
{
    hline(bitmap, x1, x2, y, (uint32_t)colour);
}

void yrlbitmapDrawhorizontaltrame(YrlBitmap* bitmap, int32_t x1, int32_t x2, int32_t y,
                                  int32_t colour1, int32_t colour2)
{
    htrame(bitmap, x1, x2, y, (uint32_t)colour1, (uint32_t)colour2);
}

void yrlbitmapDrawverticalline(YrlBitmap* bitmap, int32_t x, int32_t y1, int32_t y2,
                               int32_t colour)
{
    vline(bitmap, x, y1, y2, (uint32_t)colour);
}

// ---------------------------------------------------------------------------
// Lines.

// The clipped offset: (float) offset * (float) difference / (float) span.
static inline int64_t clipoffset(int64_t offset, int64_t difference, int64_t span)
{
    float p = (float)offset * (float)difference;
    return bitmapTrunc(p / (float)span);
}

// Clips both ends of a line to 0..max along one axis (a), moving the other
// coordinate (b) of a clipped end along the line; false when the line lies
// wholly beyond one side. Every span used is non-zero: its two ends lie on
// either side of the edge.
static bool clipAxis(int64_t* a1, int64_t* b1, int64_t* a2, int64_t* b2, int64_t max)
{
    if (*a1 < 0) {
        if (*a2 < 0) return false;
        *b1 += clipoffset(-*a1, *b2 - *b1, *a2 - *a1);
        *a1 = 0;
    }
    if (*a2 < 0) {
        *b2 += clipoffset(-*a2, *b1 - *b2, *a1 - *a2);
        *a2 = 0;
    }
    if (*a1 > max) {
        if (*a2 > max) return false;
        *b1 += clipoffset(max - *a1, *b2 - *b1, *a2 - *a1);
        *a1 = max;
    }
    if (*a2 > max) {
        *b2 += clipoffset(max - *a2, *b1 - *b2, *a1 - *a2);
        *a2 = max;
    }
    return true;
}

void yrlbitmapDrawline(YrlBitmap* bitmap, int32_t ax, int32_t ay, int32_t bx, int32_t by,
                       int32_t colour)
{
    int64_t x1 = ax, y1 = ay, x2 = bx, y2 = by;
    int64_t xmax = (int64_t)bitmap->width - 1, ymax = (int64_t)bitmap->height - 1;
    if (!clipAxis(&x1, &y1, &x2, &y2, xmax) || !clipAxis(&y1, &x1, &y2, &x2, ymax)) return;
    // The float clip can leave an end a pixel astray on very long lines:
    // each pixel is still checked.
    uint32_t c = (uint32_t)colour;
    int64_t dx = x2 > x1 ? x2 - x1 : x1 - x2;
    int64_t dy = y2 > y1 ? y2 - y1 : y1 - y2;
    if (dx >= dy) {
        if (x2 <= x1) {
            int64_t t = x1; x1 = x2; x2 = t;
            t = y1; y1 = y2; y2 = t;
        }
        int64_t step = y2 > y1 ? 1 : -1, err = dx >> 1, y = y1;
        for (int64_t x = x1; x <= x2; x++) {
            plot(bitmap, x, y, c);
            err += dy;
            if (err > dx) {
                err -= dx;
                y += step;
            }
        }
    } else {
        if (y2 <= y1) {
            int64_t t = x1; x1 = x2; x2 = t;
            t = y1; y1 = y2; y2 = t;
        }
        int64_t step = x2 > x1 ? 1 : -1, err = dy >> 1, x = x1;
        for (int64_t y = y1; y <= y2; y++) {
            plot(bitmap, x, y, c);
            err += dx;
            if (err > dy) {
                err -= dy;
                x += step;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Boxes.

void yrlbitmapDrawbox(YrlBitmap* bitmap, int32_t x, int32_t y, int32_t w, int32_t h,
                      int32_t colour)
{
    if (w <= 0 || h <= 0) return;
    int64_t x2 = (int64_t)x + w - 1, y2 = (int64_t)y + h - 1;
    uint32_t c = (uint32_t)colour;
    hline(bitmap, x, x2, y, c);
    hline(bitmap, x, x2, y2, c);
    vline(bitmap, x, y, y2, c);
    vline(bitmap, x2, y, y2, c);
}

void yrlbitmapDrawboxf(YrlBitmap* bitmap, int32_t x, int32_t y, int32_t w, int32_t h,
                       int32_t colour)
{
    if (w <= 0 || h <= 0) return;
    int64_t first, last, x2 = (int64_t)x + w - 1;
    if (!bitmapClipRows(bitmap, y, h, &first, &last)) return;
    for (int64_t r = first; r <= last; r++) hline(bitmap, x, x2, r, (uint32_t)colour);
}

void yrlbitmapDrawboxtrame(YrlBitmap* bitmap, int32_t x, int32_t y, int32_t w, int32_t h,
                           int32_t colour1, int32_t colour2, int32_t mode)
{
    if (w <= 0 || h <= 0) return;
    int64_t first, last, x2 = (int64_t)x + w - 1;
    if (!bitmapClipRows(bitmap, y, h, &first, &last)) return;
    uint32_t c1 = (uint32_t)colour1, c2 = (uint32_t)colour2;
    for (int64_t r = first; r <= last; r++) {
        bool odd = (r & 1) != 0;
        if (mode <= 0)
            hline(bitmap, x, x2, r, c2);
        else if (mode >= 4)
            hline(bitmap, x, x2, r, c1);
        else if (odd)
            htrame(bitmap, x, x2, r, c1, c2);
        else if (mode == 1)
            hline(bitmap, x, x2, r, c2);
        else if (mode == 2)
            htrame(bitmap, x, x2, r, c2, c1);
        else
            hline(bitmap, x, x2, r, c1);
    }
}

// ---------------------------------------------------------------------------
// Ellipses.

// Half-width of row i of an ellipse of half-axes a and b.
static float halfwidth(float a, float b, int64_t i)
{
    double t = (double)(b - (float)i) - 0.5;
    double q = 1.0 - t * t / (double)(b * b);
    // Only rows of boxes too large for float rounding fall below 0.
    return (float)(q > 0 ? sqrt(q) : 0.0) * a;
}

void yrlbitmapDrawcirclef(YrlBitmap* bitmap, int32_t x, int32_t y, int32_t w, int32_t h,
                          int32_t colour)
{
    if (w <= 0 || h <= 0) return;
    int64_t first, last;
    if (!bitmapClipRows(bitmap, y, h, &first, &last)) return;
    float a = ((float)w - 0.1f) / 2.0f, b = ((float)h - 0.1f) / 2.0f;
    for (int64_t r = first; r <= last; r++) {
        float c = halfwidth(a, b, r - y);
        hline(bitmap, x + bitmapTrunc(a - c), x + bitmapTrunc(a + c), r, (uint32_t)colour);
    }
}

// A run from s to e whose start is moved one step toward e: it joins the
// edge point of the row above.
static void bitmapEdge(YrlBitmap* bitmap, int64_t s, int64_t e, int64_t r, uint32_t colour)
{
    if (s > e) s--;
    else if (s < e) s++;
    hline(bitmap, s, e, r, colour);
}

void yrlbitmapDrawcircle(YrlBitmap* bitmap, int32_t x, int32_t y, int32_t w, int32_t h,
                         int32_t colour)
{
    if (w <= 0 || h <= 0) return;
    int64_t first, last;
    if (!bitmapClipRows(bitmap, y, h, &first, &last)) return;
    float a = ((float)w - 0.1f) / 2.0f, b = ((float)h - 0.1f) / 2.0f;
    // Rows above the bitmap are skipped: each row needs only the half-width
    // of the row before it.
    for (int64_t r = first; r <= last; r++) {
        int64_t i = r - y;
        float p = i == 0 ? -1.0f : halfwidth(a, b, i - 1);
        float c = i == (int64_t)h - 1 ? 0.0f : halfwidth(a, b, i);
        bitmapEdge(bitmap, x + bitmapTrunc(a + p), x + bitmapTrunc(a + c), r, (uint32_t)colour);
        bitmapEdge(bitmap, x + bitmapTrunc(a - p), x + bitmapTrunc(a - c), r, (uint32_t)colour);
    }
}

// ---------------------------------------------------------------------------
// Polygons.

// One side of the edge walk: follows the vertex array in one direction from
// the top vertex, holding the values of the current row.
struct PolyWalker {
    int32_t target;
    int32_t direction;   // +1 forward, -1 backward
    float x, weight, u, v;
    float dx, dweight, du, dv;
};

static void walkerStart(PolyWalker* k, int32_t top, int32_t direction)
{
    k->target = top;
    k->direction = direction;
    k->x = k->weight = k->u = k->v = 0.0f;
    k->dx = k->dweight = k->du = k->dv = 0.0f;
}

static void walkerRow(PolyWalker* k, const YrlVertex* vs, int32_t n, int64_t row, int64_t ymax)
{
    if ((int64_t)vs[k->target].y > row) {
        k->x += k->dx;
        k->weight += k->dweight;
        k->u += k->du;
        k->v += k->dv;
        return;
    }
    // Ends: below ymax some vertex lies under the row.
    int32_t start;
    do {
        start = k->target;
        k->target = k->direction > 0 ? (start + 1 == n ? 0 : start + 1)
                                     : (start == 0 ? n - 1 : start - 1);
    } while ((int64_t)vs[k->target].y <= row && row < ymax);
    const YrlVertex* s = &vs[start];
    const YrlVertex* t = &vs[k->target];
    k->x = (float)s->x;
    k->weight = s->weight;
    k->u = s->u;
    k->v = s->v;
    k->dx = k->dweight = k->du = k->dv = 0.0f;
    if (row < ymax) {
        float dy = (float)((int64_t)t->y - s->y);
        k->dx = (float)((int64_t)t->x - s->x) / dy;
        k->dweight = (t->weight - s->weight) / dy;
        k->du = (t->u - s->u) / dy;
        k->dv = (t->v - s->v) / dy;
        if ((int64_t)s->y < row) {
            // The first rows were above the bitmap.
            float skipped = (float)(row - s->y);
            k->x += skipped * k->dx;
            k->weight += skipped * k->dweight;
            k->u += skipped * k->du;
            k->v += skipped * k->dv;
        }
    }
}

typedef void (*PolyRowFn)(YrlBitmap* bitmap, int64_t row, const PolyWalker* a, const PolyWalker* b,
                       const void* data);

static void polyWalk(YrlBitmap* bitmap, const YrlVertex* vs, int32_t n, PolyRowFn fill,
                      const void* data)
{
    if (!vs || n < 3) return;
    int32_t top = 0;
    int64_t ymax = vs[0].y;
    for (int32_t i = 1; i < n; i++) {
        if (vs[i].y < vs[top].y) top = i;
        if (vs[i].y > ymax) ymax = vs[i].y;
    }
    PolyWalker a, b;
    walkerStart(&a, top, 1);
    walkerStart(&b, top, -1);
    for (int64_t row = vs[top].y < 0 ? 0 : vs[top].y; row <= ymax && row < bitmap->height; row++) {
        walkerRow(&a, vs, n, row, ymax);
        walkerRow(&b, vs, n, row, ymax);
        fill(bitmap, row, &a, &b, data);
    }
}

static void flatRow(YrlBitmap* bitmap, int64_t row, const PolyWalker* a, const PolyWalker* b,
                     const void* data)
{
    hline(bitmap, bitmapTrunc(a->x), bitmapTrunc(b->x), row, *(const uint32_t*)data);
}

void yrlbitmapDrawflatpoly(YrlBitmap* bitmap, const YrlVertex* vertices, int32_t n, int32_t colour)
{
    uint32_t c = (uint32_t)colour;
    polyWalk(bitmap, vertices, n, flatRow, &c);
}

struct PolyTexture {
    const YrlBitmap* bitmap;
    bool wrap;
    bool keyed;
    int32_t key;
};

// Writes the texel of the 16.16 coordinates (ui, vi) to the pixel p.
static inline void bitmapTexel(uint8_t* p, const PolyTexture* t, int64_t ui, int64_t vi)
{
    const YrlBitmap* tb = t->bitmap;
    int64_t tx = sar(ui, 16), ty = sar(vi, 16);
    if (t->wrap) {
        tx %= tb->width;
        if (tx < 0) tx += tb->width;
        ty %= tb->height;
        if (ty < 0) ty += tb->height;
    } else {
        // Block-wise stepping may stray a fraction of a texel outside.
        if (tx < 0) tx = 0;
        if (tx >= tb->width) tx = tb->width - 1;
        if (ty < 0) ty = 0;
        if (ty >= tb->height) ty = tb->height - 1;
    }
    const uint8_t* s = tb->pixels + (size_t)ty * (size_t)tb->pitch + (size_t)tx * 4;
    if (t->keyed && ((int32_t)s[2] << 16 | (int32_t)s[1] << 8 | (int32_t)s[0]) == t->key) return;
    p[0] = s[0];
    p[1] = s[1];
    p[2] = s[2];
}

static void textureRow(YrlBitmap* bitmap, int64_t row, const PolyWalker* a, const PolyWalker* b,
                        const void* data)
{
    const PolyTexture* t = (const PolyTexture*)data;
    int64_t xa = bitmapTrunc(a->x), xb = bitmapTrunc(b->x);
    if (xb <= xa) return;
    float q = a->weight, U = a->u * 65536.0f, V = a->v * 65536.0f;
    float n = (float)(xb - xa);
    float dq = (b->weight - a->weight) / n;
    float dU = (b->u - a->u) * 65536.0f / n;
    float dV = (b->v - a->v) * 65536.0f / n;
    if (xa < 0) {
        float skipped = (float)(-xa);
        q += skipped * dq;
        U += skipped * dU;
        V += skipped * dV;
        xa = 0;
    }
    // The span ends before xb: limited to the width, the last column is drawn
    // as it would be were the bitmap wider.
    if (xb > bitmap->width) xb = bitmap->width;
    if (xb <= xa) return;
    uint8_t* p = bitmapPixel(bitmap, xa, row);
    int64_t ui = bitmapTrunc(U / q), vi = bitmapTrunc(V / q);
    // One division per 16 pixels; linear steps inside the block.
    while (xb - xa > 15) {
        float r = 1.0f / (q + 16.0f * dq);
        U += 16.0f * dU;
        V += 16.0f * dV;
        int64_t ue = bitmapTrunc(U * r), ve = bitmapTrunc(V * r);
        int64_t du = sar(ue - ui, 4), dv = sar(ve - vi, 4);
        for (int k = 0; k < 16; k++, p += 4) {
            bitmapTexel(p, t, ui, vi);
            ui += du;
            vi += dv;
            q += dq;
        }
        xa += 16;
    }
    int64_t m = xb - xa;
    if (m <= 0) return;
    U += (float)m * dU;
    V += (float)m * dV;
    float r = 1.0f / (q + (float)m * dq);
    int64_t ue = bitmapTrunc(U * r), ve = bitmapTrunc(V * r);
    int64_t du = (ue - ui) / m, dv = (ve - vi) / m;
    for (int64_t k = 0; k < m; k++, p += 4) {
        bitmapTexel(p, t, ui, vi);
        ui += du;
        vi += dv;
    }
}

static void texturePoly(YrlBitmap* bitmap, const YrlVertex* vertices, int32_t n,
                         const YrlBitmap* texture, bool wrap, bool keyed, int32_t key)
{
    if (!texture || texture->width <= 0 || texture->height <= 0) return;
    PolyTexture t = {texture, wrap, keyed, key};
    polyWalk(bitmap, vertices, n, textureRow, &t);
}

void yrlbitmapDrawpoly(YrlBitmap* bitmap, const YrlVertex* vertices, int32_t n,
                       const YrlBitmap* texture)
{
    texturePoly(bitmap, vertices, n, texture, false, false, 0);
}

void yrlbitmapDrawpolybigger(YrlBitmap* bitmap, const YrlVertex* vertices, int32_t n,
                             const YrlBitmap* texture)
{
    texturePoly(bitmap, vertices, n, texture, true, false, 0);
}

void yrlbitmapDrawpolycolorkey(YrlBitmap* bitmap, const YrlVertex* vertices, int32_t n,
                               const YrlBitmap* texture, int32_t key)
{
    texturePoly(bitmap, vertices, n, texture, false, true, key);
}

void yrlbitmapDrawpolybiggercolorkey(YrlBitmap* bitmap, const YrlVertex* vertices, int32_t n,
                                     const YrlBitmap* texture, int32_t key)
{
    texturePoly(bitmap, vertices, n, texture, true, true, key);
}

// ---------------------------------------------------------------------------
// Natives.

static inline bool isTab(Value v, int32_t slots)
{
    return valIsRef(v) && blockType(valToBlock(v)) == BLOCK_TAB && tabSize(v) >= slots;
}

// The vertices of a list of tuples of 2 ([x y]) or 4 ([x y u v]) integers,
// nil elements skipped; null (count 0) when the list holds fewer than 3
// others or the array cannot be allocated. With a texture, *outside tells
// whether a texture coordinate lies outside it. Nothing here allocates on
// the heap, so the list stays where it is.
static YrlVertex* bitmapVertices(Value list, int32_t fields, const YrlBitmap* texture, bool* outside,
                            int32_t* count)
{
    *count = 0;
    if (outside) *outside = false;
    int64_t n = 0;
    for (Value cell = list; isTab(cell, 2); cell = tabGet(cell, 1))
        if (isTab(tabGet(cell, 0), fields)) n++;
    if (n < 3 || n > INT32_MAX / (int64_t)sizeof(YrlVertex)) return nullptr;
    YrlVertex* vs = (YrlVertex*)malloc((size_t)n * sizeof(YrlVertex));
    if (!vs) return nullptr;
    int32_t i = 0;
    for (Value cell = list; isTab(cell, 2) && i < n; cell = tabGet(cell, 1)) {
        Value e = tabGet(cell, 0);
        if (!isTab(e, fields)) continue;
        vs[i].x = valToInt(tabGet(e, 0));
        vs[i].y = valToInt(tabGet(e, 1));
        vs[i].weight = 1.0f;
        vs[i].u = vs[i].v = 0.0f;
        if (fields >= 4) {
            int32_t u = valToInt(tabGet(e, 2)), v = valToInt(tabGet(e, 3));
            vs[i].u = (float)u;
            vs[i].v = (float)v;
            if (texture && outside && (u < 0 || u >= texture->width || v < 0 || v >= texture->height))
                *outside = true;
        }
        i++;
    }
    *count = i;
    return vs;
}

// The natives of a bitmap and five integers (two corners, or a corner, a
// size and a colour), drawn by one operation.
typedef void (*DrawFive)(YrlBitmap*, int32_t, int32_t, int32_t, int32_t, int32_t);
static int drawFive(VmThread* thread, DrawFive draw)
{
    YrlBitmap* b = _bitmapGet(nativeArg(thread, 6, 0));
    if (b)
        draw(b, nativeArgInt(thread, 6, 1), nativeArgInt(thread, 6, 2), nativeArgInt(thread, 6, 3),
             nativeArgInt(thread, 6, 4), nativeArgInt(thread, 6, 5));
    return nativeReturnFirst(thread, 6);
}

int bitmapPlot(VmThread* thread, void*)
{
    YrlBitmap* b = _bitmapGet(nativeArg(thread, 4, 0));
    if (b) yrlbitmapDrawplot(b, nativeArgInt(thread, 4, 1), nativeArgInt(thread, 4, 2), nativeArgInt(thread, 4, 3));
    return nativeReturnFirst(thread, 4);
}

int bitmapLine(VmThread* thread, void*) { return drawFive(thread, yrlbitmapDrawline); }

int bitmapBox(VmThread* thread, void*) { return drawFive(thread, yrlbitmapDrawbox); }

// A nil width or height stands for the bitmap's.
static void boxSize(VmThread* thread, int arity, const YrlBitmap* b, int32_t* w, int32_t* h)
{
    Value vw = nativeArg(thread, arity, 3), vh = nativeArg(thread, arity, 4);
    *w = vw == NIL ? b->width : valToInt(vw);
    *h = vh == NIL ? b->height : valToInt(vh);
}

int bitmapBoxF(VmThread* thread, void*)
{
    YrlBitmap* b = _bitmapGet(nativeArg(thread, 6, 0));
    if (b) {
        int32_t w, h;
        boxSize(thread, 6, b, &w, &h);
        yrlbitmapDrawboxf(b, nativeArgInt(thread, 6, 1), nativeArgInt(thread, 6, 2), w, h,
                          nativeArgInt(thread, 6, 5));
    }
    return nativeReturnFirst(thread, 6);
}

int bitmapBoxM(VmThread* thread, void*)
{
    YrlBitmap* b = _bitmapGet(nativeArg(thread, 8, 0));
    if (b) {
        int32_t w, h;
        boxSize(thread, 8, b, &w, &h);
        yrlbitmapDrawboxtrame(b, nativeArgInt(thread, 8, 1), nativeArgInt(thread, 8, 2), w, h,
                              nativeArgInt(thread, 8, 5), nativeArgInt(thread, 8, 6), nativeArgInt(thread, 8, 7));
    }
    return nativeReturnFirst(thread, 8);
}

int bitmapCircle(VmThread* thread, void*) { return drawFive(thread, yrlbitmapDrawcircle); }

int bitmapCircleF(VmThread* thread, void*) { return drawFive(thread, yrlbitmapDrawcirclef); }

int bitmapFlatPoly(VmThread* thread, void*)
{
    YrlBitmap* b = _bitmapGet(nativeArg(thread, 3, 0));
    if (b) {
        int32_t n;
        YrlVertex* vs = bitmapVertices(nativeArg(thread, 3, 1), 2, nullptr, nullptr, &n);
        if (vs) yrlbitmapDrawflatpoly(b, vs, n, nativeArgInt(thread, 3, 2));
        free(vs);
    }
    return nativeReturnFirst(thread, 3);
}

int bitmapPoly(VmThread* thread, void*)
{
    YrlBitmap* b = _bitmapGet(nativeArg(thread, 4, 0));
    YrlBitmap* t = _bitmapGet(nativeArg(thread, 4, 2));
    if (b && t) {
        int32_t n;
        bool wrap;
        YrlVertex* vs = bitmapVertices(nativeArg(thread, 4, 1), 4, t, &wrap, &n);
        if (vs) {
            Value key = nativeArg(thread, 4, 3);
            if (key == NIL) {
                if (wrap) yrlbitmapDrawpolybigger(b, vs, n, t);
                else yrlbitmapDrawpoly(b, vs, n, t);
            } else {
                if (wrap) yrlbitmapDrawpolybiggercolorkey(b, vs, n, t, valToInt(key));
                else yrlbitmapDrawpolycolorkey(b, vs, n, t, valToInt(key));
            }
        }
        free(vs);
    }
    return nativeReturnFirst(thread, 4);
}
