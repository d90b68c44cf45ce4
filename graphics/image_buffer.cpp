// Pixel buffers, output sinks and input sources shared by the image readers
// and writers.
#include "graphics/image.h"

#include <cstdlib>
#include <cstring>

// Example: width 1000 gives 4000 bytes a row, so at most 536870 rows (IMAGE_MAX_BYTES / 4000) are
// allowed.
uint8_t* imagePixelsAlloc(int64_t width, int64_t height)
{
    if (width < 0 || height < 0 || height > INT32_MAX) return nullptr;
    // Checked one factor at a time so that the product cannot overflow.
    if (width > IMAGE_MAX_BYTES / 4) return nullptr;
    if (width > 0 && height > IMAGE_MAX_BYTES / (width * 4)) return nullptr;
    size_t bytes = (size_t)(width * height * 4);
    // One byte is allocated for an empty image so that null means only failure.
    return (uint8_t*)calloc(bytes ? bytes : 1, 1);
}

int imageSinkInit(ImageSink* sink, int32_t capacity)
{
    sink->data = (uint8_t*)malloc((size_t)capacity);
    // On a failed allocation the sink is left empty and failed, so every later append fails at
    // once.
    sink->capacity = sink->data ? capacity : 0;
    sink->length = 0;
    sink->failed = sink->data ? 0 : 1;
    return sink->data ? 0 : -1;
}

int imageSinkReserve(ImageSink* sink, int64_t capacity)
{
    if (capacity <= sink->capacity) return 0;
    // Clamped so the capacity fits the int32 field; the new block is filled before the old is
    // freed, so on failure the written bytes stay in place.
    if (capacity > IMAGE_MAX_BYTES) capacity = IMAGE_MAX_BYTES;
    uint8_t* data = (uint8_t*)malloc((size_t)capacity);
    if (!data) {
        sink->failed = 1;
        return -1;
    }
    if (sink->length) memcpy(data, sink->data, (size_t)sink->length);
    free(sink->data);
    sink->data = data;
    sink->capacity = (int32_t)capacity;
    return 0;
}

int imageSinkAppend(ImageSink* sink, const void* bytes, int64_t count)
{
    if (sink->failed || count < 0) {
        sink->failed = 1;
        return -1;
    }
    int64_t need = (int64_t)sink->length + count;
    if (need > IMAGE_MAX_BYTES) {
        sink->failed = 1;
        return -1;
    }
    if (need > sink->capacity) {
        // Example: capacity 4096 holding 4000 bytes, appending 200 needs 4200 and doubles to 8192.
        // Doubling may pass IMAGE_MAX_BYTES; Reserve then clamps, which still covers need.
        int64_t capacity = sink->capacity > 0 ? sink->capacity : 4096;
        while (capacity < need) capacity *= 2;
        if (imageSinkReserve(sink, capacity) < 0) return -1;
    }
    // A zero count copies nothing, so bytes may be null then.
    if (count) memcpy(sink->data + sink->length, bytes, (size_t)count);
    sink->length = (int32_t)need;
    return 0;
}

void imageSinkFree(ImageSink* sink)
{
    free(sink->data);
    sink->data = nullptr;
    sink->capacity = 0;
    sink->length = 0;
}

int32_t imageSourceRead(ImageSource* source, void* out, int32_t count)
{
    if (count <= 0) return 0;
    // At or past the end n is 0 or less and nothing is copied; the caller sees a short or zero
    // count.
    int32_t left = source->length - source->position;
    int32_t n = count < left ? count : left;
    if (n > 0) {
        memcpy(out, source->data + source->position, (size_t)n);
        source->position += n;
    }
    return n > 0 ? n : 0;
}
