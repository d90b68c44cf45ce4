// Growable byte buffer with little-endian integer append and patch.
#ifndef YRL_UTIL_BUFFER_H
#define YRL_UTIL_BUFFER_H

#include <cstdint>

struct ByteBuffer {
    int32_t capacity;   // bytes allocated: 128 at creation, only ever doubled
    char* data;
    int32_t size;       // bytes in use
};

// Null when the allocator fails.
ByteBuffer* bufferCreate();
void bufferDelete(ByteBuffer* buffer);   // null is ignored
void bufferReinit(ByteBuffer* buffer);   // size 0, capacity kept

// Appends return 0, or -1 when the buffer cannot grow (nothing is appended then).
int bufferAddchar(ByteBuffer* buffer, int byte);
int bufferAddint(ByteBuffer* buffer, int32_t n);   // 4 bytes, least significant first
int bufferAddstr(ByteBuffer* buffer, const void* bytes, int32_t length);
int bufferPrintf(ByteBuffer* buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));
int bufferAddpnt(ByteBuffer* buffer, const void* pointer);   // 8 bytes on every build

// In-place patches, least significant byte first; no bound check.
void bufferSetchar(ByteBuffer* buffer, int32_t position, int byte);
void bufferSetint(ByteBuffer* buffer, int32_t position, int32_t n);

// Relative jumps count from the operand's own first byte.
int bufferAddjump(ByteBuffer* buffer, int32_t target);                 // appends target - size
void bufferSetjump(ByteBuffer* buffer, int32_t position, int32_t target);  // writes target - position

void bufferCut(ByteBuffer* buffer, int32_t size);   // only when 0 <= size < current size
int32_t bufferGetsize(ByteBuffer* buffer);
char* bufferGetstart(ByteBuffer* buffer);

// Doubles the capacity once; 0, or -1 (buffer unchanged) when it cannot.
int _bufferBigger(ByteBuffer* buffer);

#endif
