// The compiled program file (".yrb") and the payload it carries: the one
// description of the format, for the compiler that writes it, the loader
// that reads it and the dump tool. Every word is 32-bit little-endian.
//
// File: the magic "YRL\0", the version, then the LZW stream (util/lzw.h) of
// the payload followed by the magic again, the trailer.
//
// Payload, in this order:
// - the globals count;
// - native links: the name of each native the program calls, NUL-terminated,
//   in link-index order, ended by an empty name;
// - string constants: per constant its length and its bytes, ended by a
//   negative length;
// - function index: per function the code-area offset of its header, the
//   init function last, ended by a negative entry;
// - code area: per function its header (argument count, then local count,
//   arguments included) and its bytecode;
// - the trailer, when the payload was written to a file.
#ifndef YRL_CORE_YRB_H
#define YRL_CORE_YRB_H

#include <cstdint>
#include <cstring>

struct ByteBuffer;

enum : uint32_t { YRB_MAGIC = 0x004C5259u, YRB_VERSION = 256u };
enum {
    YRB_HEADER_SIZE = 8,            // magic and version
    YRB_TRAILER_SIZE = 4,           // the magic
    YRB_FUNCTION_HEADER_SIZE = 8,   // argument and local counts
};

// Little-endian 32-bit word at any alignment.
static inline int32_t getInt(const void* position)
{
    const unsigned char* p = (const unsigned char*)position;
    return (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
}

// ---------------------------------------------------------------------------
// Writing.

// Ends a payload with the trailer; 0, or -1 when out of memory.
int yrbAddTrailer(ByteBuffer* payload);
// Appends the file of a payload (its trailer included): the magic, the
// version and the LZW stream; 0, or -1 when out of memory.
int yrbPack(ByteBuffer* file, const char* payload, int32_t size);

// ---------------------------------------------------------------------------
// Reading.

// Failures of the reading functions.
enum { YRB_BAD = -1, YRB_OUT_OF_MEMORY = -2 };

// True when the file begins with the magic and this version.
bool yrbHeaderIsCurrent(const char* file, int64_t length);
// Appends the payload unpacked from the LZW stream after the header, header
// not checked; 0, YRB_BAD when the file is shorter than the header or the
// stream is bad, or YRB_OUT_OF_MEMORY.
int yrbUnpack(const char* file, int64_t length, ByteBuffer* payload);
bool yrbHasTrailer(const char* payload, int64_t size);
// The whole check of a file: header, stream and trailer. Appends the payload
// with its trailer and returns the payload's size without it, YRB_BAD when
// the file is bad, or YRB_OUT_OF_MEMORY.
int32_t yrbRead(const char* file, int64_t length, ByteBuffer* payload);

// Entries of the three payload lists before their terminators, reading no
// byte at or after end; -1 when a list is not terminated before end.
int32_t linkCounter(const char* start, const char* end);
int32_t stringCounter(const char* start, const char* end);
int32_t indexCounter(const char* start, const char* end);
// The entry after a link name, after a string constant.
static inline const char* yrbNextLink(const char* name) { return name + strlen(name) + 1; }
static inline const char* yrbNextString(const char* string) { return string + 4 + getInt(string); }

// Where the sections of a payload (without its trailer) lie.
struct YrbSections {
    int32_t globalCount;
    const char* links;   // the first name
    int32_t linkCount;
    const char* strings;   // the first length word
    int32_t stringCount;
    const char* index;   // the first entry
    int32_t functionCount;
    const unsigned char* code;   // the code area, up to the end of the payload
    int32_t codeSize;
};
enum YrbSection { YRB_GLOBALS = 1, YRB_LINKS, YRB_STRINGS, YRB_INDEX };
// Finds the sections of size payload bytes, reading none outside them. 0, or
// the first section (YrbSection) that is cut short or not terminated; those
// before it are filled in.
int yrbSections(const char* payload, int32_t size, YrbSections* sections);

#endif
