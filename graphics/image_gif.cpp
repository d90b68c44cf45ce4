// GIF files over giflib, read from and written to memory: one reader that
// composites every frame onto the logical screen, one that keeps the frames
// apart, and a one-frame writer (own palette or median cut).
// Colour lookups that the file does not define (no map, an index past the
// map) give black rather than reading outside the map.
#include "graphics/image.h"

#include <gif_lib.h>

#include <cstdlib>
#include <cstring>

static const int InterlacedOffset[4] = {0, 4, 2, 1};
static const int InterlacedJumps[4] = {8, 8, 4, 2};

static int YrlGifReadFunc(GifFileType* gif, GifByteType* out, int count)
{
    return imageSourceRead((ImageSource*)gif->UserData, out, count);
}

static int YrlGifWriteFunc(GifFileType* gif, const GifByteType* bytes, int count)
{
    return imageSinkAppend((ImageSink*)gif->UserData, bytes, count) < 0 ? 0 : count;
}

// The file row of the i-th line of a frame as it lies in the stream.
static int32_t gifRowAt(int32_t i, int32_t height, int interlaced)
{
    if (!interlaced) return i;
    for (int pass = 0; pass < 4; pass++) {
        int32_t off = InterlacedOffset[pass], jump = InterlacedJumps[pass];
        int32_t n = height > off ? (height - off + jump - 1) / jump : 0;
        if (i < n) return off + i * jump;
        i -= n;
    }
    return -1;
}

static GifFileType* gifOpen(ImageSource* source, const uint8_t* data, size_t length)
{
    if (!data || length > (size_t)INT32_MAX) return nullptr;
    source->data = data;
    source->length = (int32_t)length;
    source->position = 0;
    int error = 0;
    return DGifOpen(source, YrlGifReadFunc, &error);
}

static void gifClose(GifFileType* gif)
{
    int error = 0;
    DGifCloseFile(gif, &error);
}

// A frame of no pixels reads no line: its coded data is passed over here.
static int gifSkipEmptyFrame(GifFileType* gif)
{
    int codeSize;
    GifByteType* block = nullptr;
    if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR) return -1;
    while (block)
        if (DGifGetCodeNext(gif, &block) == GIF_ERROR) return -1;
    return 0;
}

static bool gifFrameInside(const GifFileType* gif)
{
    const GifImageDesc* d = &gif->Image;
    if (d->Left < 0 || d->Top < 0 || d->Width < 0 || d->Height < 0) return false;
    return (int64_t)d->Left + d->Width <= gif->SWidth && (int64_t)d->Top + d->Height <= gif->SHeight;
}

// The first block of a graphic control extension, or null when the block
// is too short to hold one.
static const GifByteType* gifGraphicControl(int code, const GifByteType* block)
{
    return code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4 ? block : nullptr;
}

static int gifSkipExtension(GifFileType* gif, GifByteType* block)
{
    while (block)
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return -1;
    return 0;
}

static inline const GifColorType* gifColor(const ColorMapObject* map, int index)
{
    static const GifColorType black = {0, 0, 0};
    if (!map || !map->Colors || index < 0 || index >= map->ColorCount) return &black;
    return &map->Colors[index];
}

// The canvas starts as the background index everywhere; it is made when the
// first frame or the terminator comes, so that a file that fails early costs
// no screen-sized buffer.
static uint8_t* gifCanvas(const GifFileType* gif)
{
    if ((int64_t)gif->SWidth * gif->SHeight > IMAGE_MAX_BYTES / 4) return nullptr;
    size_t area = (size_t)gif->SWidth * (size_t)gif->SHeight;
    uint8_t* canvas = (uint8_t*)malloc(area ? area : 1);
    if (canvas) memset(canvas, gif->SBackGroundColor & 255, area);
    return canvas;
}

uint8_t* stdloadGif(const uint8_t* data, size_t length, int32_t* width, int32_t* height)
{
    ImageSource source;
    GifFileType* gif = gifOpen(&source, data, length);
    if (!gif) return nullptr;
    int32_t sw = gif->SWidth, sh = gif->SHeight;
    uint8_t* canvas = nullptr;
    uint8_t* scratch = (uint8_t*)malloc(sw > 0 ? (size_t)sw : 1);
    uint8_t* pixels = nullptr;
    bool ok = scratch != nullptr;
    int transparent = -1;
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    while (ok && type != TERMINATE_RECORD_TYPE) {
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) {
            ok = false;
            break;
        }
        if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) == GIF_ERROR || !gifFrameInside(gif)) {
                ok = false;
                break;
            }
            if (!canvas && !(canvas = gifCanvas(gif))) {
                ok = false;
                break;
            }
            int32_t left = gif->Image.Left, top = gif->Image.Top;
            int32_t fw = gif->Image.Width, fh = gif->Image.Height;
            if (fw == 0 || fh == 0) {
                ok = gifSkipEmptyFrame(gif) == 0;
                continue;
            }
            for (int32_t i = 0; ok && i < fh; i++) {
                uint8_t* row = canvas + (size_t)(top + gifRowAt(i, fh, gif->Image.Interlace)) * (size_t)sw;
                if (transparent < 0) {
                    ok = DGifGetLine(gif, row + left, fw) != GIF_ERROR;
                } else {
                    ok = DGifGetLine(gif, scratch + left, fw) != GIF_ERROR;
                    for (int32_t x = left; ok && x < left + fw; x++)
                        if (scratch[x] != transparent) row[x] = scratch[x];
                }
            }
        } else if (type == EXTENSION_RECORD_TYPE) {
            int code;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) {
                ok = false;
                break;
            }
            const GifByteType* control = gifGraphicControl(code, block);
            if (control) transparent = (control[1] & 1) ? control[4] : -1;
            ok = gifSkipExtension(gif, block) == 0;
        }
    }
    if (ok && !canvas) canvas = gifCanvas(gif);
    if (ok && canvas) pixels = imagePixelsAlloc(sw, sh);
    if (pixels) {
        const ColorMapObject* map = gif->Image.ColorMap ? gif->Image.ColorMap : gif->SColorMap;
        size_t area = (size_t)sw * (size_t)sh;
        uint8_t* p = pixels;
        for (size_t i = 0; i < area; i++, p += 4) {
            const GifColorType* c = gifColor(map, canvas[i]);
            p[0] = c->Blue;
            p[1] = c->Green;
            p[2] = c->Red;
        }
        *width = sw;
        *height = sh;
    }
    free(canvas);
    free(scratch);
    gifClose(gif);
    return pixels;
}

void stdloadGifRelease(uint8_t* pixels)
{
    free(pixels);
}

static GifPict* gifPictCreate(int32_t width, int32_t height, int32_t background)
{
    GifPict* pict = (GifPict*)calloc(1, sizeof(GifPict));
    if (!pict) return nullptr;
    pict->width = width;
    pict->height = height;
    pict->background = background;
    return pict;
}

// A frame with its pixels, appended after previous (or first of pict).
static GifImage* gifImageCreate(GifPict* pict, GifImage* previous, const GifImageDesc* d, int32_t keyColor,
                                int32_t delay, int32_t disposal)
{
    GifImage* image = (GifImage*)calloc(1, sizeof(GifImage));
    if (!image) return nullptr;
    image->pixels = imagePixelsAlloc(d->Width, d->Height);
    if (!image->pixels) {
        free(image);
        return nullptr;
    }
    image->left = d->Left;
    image->top = d->Top;
    image->width = d->Width;
    image->height = d->Height;
    image->keyColor = keyColor;
    image->delay = delay;
    image->disposal = disposal;
    if (previous) previous->next = image;
    else pict->first = image;
    return image;
}

static void gifImageDelete(GifImage* image)
{
    while (image) {
        GifImage* next = image->next;
        free(image->pixels);
        free(image);
        image = next;
    }
}

static void gifPictDelete(GifPict* pict)
{
    if (!pict) return;
    gifImageDelete(pict->first);
    free(pict);
}

static int existColor(const ColorMapObject* map, int red, int green, int blue)
{
    if (!map || !map->Colors) return 0;
    for (int i = 0; i < map->ColorCount; i++) {
        const GifColorType* c = &map->Colors[i];
        if (c->Red == red && c->Green == green && c->Blue == blue) return 1;
    }
    return 0;
}

// The first colour the map does not hold, red varying fastest.
static int32_t findBGcolor(const ColorMapObject* map)
{
    for (int blue = 0; blue < 256; blue++)
        for (int green = 0; green < 256; green++)
            for (int red = 0; red < 256; red++)
                if (!existColor(map, red, green, blue)) return red << 16 | green << 8 | blue;
    return 0;
}

static int storeGifLine(GifFileType* gif, uint8_t* line, uint8_t* out, int32_t width, int transparent,
                        int32_t keyColor, const ColorMapObject* map)
{
    if (DGifGetLine(gif, line, width) == GIF_ERROR) return -1;
    for (int32_t x = 0; x < width; x++, out += 4) {
        if (line[x] == transparent) {
            out[0] = (uint8_t)keyColor;
            out[1] = (uint8_t)(keyColor >> 8);
            out[2] = (uint8_t)(keyColor >> 16);
            out[3] = 0;
        } else {
            const GifColorType* c = gifColor(map, line[x]);
            out[0] = c->Blue;
            out[1] = c->Green;
            out[2] = c->Red;
        }
    }
    return 0;
}

GifPict* stdloadGifAnimated(const uint8_t* data, size_t length)
{
    ImageSource source;
    GifFileType* gif = gifOpen(&source, data, length);
    if (!gif) return nullptr;
    uint8_t* line = (uint8_t*)malloc(gif->SWidth > 0 ? (size_t)gif->SWidth : 1);
    const GifColorType* bg = gifColor(gif->SColorMap, gif->SBackGroundColor);
    GifPict* pict = line ? gifPictCreate(gif->SWidth, gif->SHeight, bg->Red << 16 | bg->Green << 8 | bg->Blue)
                         : nullptr;
    bool ok = pict != nullptr;
    int transparent = -1, delay = -1, disposal = -1;
    GifImage* last = nullptr;
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    while (ok && type != TERMINATE_RECORD_TYPE) {
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) {
            ok = false;
            break;
        }
        if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) == GIF_ERROR || !gifFrameInside(gif)) {
                ok = false;
                break;
            }
            const ColorMapObject* map = gif->Image.ColorMap ? gif->Image.ColorMap : gif->SColorMap;
            int32_t key = transparent < 0 ? -1 : findBGcolor(map);
            GifImage* image = gifImageCreate(pict, last, &gif->Image, key, delay, disposal);
            if (!image) {
                ok = false;
                break;
            }
            last = image;
            if (image->width == 0 || image->height == 0) {
                ok = gifSkipEmptyFrame(gif) == 0;
                continue;
            }
            for (int32_t i = 0; ok && i < image->height; i++) {
                int32_t r = gifRowAt(i, image->height, gif->Image.Interlace);
                uint8_t* out = image->pixels + (size_t)r * (size_t)image->width * 4;
                ok = storeGifLine(gif, line, out, image->width, transparent, key, map) == 0;
            }
        } else if (type == EXTENSION_RECORD_TYPE) {
            int code;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) {
                ok = false;
                break;
            }
            const GifByteType* control = gifGraphicControl(code, block);
            if (control) {
                transparent = (control[1] & 1) ? control[4] : -1;
                delay = control[2] + 256 * control[3];
                disposal = (control[1] >> 2) & 7;
            }
            ok = gifSkipExtension(gif, block) == 0;
        }
    }
    gifClose(gif);
    free(line);
    if (!ok) {
        gifPictDelete(pict);
        return nullptr;
    }
    return pict;
}

void stdloadGifAnimatedRelease(GifPict* pict)
{
    gifPictDelete(pict);
}

uint8_t* stdmakeGif(const uint8_t* pixels, int32_t width, int32_t height, int bits, int interlace,
                    const uint8_t* palette, int32_t* length)
{
    // Sizes are 16-bit fields; with no pixel the library writes no image
    // data at all, a file no reader takes.
    if (!pixels || width <= 0 || height <= 0 || width > 65535 || height > 65535) return nullptr;
    if (bits < 1) bits = 1;
    if (bits > 8) bits = 8;
    int colors = 1 << bits;
    size_t area = (size_t)width * (size_t)height;
    ImageSink sink;
    if (imageSinkInit(&sink, 4096) < 0) return nullptr;
    ColorMapObject* map = GifMakeMapObject(colors, nullptr);
    uint8_t* indexes = (uint8_t*)malloc(area ? area : 1);
    uint8_t table[256 * 3];
    memset(table, 0, sizeof(table));
    bool ok = map && indexes;
    if (ok && palette) {
        memcpy(table, palette, (size_t)colors * 3);
        ProjectBuffer(width, height, colors, pixels, width * 4, 4, 2, 1, 0, indexes, table);
    } else if (ok) {
        int made = colors;
        // Without a histogram the indexes would be left unset.
        ok = QuantizeBuffer(width, height, &made, pixels, width * 4, 4, 2, 1, 0, indexes, table) != 0;
    }
    GifFileType* gif = nullptr;
    if (ok) {
        for (int i = 0; i < colors; i++) {
            map->Colors[i].Red = table[3 * i];
            map->Colors[i].Green = table[3 * i + 1];
            map->Colors[i].Blue = table[3 * i + 2];
        }
        int error = 0;
        gif = EGifOpen(&sink, YrlGifWriteFunc, &error);
    }
    if (!gif) {
        free(indexes);
        GifFreeMapObject(map);
        imageSinkFree(&sink);
        return nullptr;
    }
    EGifPutScreenDesc(gif, width, height, bits, 0, map);
    EGifPutImageDesc(gif, 0, 0, width, height, interlace != 0, nullptr);
    for (int32_t i = 0; i < height; i++) {
        int32_t r = gifRowAt(i, height, interlace);
        EGifPutLine(gif, indexes + (size_t)r * (size_t)width, width);
    }
    int error = 0;
    EGifCloseFile(gif, &error);
    free(indexes);
    GifFreeMapObject(map);
    if (sink.failed) {
        imageSinkFree(&sink);
        return nullptr;
    }
    *length = sink.length;
    return sink.data;
}

void stdmakeGifRelease(uint8_t* bytes)
{
    free(bytes);
}
