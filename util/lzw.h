// LZW packing of byte ranges: 9- to 12-bit codes, most significant bit
// first; 256 clears the dictionary, 257 ends the stream.
#ifndef YRL_UTIL_LZW_H
#define YRL_UTIL_LZW_H

#include <cstdint>

struct ByteBuffer;

enum {
    LZW_CLEAR = 256,
    LZW_END = 257,
    LZW_FIRST = 258,       // first dictionary entry
    LZW_CAPACITY = 4096
};

// Results of Yunzip other than 0.
enum { LZW_BAD_STREAM = -1, LZW_OUT_OF_MEMORY = -2 };

struct LzwEntry {
    int32_t last;          // last byte of the entry's string
    int32_t parent;        // -1 for a single byte
    int32_t child;         // newest child, -1 for none
    int32_t sibling;       // next older sibling, -1 for none
};

struct LzwCoder {
    ByteBuffer* output;
    const unsigned char* input;
    int64_t length;
    int64_t position;
    int32_t count;
    int32_t capacity;
    LzwEntry* entries;
    unsigned char* scratch;
    int32_t prefix;
    uint32_t decoderBits;
    int32_t decoderBitCount;
    uint32_t encoderBits;
    int32_t encoderBitCount;
    int32_t failed;        // the output buffer could not grow
};

// Appends the stream of the byte range to output; 0 (-1 only when memory runs out).
int Yzip(const char* bytes, int64_t length, ByteBuffer* output);
// Appends the unpacked bytes to output; 0, LZW_BAD_STREAM (output then holds
// what was unpacked before the fault) or LZW_OUT_OF_MEMORY.
int Yunzip(const char* bytes, int64_t length, ByteBuffer* output);

// Steps.
int Yopendict(LzwCoder* coder, int32_t capacity);     // 0, or -1 when memory runs out
void Yinidict(LzwCoder* coder);
void Yclosedict(LzwCoder* coder);
int Yadddict(LzwCoder* coder, int32_t last, int32_t parent);   // the new entry, or -1 when full
int Yfindmotif(LzwCoder* coder, int32_t prefix, int32_t last); // the child, or -1
int Ybigfather(LzwCoder* coder, int32_t entry);               // first byte of the entry's string
void Ybufout(LzwCoder* coder, int32_t entry);
void Ycharout(LzwCoder* coder, int byte);
void Ycodeout(LzwCoder* coder, int32_t code);
void Yflushout(LzwCoder* coder);
int Ycharin(LzwCoder* coder);                   // next input byte, or -1 at the end
int Ygetcode(LzwCoder* coder);                  // next code, or -1 at the end of input
void Yaddchar(LzwCoder* coder, int byte);
void Ylastchar(LzwCoder* coder);
int Yxcode(LzwCoder* coder, int32_t code);      // 0, or -1 for a bad code

#endif
