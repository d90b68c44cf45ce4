// JPEG reader and writer over the IJG library, with source and destination
// managers of our own over memory. The library reports errors through its
// error manager's exit, which jumps back to the reader or writer; whatever
// the error path frees is reached through volatile locals.
#include "graphics/image.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

// Size of both the chunk the reader copies in and the block the writer fills before handing it on.
static const int JPEG_BUFFER = 4096;

// pub comes first so that the library's cinfo->err pointer can be cast back to reach jump.
struct JpegErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

// pub comes first so cinfo->src casts back to this struct; startOfFile tells an empty input from a
// cut one.
struct JpegMemorySource {
    jpeg_source_mgr pub;
    const uint8_t* data;
    int32_t length;
    int32_t position;
    JOCTET buffer[JPEG_BUFFER];
    int startOfFile;
};

typedef void (*JpegWriteFunc)(void* user, const uint8_t* bytes, int32_t count);

// buffer is taken from the library's per-image pool by jpegInitDestination.
struct JpegMemoryDest {
    jpeg_destination_mgr pub;
    JpegWriteFunc write;
    void* user;
    JOCTET* buffer;
};

// The library's own message text is not written: only that an error ended
// the call.
static void jpg_error_exit(j_common_ptr cinfo)
{
    fwrite("jpg_error_exit\n", 1, 15, stderr);
    // The library expects error_exit never to return; this jumps back to the setjmp in stdloadJpg
    // or stdmakeJpg.
    longjmp(((JpegErrorManager*)cinfo->err)->jump, 1);
}

// Called by the library when reading begins; it arms the empty-input check in jpegFillInputBuffer.
static void jpegInitSource(j_decompress_ptr cinfo)
{
    ((JpegMemorySource*)cinfo->src)->startOfFile = 1;
}

// Past the end of the data an end-of-image marker is supplied, so a cut
// file decodes as far as it goes.
static boolean jpegFillInputBuffer(j_decompress_ptr cinfo)
{
    JpegMemorySource* src = (JpegMemorySource*)cinfo->src;
    // Copies up to JPEG_BUFFER of the remaining bytes, advancing position.
    int32_t n = src->length - src->position;
    if (n > JPEG_BUFFER) n = JPEG_BUFFER;
    if (n > 0) {
        memcpy(src->buffer, src->data + src->position, (size_t)n);
        src->position += n;
    } else {
        // No bytes on the very first fill is an error that leaves through jpg_error_exit; later,
        // the library gets a warning and two bytes of end-of-image.
        if (src->startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->buffer[0] = (JOCTET)0xFF;
        src->buffer[1] = (JOCTET)JPEG_EOI;
        n = 2;
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = (size_t)n;
    // Any fill after the first, including a supplied end marker, counts as mid-file.
    src->startOfFile = 0;
    return TRUE;
}

static void jpegSkipInputData(j_decompress_ptr cinfo, long count)
{
    if (count <= 0) return;
    jpeg_source_mgr* src = cinfo->src;
    // Refills until the skip lands inside the buffer. Example: 100 bytes buffered, skip 5000: the
    // 100 are dropped, a 4096-byte refill is dropped whole, then 804 bytes of the next refill.
    // Past the end every refill yields 2 bytes, so the loop still ends.
    while (count > (long)src->bytes_in_buffer) {
        count -= (long)src->bytes_in_buffer;
        jpegFillInputBuffer(cinfo);
    }
    src->next_input_byte += count;
    src->bytes_in_buffer -= (size_t)count;
}

// The data belongs to the caller, so nothing is released.
static void jpegTermSource(j_decompress_ptr)
{
}

// Takes the place of the library's standard-I/O source (whose name it
// cannot share).
static void jpeg_memory_src(j_decompress_ptr cinfo, const uint8_t* data, int32_t length)
{
    // Allocated in the permanent pool once and reused if called again; jpeg_destroy_decompress
    // frees it.
    if (!cinfo->src) {
        cinfo->src = (jpeg_source_mgr*)(*cinfo->mem->alloc_small)((j_common_ptr)cinfo, JPOOL_PERMANENT,
                                                                  sizeof(JpegMemorySource));
    }
    JpegMemorySource* src = (JpegMemorySource*)cinfo->src;
    src->pub.init_source = jpegInitSource;
    src->pub.fill_input_buffer = jpegFillInputBuffer;
    src->pub.skip_input_data = jpegSkipInputData;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = jpegTermSource;
    src->data = data;
    src->length = length;
    src->position = 0;
    // An empty buffer makes the library's first read call jpegFillInputBuffer.
    src->pub.bytes_in_buffer = 0;
    src->pub.next_input_byte = nullptr;
}

// One decoded row into blue, green, red, 255 pixels, whatever the number
// of components: grey is replicated, four components are Adobe's inverted
// CMYK.
static void convert24to32(uint8_t* dst, const uint8_t* src, int32_t width, int components)
{
    for (int32_t x = 0; x < width; x++, dst += 4, src += components) {
        uint8_t r, g, b;
        // Three or more components other than four are read as red, green, blue; one or two as
        // grey taken from the first.
        if (components >= 3 && components != 4) {
            r = src[0];
            g = src[1];
            b = src[2];
        } else if (components == 4) {
            unsigned k = src[3];
            // Example: source 200 with k 128 gives 200 * 128 / 255 = 100.
            r = (uint8_t)(src[0] * k / 255);
            g = (uint8_t)(src[1] * k / 255);
            b = (uint8_t)(src[2] * k / 255);
        } else {
            r = g = b = src[0];
        }
        dst[0] = b;
        dst[1] = g;
        dst[2] = r;
        dst[3] = 255;
    }
}

uint8_t* stdloadJpg(const uint8_t* data, size_t length, int32_t* width, int32_t* height)
{
    // The memory source holds the length in an int32.
    if (length > (size_t)INT32_MAX) return nullptr;
    jpeg_decompress_struct cinfo;
    JpegErrorManager jerr;
    memset(&cinfo, 0, sizeof(cinfo));
    cinfo.err = jpeg_std_error(&jerr.pub);
    jerr.pub.error_exit = jpg_error_exit;
    // volatile so the setjmp branch sees the pointer assigned after setjmp returned.
    uint8_t* volatile pixels = nullptr;
    if (setjmp(jerr.jump)) {
        jpeg_destroy_decompress(&cinfo);
        free(pixels);
        return nullptr;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_memory_src(&cinfo, data, (int32_t)length);
    // TRUE makes a stream with no image an error rather than a return.
    jpeg_read_header(&cinfo, TRUE);
    // Refused before the library sets up buffers for the whole image.
    if ((int64_t)cinfo.image_width * cinfo.image_height > IMAGE_MAX_BYTES / 4) {
        // Example: 40000 by 15000 is 600000000 pixels, above 536870911, so it is refused.
        jpeg_destroy_decompress(&cinfo);
        return nullptr;
    }
    jpeg_start_decompress(&cinfo);
    // Output sizes, known only after jpeg_start_decompress, size the buffer.
    int32_t w = (int32_t)cinfo.output_width;
    int32_t h = (int32_t)cinfo.output_height;
    pixels = imagePixelsAlloc(w, h);
    if (!pixels) {
        jpeg_destroy_decompress(&cinfo);
        return nullptr;
    }
    int components = cinfo.output_components;
    // One row of w times components samples from the per-image pool, released by the library at
    // finish or destroy.
    JSAMPARRAY row = (*cinfo.mem->alloc_sarray)((j_common_ptr)&cinfo, JPOOL_IMAGE,
                                                (JDIMENSION)w * (JDIMENSION)components, 1);
    while (cinfo.output_scanline < cinfo.output_height) {
        // Taken before the read, which advances output_scanline.
        uint32_t y = cinfo.output_scanline;
        // A row the library does not deliver ends the loop; rows not reached keep the zero fill
        // from imagePixelsAlloc.
        if (jpeg_read_scanlines(&cinfo, row, 1) != 1) break;
        convert24to32(pixels + (size_t)y * (size_t)w * 4, row[0], w, components);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    *width = w;
    *height = h;
    return pixels;
}

void stdloadJpgRelease(uint8_t* pixels)
{
    free(pixels);
}

static void jpegInitDestination(j_compress_ptr cinfo)
{
    JpegMemoryDest* dest = (JpegMemoryDest*)cinfo->dest;
    dest->buffer = (JOCTET*)(*cinfo->mem->alloc_small)((j_common_ptr)cinfo, JPOOL_IMAGE, JPEG_BUFFER);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = JPEG_BUFFER;
}

// Called only when the whole block is full, so all JPEG_BUFFER bytes are handed on.
static boolean jpegEmptyOutputBuffer(j_compress_ptr cinfo)
{
    JpegMemoryDest* dest = (JpegMemoryDest*)cinfo->dest;
    dest->write(dest->user, dest->buffer, JPEG_BUFFER);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = JPEG_BUFFER;
    return TRUE;
}

static void jpegTermDestination(j_compress_ptr cinfo)
{
    JpegMemoryDest* dest = (JpegMemoryDest*)cinfo->dest;
    // Example: 1000 bytes still free leaves 3096 written bytes to hand on.
    int32_t count = JPEG_BUFFER - (int32_t)dest->pub.free_in_buffer;
    if (count > 0) dest->write(dest->user, dest->buffer, count);
}

// Takes the place of the library's standard-I/O destination.
static void jpeg_memory_dest(j_compress_ptr cinfo, JpegWriteFunc write, void* user)
{
    // Allocated once in the permanent pool, like the reader's source.
    if (!cinfo->dest) {
        cinfo->dest = (jpeg_destination_mgr*)(*cinfo->mem->alloc_small)((j_common_ptr)cinfo, JPOOL_PERMANENT,
                                                                        sizeof(JpegMemoryDest));
    }
    JpegMemoryDest* dest = (JpegMemoryDest*)cinfo->dest;
    dest->pub.init_destination = jpegInitDestination;
    dest->pub.empty_output_buffer = jpegEmptyOutputBuffer;
    dest->pub.term_destination = jpegTermDestination;
    dest->write = write;
    dest->user = user;
}

static void YrlJpgWriteFunc(void* user, const uint8_t* bytes, int32_t count)
{
    // The library's write path has no failure return; an append failure is kept in sink.failed and
    // checked after compression.
    imageSinkAppend((ImageSink*)user, bytes, count);
}

uint8_t* stdmakeJpg(const uint8_t* pixels, int32_t width, int32_t height, int quality, int32_t* length)
{
    if (!pixels) return nullptr;
    ImageSink sink;
    if (imageSinkInit(&sink, 4096) < 0) return nullptr;
    jpeg_compress_struct cinfo;
    JpegErrorManager jerr;
    memset(&cinfo, 0, sizeof(cinfo));
    cinfo.err = jpeg_std_error(&jerr.pub);
    jerr.pub.error_exit = jpg_error_exit;
    uint8_t* volatile row = nullptr;
    if (setjmp(jerr.jump)) {
        jpeg_destroy_compress(&cinfo);
        free(row);
        imageSinkFree(&sink);
        return nullptr;
    }
    jpeg_create_compress(&cinfo);
    jpeg_memory_dest(&cinfo, YrlJpgWriteFunc, &sink);
    // Negative sizes become zero; the library refuses an empty image through the error exit.
    cinfo.image_width = (JDIMENSION)(width < 0 ? 0 : width);
    cinfo.image_height = (JDIMENSION)(height < 0 ? 0 : height);
    // Three components: each blue, green, red, alpha pixel is reordered to red, green, blue below
    // and its alpha dropped.
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // TRUE keeps the quantisation tables to baseline 8-bit values.
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // Made after start, so an error before it frees a null row.
    row = (uint8_t*)malloc((size_t)width * 3);
    // ERREXIT goes through jpg_error_exit to the setjmp branch, which also frees the sink.
    if (!row) ERREXIT(&cinfo, JERR_OUT_OF_MEMORY);
    const uint8_t* src = pixels;
    while (cinfo.next_scanline < cinfo.image_height) {
        uint8_t* dst = row;
        // src runs on across rows because the buffer has no gap between rows.
        for (int32_t x = 0; x < width; x++, dst += 3, src += 4) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
        }
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    // Finishing flushes the last partial block through jpegTermDestination into the sink.
    jpeg_finish_compress(&cinfo);
    free(row);
    jpeg_destroy_compress(&cinfo);
    // A sink that failed any append holds a cut file, which is not returned.
    if (sink.failed) {
        imageSinkFree(&sink);
        return nullptr;
    }
    *length = sink.length;
    return sink.data;
}

void stdmakeJpgRelease(uint8_t* bytes)
{
    free(bytes);
}
