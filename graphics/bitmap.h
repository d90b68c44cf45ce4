// Bitmaps: 32-bit pixels in memory (bytes blue, green, red, alpha), the
// operations that combine and convert them, and the natives of type Bitmap.
#ifndef YRL_GRAPHICS_BITMAP_H
#define YRL_GRAPHICS_BITMAP_H

#include <cstdint>

#include "core/memory.h"

struct _XImage;

struct YrlBitmap {
    VmContext* context;
    uint8_t* pixels;        // owned by the record, or by image once it exists
    int32_t pitch;          // 4 * width
    int32_t width;
    int32_t height;
    struct _XImage* image;  // made by the first screen copy
};

// ---------------------------------------------------------------------------
// The record.
// Null for a negative size, a size whose byte count does not fit, or a failed
// allocation. The pixels start as zero bytes.
YrlBitmap* yrlbitmapCreate(VmContext* context, int32_t width, int32_t height);
void yrlbitmapDelete(YrlBitmap* bitmap);   // null is ignored
// Null for nil and for a released value.
YrlBitmap* _bitmapGet(Value value);
// The pixels of a Bitmap value (rows `pitch` bytes apart) and its size; null
// for nil, a released value, and a bitmap without pixels.
uint8_t* bitmapPixels(Value value, int32_t* width, int32_t* height, int32_t* pitch);
// Release function of Bitmap values.
// Pushes a Bitmap value over the record (nil, and the record deleted, when
// the allocation fails).
Value bitmapPush(VmThread* thread, YrlBitmap* bitmap);
void yrlbitmapErase(YrlBitmap* bitmap, int32_t colour);
void yrlbitmapErasealpha(YrlBitmap* bitmap, int32_t alpha);

// ---------------------------------------------------------------------------
// Colour tables, filled once by initcolortab.
extern uint8_t coloradd[65536];     // [i + 256 j] = min(i + j, 255)
extern uint8_t colormul[65536];     // [i + 256 j] = i * j / 255
extern uint8_t colorclip[768];      // [k] = k - 256 limited to 0..255
extern uint8_t yuv_yr[256], yuv_yg[256], yuv_yb[256];
extern uint8_t yuv_ur[256], yuv_ug[256], yuv_ub[256];
extern uint8_t yuv_vr[256], yuv_vg[256], yuv_vb[256];
extern int32_t yuv_ru[256], yuv_rv[256], yuv_gu[256], yuv_gv[256], yuv_bu[256], yuv_bv[256];
void initcolortab();

// Clipping: 0 when something is left to draw (arguments updated), else -1.
int yrlbitmapClip(const YrlBitmap* dst, int32_t* x, int32_t* y, const YrlBitmap* src, int32_t* sx,
                  int32_t* sy, int32_t* w, int32_t* h);
int yrlbitmapClipdoublesrc(const YrlBitmap* dst, int32_t* x, int32_t* y, const YrlBitmap* src,
                           int32_t* sx, int32_t* sy, const YrlBitmap* mask, int32_t* mx, int32_t* my,
                           int32_t* w, int32_t* h);
int yrlbitmapClipstretch(const YrlBitmap* dst, int32_t* x, int32_t* y, int32_t* w, int32_t* h,
                         const YrlBitmap* src, int32_t* sx, int32_t* sy, int32_t* sw, int32_t* sh);

// Blits: destination rectangle at (x, y), source at (sx, sy), clipped first.
void yrlbitmapBlit(YrlBitmap* dst, int32_t x, int32_t y, YrlBitmap* src, int32_t sx, int32_t sy,
                   int32_t w, int32_t h);
void yrlbitmapBlitTransp(YrlBitmap* dst, int32_t x, int32_t y, YrlBitmap* src, int32_t sx,
                         int32_t sy, int32_t w, int32_t h, int32_t key);
void yrlbitmapBliteor(YrlBitmap* dst, int32_t x, int32_t y, YrlBitmap* src, int32_t sx, int32_t sy,
                      int32_t w, int32_t h);
void yrlbitmapBlitadd(YrlBitmap* dst, int32_t x, int32_t y, YrlBitmap* src, int32_t sx, int32_t sy,
                      int32_t w, int32_t h);
void yrlbitmapBlitmul(YrlBitmap* dst, int32_t x, int32_t y, YrlBitmap* src, int32_t sx, int32_t sy,
                      int32_t w, int32_t h);
void yrlbitmapBlitalphatogray(YrlBitmap* dst, int32_t x, int32_t y, YrlBitmap* src, int32_t sx,
                              int32_t sy, int32_t w, int32_t h);
void yrlbitmapBlitgraytoalpha(YrlBitmap* dst, int32_t x, int32_t y, YrlBitmap* src, int32_t sx,
                              int32_t sy, int32_t w, int32_t h);
void yrlbitmapBlitalpha(YrlBitmap* dst, int32_t x, int32_t y, YrlBitmap* src, int32_t sx,
                        int32_t sy, int32_t w, int32_t h);
void yrlbitmapBlitalphaEx(YrlBitmap* dst, int32_t x, int32_t y, YrlBitmap* src, int32_t sx,
                          int32_t sy, YrlBitmap* mask, int32_t mx, int32_t my, int32_t w, int32_t h);
void yrlbitmapBlitalphaconst(YrlBitmap* dst, int32_t x, int32_t y, YrlBitmap* src, int32_t sx,
                             int32_t sy, int32_t w, int32_t h, int32_t alpha);
void yrlbitmapBlitalphaconstTransp(YrlBitmap* dst, int32_t x, int32_t y, YrlBitmap* src,
                                   int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t alpha,
                                   int32_t key);
void yrlbitmapStretch(YrlBitmap* dst, int32_t x, int32_t y, int32_t w, int32_t h, YrlBitmap* src,
                      int32_t sx, int32_t sy, int32_t sw, int32_t sh);
void yrlbitmapStretchTransp(YrlBitmap* dst, int32_t x, int32_t y, int32_t w, int32_t h,
                            YrlBitmap* src, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                            int32_t key);

// ---------------------------------------------------------------------------
// Resampling, YUV, channels, pixel import and export. Array lengths are the
// caller's to check (W * H bytes, or (W / 2) * (H / 2) for the 2 x 2 forms).
void yrlbitmapScale(YrlBitmap* dst, const YrlBitmap* src);
void yrlbitmapRgb2yuv(YrlBitmap* bitmap);
void yrlbitmapYuv2rgb(YrlBitmap* bitmap);
void yrlbitmapRgb2yuv411(const YrlBitmap* bitmap, uint8_t* y, uint8_t* u, uint8_t* v);
void yrlbitmapYuv2rgb411(YrlBitmap* bitmap, const uint8_t* y, const uint8_t* u, const uint8_t* v);
void yrlbitmapExtract(const YrlBitmap* bitmap, uint8_t* bytes, int32_t channel);
void yrlbitmapInsert(YrlBitmap* bitmap, const uint8_t* bytes, int32_t channel);
void yrlbitmapExtract4(const YrlBitmap* bitmap, uint8_t* bytes, int32_t channel);
void yrlbitmapInsert4(YrlBitmap* bitmap, const uint8_t* bytes, int32_t channel);
// Packed buffers of W * H pixels, 4 (blue, green, red, alpha) or 3 bytes each.
void yrlbitmapImport32(YrlBitmap* bitmap, const uint8_t* buffer);
void yrlbitmapImport24(YrlBitmap* bitmap, const uint8_t* buffer);
void yrlbitmapImport32upsidedown(YrlBitmap* bitmap, const uint8_t* buffer);
void yrlbitmapImport24upsidedown(YrlBitmap* bitmap, const uint8_t* buffer);
// Colours 0xRRGGBB as language integers; nothing unless count is W * H.
void yrlbitmapImportyrl32(YrlBitmap* bitmap, const Value* elements, int64_t count);
void yrlbitmapExportyrl32(const YrlBitmap* bitmap, Value* elements);

// ---------------------------------------------------------------------------
// The table.
int bitmapInit(VmContext* context);
void bitmapRelease(void* userData);

// Natives of the bitmap table, in table order.
int bitmapCreate(VmThread* thread, void* userData);
int bitmapDestroy(VmThread* thread, void* userData);
int bitmapErase(VmThread* thread, void* userData);
int bitmapToWindow(VmThread* thread, void* userData);
int bitmapFromFile(VmThread* thread, void* userData);
int bitmapLine(VmThread* thread, void* userData);
int bitmapToBitmap(VmThread* thread, void* userData);
int bitmapStretch(VmThread* thread, void* userData);
int bitmapToBitmapEor(VmThread* thread, void* userData);
int bitmapToBitmapAdd(VmThread* thread, void* userData);
int bitmapToBitmapMul(VmThread* thread, void* userData);
int bitmapToBitmapAlpha(VmThread* thread, void* userData);
int bitmapToBitmapAlphaConst(VmThread* thread, void* userData);
int bitmapW(VmThread* thread, void* userData);
int bitmapH(VmThread* thread, void* userData);
int fontW(VmThread* thread, void* userData);
int fontH(VmThread* thread, void* userData);
int bitmapFromGif(VmThread* thread, void* userData);
int bitmapFromTab(VmThread* thread, void* userData);
int bitmapToTab(VmThread* thread, void* userData);
int bitmapBox(VmThread* thread, void* userData);
int bitmapBoxF(VmThread* thread, void* userData);
int bitmapCircleF(VmThread* thread, void* userData);
int bitmapCircle(VmThread* thread, void* userData);
int bitmapFlatPoly(VmThread* thread, void* userData);
int bitmapPoly(VmThread* thread, void* userData);
int bitmapPlot(VmThread* thread, void* userData);
int fontCreate(VmThread* thread, void* userData);
int fontDestroy(VmThread* thread, void* userData);
int bitmapToGif(VmThread* thread, void* userData);
int bitmapScale(VmThread* thread, void* userData);
int bitmapToJpg(VmThread* thread, void* userData);
int clipboardCopyS(VmThread* thread, void* userData);
int clipboardPasteS(VmThread* thread, void* userData);
int bitmapRgb2Yuv(VmThread* thread, void* userData);
int bitmapYuv2Rgb(VmThread* thread, void* userData);
int bitmapExtract(VmThread* thread, void* userData);
int bitmapInsert(VmThread* thread, void* userData);
int bitmapExtract4(VmThread* thread, void* userData);
int bitmapInsert4(VmThread* thread, void* userData);
int bitmapFromData(VmThread* thread, void* userData);
int bitmapBoxM(VmThread* thread, void* userData);
int fontFromData(VmThread* thread, void* userData);
int bitmapGet(VmThread* thread, void* userData);
int bitmapToPng(VmThread* thread, void* userData);
int bitmapEraseAlpha(VmThread* thread, void* userData);
int bitmapAlphaToGray(VmThread* thread, void* userData);
int bitmapGrayToAlpha(VmThread* thread, void* userData);

// The built-in font (font.cpp): loaded by bitmapInit, freed by bitmapRelease.
int initsystemfont();
void releasesystemfont();

// The screen side (bitmap_screen.cpp).
struct YrlWindow;
int yrlbitmapRequireDib(YrlBitmap* bitmap);
void yrlbitmapBlitScreen(YrlBitmap* bitmap, YrlWindow* window, int32_t x, int32_t y, int32_t sx,
                         int32_t sy, int32_t w, int32_t h);

#endif
