// GIF files over giflib, read from and written to memory: one reader that
// composites every frame onto the logical screen, one that keeps the frames
// apart, and a one-frame writer (own palette or median cut). Both readers
// share one walk over the records and differ only in what they do with each
// frame and each of its rows.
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

// Frames that reach outside the screen are refused rather than cropped.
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

// Blue, green, red of a map entry; the alpha byte is left as it is.
static inline void gifPutColor(uint8_t* pixel, const GifColorType* c)
{
    pixel[0] = c->Blue;
    pixel[1] = c->Green;
    pixel[2] = c->Red;
}

// One pass over a GIF's records. The graphic control in force (it holds
// until the next control block) and the frame's colour table are given to a
// reader's steps: one when a frame starts, then one for each of its rows in
// stream order, with the row's indexes in line.
struct GifWalk {
    GifFileType* gif;
    uint8_t* line;               // screen width bytes
    const ColorMapObject* map;   // the frame's own table, else the global one
    int transparent;             // index, or -1
    int32_t delay;               // or -1
    int32_t disposal;            // or -1
};

struct GifSteps {
    int (*frame)(void* reader, const GifWalk* walk);
    void (*row)(void* reader, const GifWalk* walk, int32_t row);
};

static int gifWalkOpen(GifWalk* walk, ImageSource* source, const uint8_t* data, size_t length)
{
    if (!data || length > (size_t)INT32_MAX) return -1;
    source->data = data;
    source->length = (int32_t)length;
    source->position = 0;
    int error = 0;
    walk->gif = DGifOpen(source, YrlGifReadFunc, &error);
    if (!walk->gif) return -1;
    walk->line = (uint8_t*)malloc(walk->gif->SWidth > 0 ? (size_t)walk->gif->SWidth : 1);
    walk->map = nullptr;
    walk->transparent = walk->delay = walk->disposal = -1;
    if (walk->line) return 0;
    DGifCloseFile(walk->gif, &error);
    return -1;
}

static void gifWalkClose(GifWalk* walk)
{
    int error = 0;
    DGifCloseFile(walk->gif, &error);
    free(walk->line);
}

// Up to and including the terminator; -1 on any library failure or a frame
// outside the screen.
static int gifWalk(GifWalk* walk, const GifSteps* steps, void* reader)
{
    GifFileType* gif = walk->gif;
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    while (type != TERMINATE_RECORD_TYPE) {
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) return -1;
        if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) == GIF_ERROR || !gifFrameInside(gif)) return -1;
            walk->map = gif->Image.ColorMap ? gif->Image.ColorMap : gif->SColorMap;
            if (steps->frame(reader, walk) < 0) return -1;
            int32_t fw = gif->Image.Width, fh = gif->Image.Height;
            if (fw == 0 || fh == 0) {
                if (gifSkipEmptyFrame(gif) < 0) return -1;
                continue;
            }
            for (int32_t i = 0; i < fh; i++) {
                if (DGifGetLine(gif, walk->line, fw) == GIF_ERROR) return -1;
                steps->row(reader, walk, gifRowAt(i, fh, gif->Image.Interlace));
            }
        } else if (type == EXTENSION_RECORD_TYPE) {
            int code;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return -1;
            const GifByteType* control = gifGraphicControl(code, block);
            if (control) {
                walk->transparent = (control[1] & 1) ? control[4] : -1;
                walk->delay = control[2] + 256 * control[3];
                walk->disposal = (control[1] >> 2) & 7;
            }
            if (gifSkipExtension(gif, block) < 0) return -1;
        }
    }
    return 0;
}

// The composited screen. Every frame draws its pixels in the colours of its
// own table; transparent pixels leave what earlier frames drew, and where
// no frame drew the global table's background colour shows.
struct GifScreen {
    uint8_t* pixels;   // made when the first frame or the terminator comes
    int32_t width;
    int32_t height;
    const GifColorType* background;
};

// Made late, so that a file that fails early costs no screen-sized buffer.
static int gifScreenMake(GifScreen* screen)
{
    if (screen->pixels) return 0;
    screen->pixels = imagePixelsAlloc(screen->width, screen->height);
    if (!screen->pixels) return -1;
    size_t area = (size_t)screen->width * (size_t)screen->height;
    for (size_t i = 0; i < area; i++) gifPutColor(screen->pixels + i * 4, screen->background);
    return 0;
}

static int gifScreenFrame(void* reader, const GifWalk*)
{
    return gifScreenMake((GifScreen*)reader);
}

static void gifScreenRow(void* reader, const GifWalk* walk, int32_t row)
{
    GifScreen* screen = (GifScreen*)reader;
    const GifImageDesc* d = &walk->gif->Image;
    uint8_t* out = screen->pixels + ((size_t)(d->Top + row) * (size_t)screen->width + (size_t)d->Left) * 4;
    for (int32_t x = 0; x < d->Width; x++, out += 4)
        if (walk->line[x] != walk->transparent) gifPutColor(out, gifColor(walk->map, walk->line[x]));
}

static const GifSteps gifScreenSteps = {gifScreenFrame, gifScreenRow};

uint8_t* stdloadGif(const uint8_t* data, size_t length, int32_t* width, int32_t* height)
{
    ImageSource source;
    GifWalk walk;
    if (gifWalkOpen(&walk, &source, data, length) < 0) return nullptr;
    const GifFileType* gif = walk.gif;
    GifScreen screen = {nullptr, gif->SWidth, gif->SHeight, gifColor(gif->SColorMap, gif->SBackGroundColor)};
    int status = gifWalk(&walk, &gifScreenSteps, &screen);
    if (status == 0) status = gifScreenMake(&screen);
    gifWalkClose(&walk);
    if (status < 0) {
        free(screen.pixels);
        return nullptr;
    }
    *width = screen.width;
    *height = screen.height;
    return screen.pixels;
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

// The frames kept apart, each appended as it comes.
struct GifFrames {
    GifPict* pict;
    GifImage* last;
};

static int gifFramesFrame(void* reader, const GifWalk* walk)
{
    GifFrames* frames = (GifFrames*)reader;
    int32_t key = walk->transparent < 0 ? -1 : findBGcolor(walk->map);
    GifImage* image = gifImageCreate(frames->pict, frames->last, &walk->gif->Image, key, walk->delay, walk->disposal);
    if (!image) return -1;
    frames->last = image;
    return 0;
}

// Transparent pixels take the frame's key colour with alpha 0.
static void storeGifLine(void* reader, const GifWalk* walk, int32_t row)
{
    const GifImage* image = ((GifFrames*)reader)->last;
    int32_t key = image->keyColor;
    uint8_t* out = image->pixels + (size_t)row * (size_t)image->width * 4;
    for (int32_t x = 0; x < image->width; x++, out += 4) {
        if (walk->line[x] == walk->transparent) {
            out[0] = (uint8_t)key;
            out[1] = (uint8_t)(key >> 8);
            out[2] = (uint8_t)(key >> 16);
            out[3] = 0;
        } else {
            gifPutColor(out, gifColor(walk->map, walk->line[x]));
        }
    }
}

static const GifSteps gifFramesSteps = {gifFramesFrame, storeGifLine};

GifPict* stdloadGifAnimated(const uint8_t* data, size_t length)
{
    ImageSource source;
    GifWalk walk;
    if (gifWalkOpen(&walk, &source, data, length) < 0) return nullptr;
    const GifFileType* gif = walk.gif;
    const GifColorType* bg = gifColor(gif->SColorMap, gif->SBackGroundColor);
    GifFrames frames = {gifPictCreate(gif->SWidth, gif->SHeight, bg->Red << 16 | bg->Green << 8 | bg->Blue), nullptr};
    int status = frames.pict ? gifWalk(&walk, &gifFramesSteps, &frames) : -1;
    gifWalkClose(&walk);
    if (status < 0) {
        gifPictDelete(frames.pict);
        return nullptr;
    }
    return frames.pict;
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
