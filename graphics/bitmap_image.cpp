// Bitmaps from and to image files: the readers and writers of image.h
// driven from the VM. The readers and writers allocate nothing on the VM
// heap, so the string or bitmap arguments they read stay put while they run.
#include "graphics/bitmap.h"

#include <cstdlib>
#include <cstring>

#include "graphics/image.h"
#include "util/filesystem.h"

// Pushes a new Bitmap holding a copy of a reader's pixels (nil when it cannot).
static Value imagePushBitmap(VmThread* thread, const uint8_t* pixels, int32_t width, int32_t height)
{
    YrlBitmap* b = yrlbitmapCreate(thread->context, width, height);
    if (!b) return stackPush(thread, NIL);
    yrlbitmapImport32(b, pixels);
    return bitmapPush(thread, b);
}

// One image format a bitmap can be read from: its reader and the release of
// the pixels it returns. Tried in this order; a new format is one row.
struct ImageReader {
    uint8_t* (*read)(const uint8_t* data, size_t length, int32_t* width, int32_t* height);
    void (*release)(uint8_t* pixels);
};
static const ImageReader imageReaders[] = {
    {stdloadBmp, stdloadBmpRelease},
    {stdloadPng, stdloadPngRelease},
    {stdloadGif, stdloadGifRelease},
    {stdloadJpg, stdloadJpgRelease},
};

// Offers the bytes to every reader in turn; pushes the Bitmap or nil.
static Value imageDecode(VmThread* thread, const uint8_t* data, size_t length)
{
    for (const ImageReader& reader : imageReaders) {
        int32_t width = 0, height = 0;
        uint8_t* pixels = reader.read(data, length, &width, &height);
        if (!pixels) continue;
        YrlBitmap* b = yrlbitmapCreate(thread->context, width, height);
        if (b) yrlbitmapImport32(b, pixels);
        reader.release(pixels);
        return b ? bitmapPush(thread, b) : stackPush(thread, NIL);
    }
    return stackPush(thread, NIL);
}

// The whole file named by a string value, or null.
static uint8_t* imageReadFile(VmThread* thread, Value path, int64_t* length)
{
    const char* name = valStrPath(path);
    if (!name) return nullptr;
    FileStream* stream = fileCreate(thread->context->filesystem);
    if (!stream) return nullptr;
    char* data = nullptr;
    if (fileOpenread(stream, name) == 0) data = fileGetcontent(stream, length);
    fileDelete(stream);
    return (uint8_t*)data;
}

int bitmapFromFile(VmThread* thread, void*)
{
    int64_t length = 0;
    uint8_t* data = imageReadFile(thread, nativeArg(thread, 1, 0), &length);
    if (!data) return nativeReturn(thread, 1, NIL);
    imageDecode(thread, data, (size_t)length);
    free(data);
    return nativeReturnTop(thread, 1);
}

int bitmapFromData(VmThread* thread, void*)
{
    Value s = nativeArg(thread, 1, 0);
    if (!valIsRef(s)) return nativeReturn(thread, 1, NIL);
    imageDecode(thread, (const uint8_t*)valStrStart(s), (size_t)valStrLength(s));
    return nativeReturnTop(thread, 1);
}

static inline Value imageOptional(int32_t v)
{
    return v == -1 ? NIL : valInt(v);
}

// [width height background frames], frames a list of
// [Bitmap left top key disposal delay] in file order; nil when anything
// cannot be made.
static Value imagePushGifPict(VmThread* thread, const GifPict* pict)
{
    int32_t base = thread->top;
    int count = 0;
    for (const GifImage* f = pict->first; f; f = f->next) count++;
    const GifImage** frames = (const GifImage**)malloc(sizeof(GifImage*) * (size_t)(count ? count : 1));
    bool ok = frames != nullptr;
    if (ok) {
        int i = 0;
        for (const GifImage* f = pict->first; f; f = f->next) frames[i++] = f;
    }
    stackPush(thread, valInt(pict->width));
    stackPush(thread, valInt(pict->height));
    stackPush(thread, valInt(pict->background));
    stackPush(thread, NIL);   // the list, built from its end
    for (int i = count - 1; ok && i >= 0; i--) {
        const GifImage* f = frames[i];
        ok = imagePushBitmap(thread, f->pixels, f->width, f->height) != NIL;
        if (!ok) break;
        stackPush(thread, valInt(f->left));
        stackPush(thread, valInt(f->top));
        stackPush(thread, imageOptional(f->keyColor));
        stackPush(thread, imageOptional(f->disposal));
        stackPush(thread, imageOptional(f->delay));
        ok = stackDeftab(thread, 6) != NIL;
        if (!ok) break;
        // [frame, rest]: the two values change places without an allocation.
        Value frame = stackPull(thread);
        Value rest = stackPull(thread);
        stackPush(thread, frame);
        stackPush(thread, rest);
        ok = stackDeftab(thread, 2) != NIL;
    }
    free(frames);
    if (ok) return stackDeftab(thread, 4);
    stackDrop(thread, thread->top - base);
    return stackPush(thread, NIL);
}

int bitmapFromGif(VmThread* thread, void*)
{
    int64_t length = 0;
    uint8_t* data = imageReadFile(thread, nativeArg(thread, 1, 0), &length);
    if (!data) return nativeReturn(thread, 1, NIL);
    GifPict* pict = stdloadGifAnimated(data, (size_t)length);
    free(data);
    if (!pict) return nativeReturn(thread, 1, NIL);
    imagePushGifPict(thread, pict);
    stdloadGifAnimatedRelease(pict);
    return nativeReturnTop(thread, 1);
}

// Pushes a writer's bytes as a string and gives them back to the writer.
static Value imagePushEncoded(VmThread* thread, uint8_t* bytes, int32_t length, void (*release)(uint8_t*))
{
    if (!bytes) return stackPush(thread, NIL);
    Value v = stackPushbinary(thread, bytes, length);
    release(bytes);
    return v;
}

// Entries of list[I I I] into a table of red, green, blue bytes; entries
// past the table are ignored, missing ones stay black.
static void imagePalette(Value list, uint8_t* table, int colors)
{
    for (int i = 0; i < colors && valIsRef(list) && tabSize(list) >= 2; i++, list = tabGet(list, 1)) {
        Value rgb = tabGet(list, 0);
        if (!valIsRef(rgb) || tabSize(rgb) < 3) continue;
        for (int j = 0; j < 3; j++) table[3 * i + j] = (uint8_t)valToInt(tabGet(rgb, j));
    }
}

int bitmapToGif(VmThread* thread, void*)
{
    YrlBitmap* b = _bitmapGet(nativeArg(thread, 4, 0));
    if (!b) return nativeReturn(thread, 4, NIL);
    Value list = nativeArg(thread, 4, 1);
    int32_t bits = valToInt(nativeArg(thread, 4, 2));
    int interlace = valToInt(nativeArg(thread, 4, 3)) != 0;
    if (bits <= 0) bits = 1;
    if (bits > 8) bits = 8;
    uint8_t table[256 * 3];
    memset(table, 0, sizeof(table));
    if (list != NIL) imagePalette(list, table, 1 << bits);
    int32_t length = 0;
    uint8_t* gif = stdmakeGif(b->pixels, b->width, b->height, bits, interlace, list != NIL ? table : nullptr, &length);
    imagePushEncoded(thread, gif, length, stdmakeGifRelease);
    return nativeReturnTop(thread, 4);
}

int bitmapToJpg(VmThread* thread, void*)
{
    YrlBitmap* b = _bitmapGet(nativeArg(thread, 2, 0));
    if (!b) return nativeReturn(thread, 2, NIL);
    Value q = nativeArg(thread, 2, 1);
    int32_t quality = q == NIL ? 75 : valToInt(q);
    if (quality < 0) quality = 0;
    if (quality > 100) quality = 100;
    int32_t length = 0;
    uint8_t* jpg = stdmakeJpg(b->pixels, b->width, b->height, quality, &length);
    imagePushEncoded(thread, jpg, length, stdmakeJpgRelease);
    return nativeReturnTop(thread, 2);
}

int bitmapToPng(VmThread* thread, void*)
{
    YrlBitmap* b = _bitmapGet(nativeArg(thread, 2, 0));
    if (!b) return nativeReturn(thread, 2, NIL);
    int alpha = valToInt(nativeArg(thread, 2, 1)) != 0;
    int32_t length = 0;
    uint8_t* png = stdmakePng(b->pixels, &length, b->width, b->height, alpha);
    imagePushEncoded(thread, png, length, stdmakePngRelease);
    return nativeReturnTop(thread, 2);
}
