// The natives shared by the incremental sound codecs: a codec record behind
// an external object, a Process native that hands it a slice of a string
// and returns what it produced since the last call, a Destroy native that
// flushes it and releases it at once.
#ifndef YRL_SOUND_CODEC_H
#define YRL_SOUND_CODEC_H

#include <cstdint>

#include "core/memory.h"
#include "util/buffer.h"

// Takes up to length bytes (bytes is never null here); returns how many it
// took. 0 means it takes no more of this slice.
typedef int32_t (*CodecFeed)(void* record, const char* bytes, int32_t length);

// The slice of the Process arguments (data, start, length) on the top three
// stack slots: 0 with the byte offset and count, or -1 when the result is nil
// (nil data, negative start or length, start past the end).
int codecSlice(VmThread* thread, int32_t* offset, int32_t* count);

// Pushes the output bytes as one new string and empties the buffer, or
// pushes nil when the buffer is empty. The bytes stay in the buffer when the
// string cannot be made.
Value codecPushOutput(VmThread* thread, ByteBuffer* output);

// Body of a Process native (codec, data, start, length): feeds the slice to
// the record (a null record gives nil) and replaces the four arguments by
// the output. The feed is called at least once, with an empty slice too.
int codecProcess(VmThread* thread, void* record, CodecFeed feed, ByteBuffer* output);

// Body of a Destroy native that returns the last output: codec on top of
// the stack. A released codec (null record) leaves the argument, or nil when
// nilWhenReleased; else flush(record), the output bytes (or nil) become the
// result and the external object is released.
int codecDestroy(VmThread* thread, void* record, void (*flush)(void* record), ByteBuffer* output,
                 int nilWhenReleased);

// Little-endian 16-bit samples.
static inline int16_t codecGet16(const char* p)
{
    return (int16_t)(uint16_t)((uint16_t)(uint8_t)p[0] | (uint16_t)(uint8_t)p[1] << 8);
}
static inline void codecPut16(char* p, int32_t v)
{
    p[0] = (char)(uint8_t)v;
    p[1] = (char)(uint8_t)((uint32_t)v >> 8);
}

#endif
