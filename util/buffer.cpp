/*
 * Keeps a growable byte array whose capacity starts at 128 and only ever doubles through
 * _bufferBigger, which each append calls when it runs out of room. Integers and pointers are
 * written least significant byte first. Jump operands are stored relative to their own position,
 * so a later patch through bufferSetjump can fill in a forward target once it is known. Appends
 * fail with -1 and leave the contents as they were.
 */
#include "util/buffer.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static const int32_t BUFFER_START = 128;

ByteBuffer* bufferCreate()
{
    ByteBuffer* buffer = (ByteBuffer*)malloc(sizeof(ByteBuffer));
    // When the data allocation fails the struct is freed too, so a null result leaks nothing.
    if (!buffer) return nullptr;
    buffer->data = (char*)malloc(BUFFER_START);
    if (!buffer->data) {
        free(buffer);
        return nullptr;
    }
    buffer->capacity = BUFFER_START;
    buffer->size = 0;
    return buffer;
}

void bufferDelete(ByteBuffer* buffer)
{
    if (!buffer) return;
    free(buffer->data);
    free(buffer);
}

void bufferReinit(ByteBuffer* buffer) { buffer->size = 0; }

int _bufferBigger(ByteBuffer* buffer)
{
    // Refuses above INT32_MAX / 2 so doubling cannot overflow int32; from 128 the largest
    // reachable capacity is 2^30.
    if (buffer->capacity > INT32_MAX / 2) return -1;
    int32_t capacity = buffer->capacity * 2;
    char* data = (char*)malloc((size_t)capacity);
    if (!data) return -1;
    // Only the bytes in use are copied, and the old array is freed only after the new one holds
    // them.
    memcpy(data, buffer->data, (size_t)buffer->size);
    free(buffer->data);
    buffer->data = data;
    buffer->capacity = capacity;
    return 0;
}

int bufferAddchar(ByteBuffer* buffer, int byte)
{
    if (buffer->size >= buffer->capacity && _bufferBigger(buffer)) return -1;
    buffer->data[buffer->size++] = (char)byte;
    return 0;
}

int bufferAddint(ByteBuffer* buffer, int32_t n)
{
    char bytes[4];
    uint32_t u = (uint32_t)n;
    for (int i = 0; i < 4; i++) bytes[i] = (char)(u >> (8 * i));
    return bufferAddstr(buffer, bytes, 4);
}

int bufferAddstr(ByteBuffer* buffer, const void* bytes, int32_t length)
{
    // A zero or negative length appends nothing and still reports success.
    if (length <= 0) return 0;
    // Grow while size + length >= capacity: one byte stays free after the copy.
    while ((int64_t)buffer->size + length >= buffer->capacity)
        if (_bufferBigger(buffer)) return -1;
    memcpy(buffer->data + buffer->size, bytes, (size_t)length);
    buffer->size += length;
    return 0;
}

int bufferAddpnt(ByteBuffer* buffer, const void* pointer)
{
    uint64_t u = (uint64_t)(uintptr_t)pointer;
    // A single doubling is enough here because capacity is at least 128 and grows by its own size.
    if (buffer->size + 8 >= buffer->capacity && _bufferBigger(buffer)) return -1;
    for (int i = 0; i < 8; i++) buffer->data[buffer->size++] = (char)(u >> (8 * i));
    return 0;
}

int bufferPrintf(ByteBuffer* buffer, const char* format, ...)
{
    while (1) {
        // The -1 reserves space so that vsnprintf's terminating NUL never reaches the last byte,
        // and the NUL is not counted in size.
        int32_t room = buffer->capacity - buffer->size - 1;
        va_list args;
        va_start(args, format);
        int n = vsnprintf(buffer->data + buffer->size, room > 0 ? (size_t)room : 0, format, args);
        va_end(args);
        // When the text does not fit, the buffer doubles and the whole format is run again with a
        // fresh va_list; with capacity 128 and size 120, room is 7, a seven-digit number gives n =
        // 7, so it grows to 256 and retries with room 135.
        if (n >= 0 && n < room) {
            buffer->size += n;
            return 0;
        }
        if (_bufferBigger(buffer)) return -1;
    }
}

void bufferSetchar(ByteBuffer* buffer, int32_t position, int byte) { buffer->data[position] = (char)byte; }

void bufferSetint(ByteBuffer* buffer, int32_t position, int32_t n)
{
    uint32_t u = (uint32_t)n;
    for (int i = 0; i < 4; i++) buffer->data[position + i] = (char)(u >> (8 * i));
}

int bufferAddjump(ByteBuffer* buffer, int32_t target)
{
    // The unsigned subtraction wraps instead of overflowing; with size 40 and target 10 it stores
    // -30, counted from the operand's first byte, which is the current size.
    return bufferAddint(buffer, (int32_t)((uint32_t)target - (uint32_t)buffer->size));
}

void bufferSetjump(ByteBuffer* buffer, int32_t position, int32_t target)
{
    bufferSetint(buffer, position, (int32_t)((uint32_t)target - (uint32_t)position));
}

void bufferCut(ByteBuffer* buffer, int32_t size)
{
    if (size >= 0 && size < buffer->size) buffer->size = size;
}

int32_t bufferGetsize(ByteBuffer* buffer) { return buffer->size; }
char* bufferGetstart(ByteBuffer* buffer) { return buffer->data; }
