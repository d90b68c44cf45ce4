// PNG reader and writer over libpng, reading from and writing to memory.
// libpng reports errors by longjmp to the record's jump buffer: everything
// that the error path frees is reached through volatile locals.
#include "graphics/image.h"

#include <png.h>

#include <cstdlib>
#include <cstring>

// A short read is an error: libpng would otherwise decode bytes that the
// data never held.
static void ypng_read_data(png_structp png, png_bytep out, png_size_t count)
{
    ImageSource* source = (ImageSource*)png_get_io_ptr(png);
    // The count is bounded before the cast to int32_t, so a request too large for it fails instead
    // of wrapping into a smaller read.
    if (count > (png_size_t)INT32_MAX || imageSourceRead(source, out, (int32_t)count) != (int32_t)count)
        png_error(png, "Read Error");
}

// The decoded image must fit a pixel buffer: checked from the header before
// libpng allocates its rows for it.
static bool ypngSizeFits(const uint8_t* data, int64_t length)
{
    if (length < 24 || memcmp(data + 12, "IHDR", 4) != 0) return true;   // libpng refuses it itself
    // Width and height are big-endian 32-bit fields right after the 8-byte signature, the 4-byte
    // chunk length and the type IHDR: bytes 00 00 01 00 at 16 to 19 give a width of 256.
    int64_t w = (int64_t)data[16] << 24 | data[17] << 16 | data[18] << 8 | data[19];
    int64_t h = (int64_t)data[20] << 24 | data[21] << 16 | data[22] << 8 | data[23];
    if (w > INT32_MAX || h > INT32_MAX) return false;
    // Four bytes per pixel, as stdloadPng stores them; dividing instead of multiplying keeps w * h
    // * 4 from overflowing, and a zero width skips the division.
    return w == 0 || h <= IMAGE_MAX_BYTES / (w * 4);
}

uint8_t* stdloadPng(const uint8_t* data, size_t length, int32_t* width, int32_t* height)
{
    // The length must fit the int32_t length field of the ImageSource.
    if (!data || length < 8 || length > (size_t)INT32_MAX) return nullptr;
    if (png_sig_cmp((png_const_bytep)data, 0, 8) != 0) return nullptr;
    if (!ypngSizeFits(data, (int64_t)length)) return nullptr;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return nullptr;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return nullptr;
    }
    // Volatile since it is set after setjmp and read on the error path, where a non-volatile local
    // may hold a stale value after longjmp.
    uint8_t* volatile pixels = nullptr;
    // The source starts past the signature already checked, matching png_set_sig_bytes below, so
    // libpng does not read those 8 bytes again.
    ImageSource source = {data, (int32_t)length, 8};
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        free(pixels);
        return nullptr;
    }
    png_set_read_fn(png, &source, ypng_read_data);
    png_set_sig_bytes(png, 8);
    // EXPAND turns palette and sub-byte images into 8-bit samples and transparency chunks into
    // alpha; BGR swaps the order of the colour samples. Grey images and 16-bit images still come
    // out that way and are refused just below.
    png_read_png(png, info, PNG_TRANSFORM_EXPAND | PNG_TRANSFORM_BGR, nullptr);

    png_uint_32 w, h;
    int depth, colorType;
    png_get_IHDR(png, info, &w, &h, &depth, &colorType, nullptr, nullptr, nullptr);
    if (depth != 8 || (colorType != PNG_COLOR_TYPE_RGB_ALPHA && colorType != PNG_COLOR_TYPE_RGB)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return nullptr;
    }
    pixels = imagePixelsAlloc(w, h);
    if (!pixels) {
        png_destroy_read_struct(&png, &info, nullptr);
        return nullptr;
    }
    png_bytepp rows = png_get_rows(png, info);
    for (png_uint_32 y = 0; y < h; y++) {
        // Destination rows are packed at w * 4 bytes with no padding; the size_t cast keeps y * w
        // * 4 out of 32-bit arithmetic.
        uint8_t* dst = pixels + (size_t)y * w * 4;
        const uint8_t* src = rows[y];
        if (colorType == PNG_COLOR_TYPE_RGB_ALPHA) {
            memcpy(dst, src, (size_t)w * 4);
        } else {
            for (png_uint_32 x = 0; x < w; x++, dst += 4, src += 3) {
                dst[0] = src[0];
                dst[1] = src[1];
                dst[2] = src[2];
                // RGB sources get a zero fourth byte, not an opaque one.
                dst[3] = 0;
            }
        }
    }
    // The rows belong to libpng and go with the read struct; only the pixel buffer outlives it,
    // for the caller to give back through stdloadPngRelease.
    png_destroy_read_struct(&png, &info, nullptr);
    *width = (int32_t)w;
    *height = (int32_t)h;
    return pixels;
}

void stdloadPngRelease(uint8_t* pixels)
{
    free(pixels);
}

// Grows to twice the capacity, or exactly to what is needed when doubling
// is still too small.
static void ypng_write_data(png_structp png, png_bytep bytes, png_size_t count)
{
    ImageSink* sink = (ImageSink*)png_get_io_ptr(png);
    // Summed in 64 bits so length plus count cannot overflow. With a capacity of 16384 and 16000
    // bytes held, 1000 more ask for 17000 and get 32768, while 40000 more ask for 56000 and get
    // exactly that.
    int64_t need = (int64_t)sink->length + (int64_t)count;
    if (need > sink->capacity) {
        int64_t capacity = (int64_t)sink->capacity * 2;
        if (capacity < need) capacity = need;
        // The output is capped at IMAGE_MAX_BYTES; png_error leaves through the jump set in
        // stdmakePng, whose handler frees the sink.
        if (need > IMAGE_MAX_BYTES || imageSinkReserve(sink, capacity) < 0) png_error(png, "Write Error");
    }
    if (imageSinkAppend(sink, bytes, (int64_t)count) < 0) png_error(png, "Write Error");
}

// The sink is memory, so there is nothing to flush.
static void ypng_flush_data(png_structp)
{
}

static int ypng_writer_init(ImageSink* sink)
{
    // Starts with 16384 bytes; ypng_write_data grows it from there.
    return imageSinkInit(sink, 16384);
}

uint8_t* stdmakePng(const uint8_t* pixels, int32_t* length, int32_t width, int32_t height, int alpha)
{
    if (!pixels || width < 0 || height < 0) return nullptr;
    // Bounds stride * height by IMAGE_MAX_BYTES so the size computed below fits; a zero width
    // skips the check.
    if (width > 0 && height > IMAGE_MAX_BYTES / ((int64_t)width * (alpha ? 4 : 3))) return nullptr;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return nullptr;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return nullptr;
    }
    ImageSink sink;
    if (ypng_writer_init(&sink) < 0) {
        png_destroy_write_struct(&png, &info);
        return nullptr;
    }
    // Volatile for the same reason as in stdloadPng: both are assigned after setjmp and freed in
    // its handler, which also runs while they are still null.
    uint8_t* volatile block = nullptr;
    png_bytepp volatile rows = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        free(rows);
        free(block);
        imageSinkFree(&sink);
        return nullptr;
    }
    png_set_write_fn(png, &sink, ypng_write_data, ypng_flush_data);
    png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);

    // Computed after the setjmp so that nothing held in a register crosses it.
    const int64_t stride = (int64_t)width * (alpha ? 4 : 3);
    size_t total = (size_t)(stride * height);
    // At least one byte each, so a zero-size image is not taken for a failed malloc that returns
    // null for size 0.
    block = (uint8_t*)malloc(total ? total : 1);
    rows = (png_bytepp)malloc(sizeof(png_bytep) * (size_t)(height ? height : 1));
    // png_error does not return: it jumps to the handler above, which frees whichever of the two
    // was allocated.
    if (!block || !rows) png_error(png, "Out of memory");
    for (int32_t y = 0; y < height; y++) {
        uint8_t* dst = block + (size_t)y * (size_t)stride;
        // The input always has 4 bytes per pixel; without alpha the fourth byte of each is dropped
        // and rows are packed at 3 bytes.
        const uint8_t* src = pixels + (size_t)y * (size_t)width * 4;
        rows[y] = dst;
        if (alpha) {
            memcpy(dst, src, (size_t)width * 4);
        } else {
            for (int32_t x = 0; x < width; x++, dst += 3, src += 4) {
                dst[0] = src[0];
                dst[1] = src[1];
                dst[2] = src[2];
            }
        }
    }
    png_set_rows(png, info, rows);
    // The input is in BGR order, like what stdloadPng returns, and this transform writes it to the
    // file as RGB.
    png_write_png(png, info, PNG_TRANSFORM_BGR, nullptr);
    png_destroy_write_struct(&png, &info);
    free(rows);
    free(block);
    // A sink that recorded a failure yields no result.
    if (sink.failed) {
        imageSinkFree(&sink);
        return nullptr;
    }
    if (length) *length = sink.length;
    // The caller owns the encoded bytes and gives them back through stdmakePngRelease.
    return sink.data;
}

void stdmakePngRelease(uint8_t* bytes)
{
    free(bytes);
}
