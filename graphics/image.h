// Image files in memory <-> plain pixel buffers.
// A pixel buffer is width x height pixels of 4 bytes (blue, green, red,
// alpha), rows top to bottom without gaps. Every result goes back to the
// release function of the function that made it; null is the only failure.
// Nothing here touches the VM.
#ifndef YRL_GRAPHICS_IMAGE_H
#define YRL_GRAPHICS_IMAGE_H

#include <cstddef>
#include <cstdint>

// A read position over bytes in memory.
struct ImageSource {
    const uint8_t* data;
    int32_t length;
    int32_t position;
};

// A growing output block. failed is set when an append could not be made:
// the writers then give null rather than a cut file.
struct ImageSink {
    uint8_t* data;
    int32_t capacity;
    int32_t length;
    int failed;
};

// Largest pixel buffer the readers make: the byte count must fit an int32,
// as the bitmap record's does.
static const int64_t IMAGE_MAX_BYTES = 0x7FFFFFFF;

// Pixel buffer of width x height (both >= 0) zero-filled, or null when it
// is too large or cannot be allocated. Never null for an empty image.
uint8_t* imagePixelsAlloc(int64_t width, int64_t height);

int imageSinkInit(ImageSink* sink, int32_t capacity);
// Grows the block to at least capacity bytes (the written bytes kept).
int imageSinkReserve(ImageSink* sink, int64_t capacity);
// Appends; doubling the capacity until the bytes fit. 0, or -1 (failed set).
int imageSinkAppend(ImageSink* sink, const void* bytes, int64_t count);
void imageSinkFree(ImageSink* sink);
// Copies from the source what it can of count bytes; gives the count copied.
int32_t imageSourceRead(ImageSource* source, void* out, int32_t count);

// Readers: data, length, out width, out height -> pixel buffer or null.
uint8_t* stdloadBmp(const uint8_t* data, size_t length, int32_t* width, int32_t* height);
uint8_t* stdloadPng(const uint8_t* data, size_t length, int32_t* width, int32_t* height);
uint8_t* stdloadGif(const uint8_t* data, size_t length, int32_t* width, int32_t* height);
uint8_t* stdloadJpg(const uint8_t* data, size_t length, int32_t* width, int32_t* height);
void stdloadBmpRelease(uint8_t* pixels);
void stdloadPngRelease(uint8_t* pixels);
void stdloadGifRelease(uint8_t* pixels);
void stdloadJpgRelease(uint8_t* pixels);

// One frame of an animated GIF. keyColor, delay and disposal are -1 when
// the frame has none.
struct GifImage {
    int32_t left;
    int32_t top;
    int32_t width;
    int32_t height;
    uint8_t* pixels;
    int32_t keyColor;   // 0xRRGGBB
    int32_t delay;      // hundredths of a second
    int32_t disposal;   // 0..7
    GifImage* next;
};

struct GifPict {
    int32_t width;
    int32_t height;
    int32_t background;   // 0xRRGGBB
    GifImage* first;
};

GifPict* stdloadGifAnimated(const uint8_t* data, size_t length);
void stdloadGifAnimatedRelease(GifPict* pict);

// Writers. The GIF palette is 2^bits entries of red, green, blue, or null
// for a median-cut palette of the image's own colours.
uint8_t* stdmakeGif(const uint8_t* pixels, int32_t width, int32_t height, int bits, int interlace,
                    const uint8_t* palette, int32_t* length);
uint8_t* stdmakeJpg(const uint8_t* pixels, int32_t width, int32_t height, int quality, int32_t* length);
uint8_t* stdmakePng(const uint8_t* pixels, int32_t* length, int32_t width, int32_t height, int alpha);
void stdmakeGifRelease(uint8_t* bytes);
void stdmakeJpgRelease(uint8_t* bytes);
void stdmakePngRelease(uint8_t* bytes);

// Median-cut quantiser over interleaved pixels: rows rowStride bytes apart,
// pixels pixelStep bytes apart, components at the three offsets. colorCount
// is the wanted count in, the count made out; indexes get width x height
// bytes, colorMap 3 bytes (red, green, blue) for each wanted entry.
// 1, or 0 when memory runs out.
int QuantizeBuffer(int32_t width, int32_t height, int* colorCount, const uint8_t* pixels, int32_t rowStride,
                   int pixelStep, int redOffset, int greenOffset, int blueOffset, uint8_t* indexes,
                   uint8_t* colorMap);
// Nearest map entry of every pixel; 0.
int ProjectBuffer(int32_t width, int32_t height, int colorCount, const uint8_t* pixels, int32_t rowStride,
                  int pixelStep, int redOffset, int greenOffset, int blueOffset, uint8_t* indexes,
                  const uint8_t* colorMap);
int ProjectColor(int red, int green, int blue, int colorCount, const uint8_t* colorMap);

#endif
