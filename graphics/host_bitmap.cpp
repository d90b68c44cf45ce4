// The Bitmap record, its release, and the bitmap native table.
#include "graphics/bitmap.h"
#include "graphics/font.h"

#include <cstdlib>
#include <cstring>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "host/host.h"

// ---------------------------------------------------------------------------
// The record.

YrlBitmap* yrlbitmapCreate(VmContext* context, int32_t width, int32_t height)
{
    // Negative sizes give null. Zero is allowed and gives an empty bitmap.
    if (width < 0 || height < 0) return nullptr;
    // The pitch and every row offset stay within 32 bits.
    int64_t bytes = (int64_t)width * height * 4;
    // Both the pitch and the total size must fit in 32 bits. Example: 30000 x 20000 pixels needs
    // 2,400,000,000 bytes, which is above INT32_MAX, so the request is refused before anything is
    // allocated.
    if ((int64_t)width * 4 > INT32_MAX || bytes > INT32_MAX) return nullptr;
    YrlBitmap* bitmap = (YrlBitmap*)calloc(1, sizeof(YrlBitmap));
    if (!bitmap) return nullptr;
    // Zeroed so that nothing reads bytes never given a value; one byte at
    // least so that an empty bitmap still owns a block.
    bitmap->pixels = (uint8_t*)calloc(bytes ? (size_t)bytes : 1, 1);
    // If the pixel block cannot be had, the record is freed too, so a failed create leaks nothing.
    if (!bitmap->pixels) {
        free(bitmap);
        return nullptr;
    }
    bitmap->context = context;
    // Four bytes per pixel and no row padding: the pitch is exactly width * 4, the figure checked
    // above.
    bitmap->pitch = width * 4;
    bitmap->width = width;
    bitmap->height = height;
    // Without an image the pixels belong to the record, and yrlbitmapDelete frees them itself.
    bitmap->image = nullptr;
    return bitmap;
}

void yrlbitmapDelete(YrlBitmap* bitmap)
{
    // Null is ignored, so the release hook may pass any record.
    if (!bitmap) return;
    // The image owns the pixels once it exists.
    if (bitmap->image)
        XDestroyImage(bitmap->image);
    else
        free(bitmap->pixels);
    free(bitmap);
}


// For nil, a released bitmap or one without pixels, this returns null and leaves the
// out-parameters untouched. Otherwise all three out-parameters must be non-null.
uint8_t* bitmapPixels(Value value, int32_t* width, int32_t* height, int32_t* pitch)
{
    YrlBitmap* bitmap = _bitmapGet(value);
    if (!bitmap || !bitmap->pixels) return nullptr;
    *width = bitmap->width;
    *height = bitmap->height;
    *pitch = bitmap->pitch;
    return bitmap->pixels;
}

// The release function of the bitmap type, given the record it holds: the record is deleted
// together with its pixels or its image.
static void bmpRelease(VmContext*, void* record) { yrlbitmapDelete((YrlBitmap*)record); }

static const ExternalType bitmapType = {"bitmap", bmpRelease, nullptr};

// The natives below treat a null result as no bitmap: they return nil or skip the work.
YrlBitmap* _bitmapGet(Value value) { return (YrlBitmap*)nativeRecord(value, &bitmapType); }

// The size given with the record counts the record and all its pixel rows. A null bitmap gives 0.
Value bitmapPush(VmThread* thread, YrlBitmap* bitmap) { return nativePushRecord(thread, &bitmapType, bitmap, bitmap ? sizeof(YrlBitmap) + (size_t)bitmap->pitch * (size_t)bitmap->height : 0); }

void yrlbitmapErase(YrlBitmap* bitmap, int32_t colour)
{
    // Only the low 24 bits of the colour are kept: 0x12345678 becomes 0x345678.
    uint32_t word = ((uint32_t)colour & 0xFFFFFFu) | 0xFF000000u;
    // Pixels are stored blue, green, red, alpha. Example: 0x345678 is written as 0x78, 0x56, 0x34,
    // 0xFF, so erasing also makes every pixel opaque.
    uint8_t px[4] = {(uint8_t)word, (uint8_t)(word >> 8), (uint8_t)(word >> 16), 0xFF};
    for (int32_t y = 0; y < bitmap->height; y++) {
        // Row offsets are computed in size_t, and each row starts at y * pitch.
        uint8_t* p = bitmap->pixels + (size_t)y * (size_t)bitmap->pitch;
        for (int32_t x = 0; x < bitmap->width; x++, p += 4) memcpy(p, px, 4);
    }
}

void yrlbitmapErasealpha(YrlBitmap* bitmap, int32_t alpha)
{
    // Only the low 8 bits are used: 300 becomes 44. Byte 3 of each pixel, its alpha, is the only
    // byte written.
    uint8_t a = (uint8_t)alpha;
    for (int32_t y = 0; y < bitmap->height; y++) {
        uint8_t* p = bitmap->pixels + (size_t)y * (size_t)bitmap->pitch + 3;
        for (int32_t x = 0; x < bitmap->width; x++, p += 4) *p = a;
    }
}

// ---------------------------------------------------------------------------
// Natives.

int bitmapCreate(VmThread* thread, void*)
{
    int32_t w = nativeArgInt(thread, 2, 0), h = nativeArgInt(thread, 2, 1);
    // Negative sizes give nil before any allocation is tried.
    if (w < 0 || h < 0) return nativeReturn(thread, 2, NIL);
    YrlBitmap* b = yrlbitmapCreate(thread->context, w, h);
    // A size above the 32-bit limits, or a failed allocation, also gives nil.
    if (!b) return nativeReturn(thread, 2, NIL);
    bitmapPush(thread, b);
    // The record just pushed is the result.
    return nativeReturnTop(thread, 2);
}

int bitmapDestroy(VmThread* thread, void*)
{
    Value v = nativeArg(thread, 1, 0);
    // Only a live bitmap is released. Nil and already released values do nothing.
    if (_bitmapGet(v)) memoryExternalRelease(thread->context, valToBlock(v));
    return 0;
}

int bitmapErase(VmThread* thread, void*)
{
    YrlBitmap* b = _bitmapGet(nativeArg(thread, 2, 0));
    if (b) yrlbitmapErase(b, nativeArgInt(thread, 2, 1));
    return nativeReturnFirst(thread, 2);
}

int bitmapEraseAlpha(VmThread* thread, void*)
{
    YrlBitmap* b = _bitmapGet(nativeArg(thread, 2, 0));
    if (b) yrlbitmapErasealpha(b, nativeArgInt(thread, 2, 1));
    return nativeReturnFirst(thread, 2);
}

int bitmapW(VmThread* thread, void*)
{
    YrlBitmap* b = _bitmapGet(nativeArg(thread, 1, 0));
    return nativeReturn(thread, 1, b ? valInt(b->width) : NIL);
}

int bitmapH(VmThread* thread, void*)
{
    YrlBitmap* b = _bitmapGet(nativeArg(thread, 1, 0));
    return nativeReturn(thread, 1, b ? valInt(b->height) : NIL);
}

int bitmapGet(VmThread* thread, void*)
{
    YrlBitmap* b = _bitmapGet(nativeArg(thread, 3, 0));
    int32_t x = nativeArgInt(thread, 3, 1), y = nativeArgInt(thread, 3, 2);
    Value result = NIL;
    // A missing bitmap or coordinates outside it give nil.
    if (b && x >= 0 && x < b->width && y >= 0 && y < b->height) {
        const uint8_t* p = b->pixels + (size_t)y * (size_t)b->pitch + (size_t)x * 4;
        // The colour is rebuilt as 0xRRGGBB from the stored blue, green and red bytes, and alpha
        // is dropped. Example: bytes 0x78, 0x56, 0x34 give 0x345678.
        result = valInt((int32_t)p[2] << 16 | (int32_t)p[1] << 8 | p[0]);
    }
    return nativeReturn(thread, 3, result);
}

int bitmapFromTab(VmThread* thread, void*)
{
    YrlBitmap* b = _bitmapGet(nativeArg(thread, 2, 0));
    Value tab = nativeArg(thread, 2, 1);
    // The copy happens only when the table has exactly width * height slots. A 4 x 3 bitmap needs
    // a 12-slot table; any other table leaves the bitmap as it was.
    if (b && valIsRef(tab) && (int64_t)tabSize(tab) == (int64_t)b->width * b->height)
        yrlbitmapImportyrl32(b, blockSlots(valToBlock(tab)), tabSize(tab));
    return nativeReturnFirst(thread, 2);
}

int bitmapToTab(VmThread* thread, void*)
{
    YrlBitmap* b = _bitmapGet(nativeArg(thread, 1, 0));
    if (!b) return nativeReturn(thread, 1, NIL);
    int64_t n = (int64_t)b->width * b->height;
    // The count must leave one slot below MEMORY_MAX_SLOTS, and that bound lets the int32_t cast
    // below keep the value; a larger bitmap gives nil.
    if (n > MEMORY_MAX_SLOTS - 1) return nativeReturn(thread, 1, NIL);
    // The push puts one more value on the stack, so the argument is then read as the first of two.
    Value tab = stackPushmalloc(thread, (int32_t)n, BLOCK_TAB);
    // The allocation may have collected: the record is read again.
    b = _bitmapGet(nativeArg(thread, 2, 0));
    // If the table could not be allocated, or the bitmap is gone after the collection, the pushed
    // slot becomes nil and the result is nil.
    if (tab != NIL && b) yrlbitmapExportyrl32(b, blockSlots(valToBlock(tab)));
    else stackSet(thread, 0, NIL);
    return nativeReturnTop(thread, 1);
}

int bitmapScale(VmThread* thread, void*)
{
    YrlBitmap* d = _bitmapGet(nativeArg(thread, 2, 0));
    YrlBitmap* s = _bitmapGet(nativeArg(thread, 2, 1));
    if (d && s) yrlbitmapScale(d, s);
    return nativeReturnFirst(thread, 2);
}

int bitmapRgb2Yuv(VmThread* thread, void*)
{
    YrlBitmap* b = _bitmapGet(nativeArg(thread, 1, 0));
    if (b) yrlbitmapRgb2yuv(b);
    return 0;
}

int bitmapYuv2Rgb(VmThread* thread, void*)
{
    YrlBitmap* b = _bitmapGet(nativeArg(thread, 1, 0));
    if (b) yrlbitmapYuv2rgb(b);
    return 0;
}

// Channel copies: buffer or string first, then the bitmap and the channel.
typedef void (*ChannelOut)(const YrlBitmap*, uint8_t*, int32_t);
typedef void (*ChannelIn)(YrlBitmap*, const uint8_t*, int32_t);

// Exactly one of out and in is non-null at each call site, and it picks the direction of the copy.
static int bitmapChannel(VmThread* thread, ChannelOut out, ChannelIn in, int blocks)
{
    Value bytes = nativeArg(thread, 3, 0);
    YrlBitmap* b = _bitmapGet(nativeArg(thread, 3, 1));
    int32_t channel = nativeArgInt(thread, 3, 2);
    // Only channels 0 to 2 are accepted; any other channel, a missing bitmap or a non-reference
    // buffer does nothing.
    if (b && valIsRef(bytes) && channel >= 0 && channel <= 2) {
        // With blocks, the length must be (width / 2) * (height / 2), using integer division;
        // otherwise it is width * height. Example: a 5 x 3 bitmap needs 2 bytes with blocks and 15
        // without.
        int64_t need = blocks ? (int64_t)(b->width / 2) * (b->height / 2) : (int64_t)b->width * b->height;
        // A buffer of any other length is left alone.
        if ((int64_t)valStrLength(bytes) == need) {
            uint8_t* p = (uint8_t*)valStrStart(bytes);
            if (out)
                out(b, p, channel);
            else
                in(b, p, channel);
        }
    }
    return nativeReturnFirst(thread, 3);
}

int bitmapExtract(VmThread* thread, void*) { return bitmapChannel(thread, yrlbitmapExtract, nullptr, 0); }
int bitmapInsert(VmThread* thread, void*) { return bitmapChannel(thread, nullptr, yrlbitmapInsert, 0); }
int bitmapExtract4(VmThread* thread, void*) { return bitmapChannel(thread, yrlbitmapExtract4, nullptr, 1); }
int bitmapInsert4(VmThread* thread, void*) { return bitmapChannel(thread, nullptr, yrlbitmapInsert4, 1); }

// Blits: destination, x, y, source, sx, sy, w, h; nil w or h is the source's.
struct BlitArgs {
    YrlBitmap* d;
    YrlBitmap* s;
    int32_t x, y, sx, sy, w, h;
};

// wIndex is where w and h sit among the arguments: 6 for the plain blits, 9 when a mask and its
// position come first. Returns 0 when both bitmaps are live and the sizes are not negative, -1
// otherwise.
static int bitmapBlitArgs(VmThread* thread, int arity, int wIndex, BlitArgs* a)
{
    a->d = _bitmapGet(nativeArg(thread, arity, 0));
    a->s = _bitmapGet(nativeArg(thread, arity, 3));
    if (!a->d || !a->s) return -1;
    a->x = nativeArgInt(thread, arity, 1);
    a->y = nativeArgInt(thread, arity, 2);
    a->sx = nativeArgInt(thread, arity, 4);
    a->sy = nativeArgInt(thread, arity, 5);
    Value w = nativeArg(thread, arity, wIndex), h = nativeArg(thread, arity, wIndex + 1);
    // A nil w or h takes the source's whole size. Example: with a 64 x 32 source and both nil, the
    // blit is 64 x 32 from (sx, sy).
    a->w = w == NIL ? a->s->width : valToInt(w);
    a->h = h == NIL ? a->s->height : valToInt(h);
    // A negative size cancels the blit; zero is passed through.
    if (a->w < 0 || a->h < 0) return -1;
    return 0;
}

typedef void (*BlitOp)(YrlBitmap*, int32_t, int32_t, YrlBitmap*, int32_t, int32_t, int32_t, int32_t);

static int bitmapBlitNative(VmThread* thread, BlitOp op)
{
    BlitArgs a;
    // 0 means the arguments are usable; on -1 nothing is drawn, but the first argument is still
    // returned.
    if (!bitmapBlitArgs(thread, 8, 6, &a)) op(a.d, a.x, a.y, a.s, a.sx, a.sy, a.w, a.h);
    return nativeReturnFirst(thread, 8);
}

int bitmapToBitmap(VmThread* thread, void*)
{
    BlitArgs a;
    if (!bitmapBlitArgs(thread, 9, 6, &a)) {
        // The ninth argument is a key colour: nil gives a plain copy, and anything else goes to
        // the keyed blit as an integer.
        Value key = nativeArg(thread, 9, 8);
        if (key == NIL)
            yrlbitmapBlit(a.d, a.x, a.y, a.s, a.sx, a.sy, a.w, a.h);
        else
            yrlbitmapBlitTransp(a.d, a.x, a.y, a.s, a.sx, a.sy, a.w, a.h, valToInt(key));
    }
    return nativeReturnFirst(thread, 9);
}

int bitmapToBitmapEor(VmThread* thread, void*) { return bitmapBlitNative(thread, yrlbitmapBliteor); }
int bitmapToBitmapAdd(VmThread* thread, void*) { return bitmapBlitNative(thread, yrlbitmapBlitadd); }
int bitmapToBitmapMul(VmThread* thread, void*) { return bitmapBlitNative(thread, yrlbitmapBlitmul); }
int bitmapAlphaToGray(VmThread* thread, void*) { return bitmapBlitNative(thread, yrlbitmapBlitalphatogray); }
int bitmapGrayToAlpha(VmThread* thread, void*) { return bitmapBlitNative(thread, yrlbitmapBlitgraytoalpha); }

int bitmapToBitmapAlpha(VmThread* thread, void*)
{
    // destination, x, y, source, sx, sy, mask, mx, my, w, h
    BlitArgs a;
    // Here w and h are the last two of eleven arguments, after the mask, mx and my.
    if (!bitmapBlitArgs(thread, 11, 9, &a)) {
        Value maskValue = nativeArg(thread, 11, 6);
        // Without a mask, the blend draws through the plain alpha blit.
        if (maskValue == NIL) {
            yrlbitmapBlitalpha(a.d, a.x, a.y, a.s, a.sx, a.sy, a.w, a.h);
        } else {
            // A released mask draws nothing, as any released bitmap argument.
            YrlBitmap* m = _bitmapGet(maskValue);
            if (m)
                yrlbitmapBlitalphaEx(a.d, a.x, a.y, a.s, a.sx, a.sy, m, nativeArgInt(thread, 11, 7),
                                     nativeArgInt(thread, 11, 8), a.w, a.h);
        }
    }
    return nativeReturnFirst(thread, 11);
}

int bitmapToBitmapAlphaConst(VmThread* thread, void*)
{
    // destination, x, y, source, sx, sy, w, h, alpha, key
    BlitArgs a;
    if (!bitmapBlitArgs(thread, 10, 6, &a)) {
        // Alpha keeps its low 8 bits: 256 becomes 0 and -1 becomes 255.
        int32_t alpha = (int32_t)((uint32_t)nativeArgInt(thread, 10, 8) & 255u);
        Value key = nativeArg(thread, 10, 9);
        if (key == NIL)
            yrlbitmapBlitalphaconst(a.d, a.x, a.y, a.s, a.sx, a.sy, a.w, a.h, alpha);
        else
            yrlbitmapBlitalphaconstTransp(a.d, a.x, a.y, a.s, a.sx, a.sy, a.w, a.h, alpha,
                                          valToInt(key));
    }
    return nativeReturnFirst(thread, 10);
}

int bitmapStretch(VmThread* thread, void*)
{
    // destination, x, y, w, h, source, sx, sy, sw, sh, key: no defaults
    YrlBitmap* d = _bitmapGet(nativeArg(thread, 11, 0));
    YrlBitmap* s = _bitmapGet(nativeArg(thread, 11, 5));
    if (d && s) {
        // All eleven arguments are read as integers. The bitmap slots 0 and 5 are never used, and
        // slot 10 is used only when the key is not nil. Nil sizes get no default here, unlike the
        // blits.
        int32_t v[11];
        for (int i = 0; i < 11; i++) v[i] = nativeArgInt(thread, 11, i);
        Value key = nativeArg(thread, 11, 10);
        if (key == NIL)
            yrlbitmapStretch(d, v[1], v[2], v[3], v[4], s, v[6], v[7], v[8], v[9]);
        else
            yrlbitmapStretchTransp(d, v[1], v[2], v[3], v[4], s, v[6], v[7], v[8], v[9], v[10]);
    }
    return nativeReturnFirst(thread, 11);
}

// ---------------------------------------------------------------------------
// The table.

static const NativeRow bitmapRows[] = {
    NATIVE_ROW_TYPE("Bitmap", 0),
    NATIVE_ROW_TYPE("Window", 0),
    NATIVE_ROW_FUN("bitmapCreate", bitmapCreate, 2, "fun[I I]Bitmap"),
    NATIVE_ROW_FUN("bitmapDestroy", bitmapDestroy, 1, "fun[Bitmap]Bitmap"),
    NATIVE_ROW_FUN("bitmapErase", bitmapErase, 2, "fun[Bitmap I]Bitmap"),
    NATIVE_ROW_FUN("bitmapToWindow", bitmapToWindow, 8, "fun[Window I I Bitmap I I I I]Window"),
    NATIVE_ROW_FUN("bitmapFromFile", bitmapFromFile, 1, "fun[S]Bitmap"),
    NATIVE_ROW_FUN("bitmapLine", bitmapLine, 6, "fun[Bitmap I I I I I]Bitmap"),
    NATIVE_ROW_FUN("bitmapToBitmap", bitmapToBitmap, 9, "fun[Bitmap I I Bitmap I I I I I]Bitmap"),
    NATIVE_ROW_FUN("bitmapStretch", bitmapStretch, 11, "fun[Bitmap I I I I Bitmap I I I I I]Bitmap"),
    NATIVE_ROW_FUN("bitmapToBitmapEor", bitmapToBitmapEor, 8, "fun[Bitmap I I Bitmap I I I I]Bitmap"),
    NATIVE_ROW_FUN("bitmapToBitmapAdd", bitmapToBitmapAdd, 8, "fun[Bitmap I I Bitmap I I I I]Bitmap"),
    NATIVE_ROW_FUN("bitmapToBitmapMul", bitmapToBitmapMul, 8, "fun[Bitmap I I Bitmap I I I I]Bitmap"),
    NATIVE_ROW_FUN("bitmapToBitmapAlpha", bitmapToBitmapAlpha, 11, "fun[Bitmap I I Bitmap I I Bitmap I I I I]Bitmap"),
    NATIVE_ROW_FUN("bitmapToBitmapAlphaConst", bitmapToBitmapAlphaConst, 10, "fun[Bitmap I I Bitmap I I I I I I]Bitmap"),
    NATIVE_ROW_FUN("bitmapW", bitmapW, 1, "fun[Bitmap]I"),
    NATIVE_ROW_FUN("bitmapH", bitmapH, 1, "fun[Bitmap]I"),
    NATIVE_ROW_TYPE("Font", 0),
    NATIVE_ROW_MAGIC("bitmapText", fontText, 8, "fun[Bitmap I I I S Font I I]Bitmap", FONT_LATIN),
    NATIVE_ROW_FUN("fontW", fontW, 1, "fun[Font]I"),
    NATIVE_ROW_FUN("fontH", fontH, 1, "fun[Font]I"),
    NATIVE_ROW_CONST("ALIGN_BASELINE", 8, "I"),
    NATIVE_ROW_CONST("ALIGN_BOTTOM", 4, "I"),
    NATIVE_ROW_CONST("ALIGN_TOP", 0, "I"),
    NATIVE_ROW_CONST("ALIGN_CENTER", 2, "I"),
    NATIVE_ROW_CONST("ALIGN_RIGHT", 1, "I"),
    NATIVE_ROW_CONST("ALIGN_LEFT", 0, "I"),
    NATIVE_ROW_FUN("bitmapFromGif", bitmapFromGif, 1, "fun[S][I I I list[Bitmap I I I I I]]"),
    NATIVE_ROW_FUN("bitmapFromTab", bitmapFromTab, 2, "fun[Bitmap tab I]Bitmap"),
    NATIVE_ROW_FUN("bitmapToTab", bitmapToTab, 1, "fun[Bitmap]tab I"),
    NATIVE_ROW_FUN("bitmapBox", bitmapBox, 6, "fun[Bitmap I I I I I]Bitmap"),
    NATIVE_ROW_FUN("bitmapBoxF", bitmapBoxF, 6, "fun[Bitmap I I I I I]Bitmap"),
    NATIVE_ROW_FUN("bitmapCircleF", bitmapCircleF, 6, "fun[Bitmap I I I I I]Bitmap"),
    NATIVE_ROW_FUN("bitmapCircle", bitmapCircle, 6, "fun[Bitmap I I I I I]Bitmap"),
    NATIVE_ROW_FUN("bitmapFlatPoly", bitmapFlatPoly, 3, "fun[Bitmap list[I I] I]Bitmap"),
    NATIVE_ROW_FUN("bitmapPoly", bitmapPoly, 4, "fun[Bitmap list[I I I I] Bitmap I]Bitmap"),
    NATIVE_ROW_FUN("bitmapPlot", bitmapPlot, 4, "fun[Bitmap I I I]Bitmap"),
    NATIVE_ROW_FUN("fontCreate", fontCreate, 3, "fun[S I I]Font"),
    NATIVE_ROW_CONST("FONT_BOLD", 1, "I"),
    NATIVE_ROW_CONST("FONT_ITALIC", 2, "I"),
    NATIVE_ROW_CONST("FONT_UNDERLINE", 4, "I"),
    NATIVE_ROW_CONST("FONT_STRIKED", 8, "I"),
    NATIVE_ROW_CONST("FONT_PIXEL", 16, "I"),
    NATIVE_ROW_FUN("fontDestroy", fontDestroy, 1, "fun[Font]Font"),
    NATIVE_ROW_FUN("bitmapToGif", bitmapToGif, 4, "fun[Bitmap list[I I I] I I]S"),
    NATIVE_ROW_FUN("bitmapScale", bitmapScale, 2, "fun[Bitmap Bitmap]Bitmap"),
    NATIVE_ROW_FUN("bitmapToJpg", bitmapToJpg, 2, "fun[Bitmap I]S"),
    NATIVE_ROW_FUN("clipboardCopyS", clipboardCopyS, 1, "fun[S]S"),
    NATIVE_ROW_FUN("clipboardPasteS", clipboardPasteS, 0, "fun[]S"),
    NATIVE_ROW_MAGIC("fontStringW", fontMeasure, 2, "fun[Font S]I", FONT_LATIN | FONT_WIDTH),
    NATIVE_ROW_MAGIC("fontStringH", fontMeasure, 2, "fun[Font S]I", FONT_LATIN),
    NATIVE_ROW_FUN("bitmapRgb2Yuv", bitmapRgb2Yuv, 1, "fun[Bitmap]Bitmap"),
    NATIVE_ROW_FUN("bitmapYuv2Rgb", bitmapYuv2Rgb, 1, "fun[Bitmap]Bitmap"),
    NATIVE_ROW_FUN("bitmapExtract", bitmapExtract, 3, "fun[B Bitmap I]B"),
    NATIVE_ROW_FUN("bitmapInsert", bitmapInsert, 3, "fun[S Bitmap I]S"),
    NATIVE_ROW_FUN("bitmapExtract4", bitmapExtract4, 3, "fun[B Bitmap I]B"),
    NATIVE_ROW_FUN("bitmapInsert4", bitmapInsert4, 3, "fun[S Bitmap I]S"),
    NATIVE_ROW_FUN("bitmapFromData", bitmapFromData, 1, "fun[S]Bitmap"),
    NATIVE_ROW_FUN("bitmapBoxM", bitmapBoxM, 8, "fun[Bitmap I I I I I I I]Bitmap"),
    NATIVE_ROW_FUN("fontFromData", fontFromData, 1, "fun[S]Font"),
    NATIVE_ROW_FUN("bitmapGet", bitmapGet, 3, "fun[Bitmap I I]I"),
    NATIVE_ROW_FUN("bitmapToPng", bitmapToPng, 2, "fun[Bitmap I]S"),
    NATIVE_ROW_FUN("bitmapEraseAlpha", bitmapEraseAlpha, 2, "fun[Bitmap I]Bitmap"),
    NATIVE_ROW_FUN("bitmapAlphaToGray", bitmapAlphaToGray, 8, "fun[Bitmap I I Bitmap I I I I]Bitmap"),
    NATIVE_ROW_FUN("bitmapGrayToAlpha", bitmapGrayToAlpha, 8, "fun[Bitmap I I Bitmap I I I I]Bitmap"),
    NATIVE_ROW_MAGIC("bitmapText8", fontText, 8, "fun[Bitmap I I I S Font I I]Bitmap", FONT_UTF8),
    NATIVE_ROW_MAGIC("fontStringW8", fontMeasure, 2, "fun[Font S]I", FONT_UTF8 | FONT_WIDTH),
    NATIVE_ROW_MAGIC("fontStringH8", fontMeasure, 2, "fun[Font S]I", FONT_UTF8),
    NATIVE_ROW_MAGIC("bitmapText16", fontText, 8, "fun[Bitmap I I I S Font I I]Bitmap", FONT_UTF16),
    NATIVE_ROW_MAGIC("fontStringW16", fontMeasure, 2, "fun[Font S]I", FONT_UTF16 | FONT_WIDTH),
    NATIVE_ROW_MAGIC("fontStringH16", fontMeasure, 2, "fun[Font S]I", FONT_UTF16),
};

// The text and measuring rows share fontText and fontMeasure; only their magic, the encoding with
// or without FONT_WIDTH, sets them apart.
static const NativeTable bitmapTable = NATIVE_TABLE("bitmap", bitmapRows);

// The release hook given with the table; it releases the built-in font that bitmapInit set up.
void bitmapRelease(void*)
{
    releasesystemfont();
}

// The colour table and the built-in font are made before the table is added, so the natives find
// them ready. The result is the one from memoryAddNative.
int bitmapInit(VmContext* context)
{
    initcolortab();
    initsystemfont();
    return memoryAddNative(context, &bitmapTable, context, bitmapRelease);
}
