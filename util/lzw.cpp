// LZW coder. The dictionary is a trie of fixed-size entries: each entry
// links to its newest child and to its next older sibling, so a search
// among the children of a prefix finds the newest entry first.
#include "util/lzw.h"
#include "util/buffer.h"

#include <cstdlib>

// Code width as the encoder counts its dictionary.
static int lzwEncoderWidth(int32_t count)
{
    // Chooses by the count before the emitted code's entry is added: 511 entries still give 9
    // bits, 512 give 10, and from 2048 on every code is 12 bits.
    if (count < 512) return 9;
    if (count < 1024) return 10;
    if (count < 2048) return 11;
    return 12;
}

// The decoder's dictionary runs one entry behind the encoder's.
static int lzwDecoderWidth(int32_t count)
{
    // When the encoder emits at count 512 (10 bits), the decoder reading that code has made only
    // 511 entries, so each threshold sits one lower: 511 already gives 10 bits.
    if (count <= 510) return 9;
    if (count <= 1022) return 10;
    if (count <= 2046) return 11;
    return 12;
}

int Yopendict(LzwCoder* coder, int32_t capacity)
{
    coder->capacity = capacity;
    coder->count = 0;
    coder->prefix = -1;
    coder->entries = (LzwEntry*)malloc(sizeof(LzwEntry) * (size_t)capacity);
    coder->scratch = (unsigned char*)malloc((size_t)capacity);
    if (coder->entries && coder->scratch) return 0;
    Yclosedict(coder);
    return -1;
}

void Yinidict(LzwCoder* coder)
{
    coder->count = 0;
    coder->prefix = -1;
    // Byte b lands at index b, which Yaddchar relies on when a lone byte is its own code; the two
    // placeholders reserve 256 and 257, so learned strings start at LZW_FIRST.
    for (int b = 0; b < 256; b++) Yadddict(coder, b, -1);
    Yadddict(coder, 0, -1);   // LZW_CLEAR
    Yadddict(coder, 0, -1);   // LZW_END
}

void Yclosedict(LzwCoder* coder)
{
    free(coder->entries);
    free(coder->scratch);
    coder->entries = nullptr;
    coder->scratch = nullptr;
}

int Yadddict(LzwCoder* coder, int32_t last, int32_t parent)
{
    if (coder->count >= coder->capacity) return -1;
    int32_t index = coder->count++;
    LzwEntry* entry = &coder->entries[index];
    entry->last = last;
    entry->parent = parent;
    entry->child = -1;
    entry->sibling = -1;
    if (parent >= 0) {
        entry->sibling = coder->entries[parent].child;
        coder->entries[parent].child = index;
    }
    return index;
}

int Yfindmotif(LzwCoder* coder, int32_t prefix, int32_t last)
{
    for (int32_t child = coder->entries[prefix].child; child >= 0;
         child = coder->entries[child].sibling)
        if (coder->entries[child].last == last) return child;
    return -1;
}

int Ybigfather(LzwCoder* coder, int32_t entry)
{
    // Parents always have lower indexes, so this ends.
    while (coder->entries[entry].parent >= 0) entry = coder->entries[entry].parent;
    return coder->entries[entry].last;
}

void Ybufout(LzwCoder* coder, int32_t entry)
{
    // A string is at most as long as the dictionary, so it fits the scratch.
    int32_t position = coder->capacity;
    while (entry >= 0 && position > 0) {
        coder->scratch[--position] = (unsigned char)coder->entries[entry].last;
        entry = coder->entries[entry].parent;
    }
    int32_t length = coder->capacity - position;
    // A failed append only sets the sticky failed flag; coding goes on, and Yzip or Yunzip reports
    // it at the end.
    if (bufferAddstr(coder->output, coder->scratch + position, length)) coder->failed = 1;
}

void Ycharout(LzwCoder* coder, int byte)
{
    if (bufferAddchar(coder->output, byte & 255)) coder->failed = 1;
}

void Ycodeout(LzwCoder* coder, int32_t code)
{
    int width = lzwEncoderWidth(coder->count);
    // Codes go in most significant bit first: the new code is shifted in below the pending bits
    // and whole bytes leave from the top, so a first 9-bit code sends one byte and keeps one bit.
    coder->encoderBits = (coder->encoderBits << width) + (uint32_t)code;
    coder->encoderBitCount += width;
    while (coder->encoderBitCount > 7) {
        coder->encoderBitCount -= 8;
        Ycharout(coder, (int)((coder->encoderBits >> coder->encoderBitCount) & 255));
    }
}

void Yflushout(LzwCoder* coder)
{
    // The k pending bits move to the top of the last byte with zeros below: with 3 pending bits
    // the shift is 5.
    if (coder->encoderBitCount > 0)
        Ycharout(coder, (int)((coder->encoderBits << (8 - coder->encoderBitCount)) & 255));
    coder->encoderBitCount = 0;
}

int Ycharin(LzwCoder* coder)
{
    if (coder->position >= coder->length) return -1;
    return coder->input[coder->position++];
}

int Ygetcode(LzwCoder* coder)
{
    int width = lzwDecoderWidth(coder->count);
    // Whole bytes are pulled until at least width bits wait; the top width of them form the code,
    // mirroring Ycodeout.
    while (coder->decoderBitCount < width) {
        int c = Ycharin(coder);
        if (c < 0) return -1;   // no bits are invented past the end
        coder->decoderBits = (coder->decoderBits << 8) | (uint32_t)c;
        coder->decoderBitCount += 8;
    }
    coder->decoderBitCount -= width;
    return (int)((coder->decoderBits >> coder->decoderBitCount) & ((1u << width) - 1));
}

void Yaddchar(LzwCoder* coder, int byte)
{
    // Only the first byte meets an empty prefix, and its entry index equals the byte.
    int32_t match = coder->prefix < 0 ? byte : Yfindmotif(coder, coder->prefix, byte);
    if (match >= 0) {
        coder->prefix = match;
        return;
    }
    // The match ended: the longest known string's code goes out, that string plus byte becomes a
    // new entry, and matching restarts at byte. Input abab emits 97 and 98 here, learning 258 = ab
    // and 259 = ba; Ylastchar sends 258.
    Ycodeout(coder, coder->prefix);
    Yadddict(coder, byte, coder->prefix);
    // CLEAR is written before the reset, at the 12-bit width of the full count, and prefix is set
    // after Yinidict because Yinidict resets it to -1.
    if (coder->count >= coder->capacity) {
        Ycodeout(coder, LZW_CLEAR);
        Yinidict(coder);
    }
    coder->prefix = byte;
}

void Ylastchar(LzwCoder* coder)
{
    if (coder->prefix >= 0) {
        Ycodeout(coder, coder->prefix);
        coder->count++;   // keeps the widths in step with the decoder
    }
    Ycodeout(coder, LZW_END);
    Yflushout(coder);
}

int Yxcode(LzwCoder* coder, int32_t code)
{
    // After a reset the prefix is empty, so the next code adds no entry, matching the encoder's
    // first code after CLEAR.
    if (code == LZW_CLEAR) {
        Yinidict(coder);
        return 0;
    }
    int32_t prefix = coder->prefix;
    if (code >= 0 && code < coder->count) {
        Ybufout(coder, code);
        // A known code completes the entry the encoder made one step earlier: the previous string
        // plus the first byte of this one.
        if (prefix >= 0) Yadddict(coder, Ybigfather(coder, code), prefix);
        coder->prefix = code;
        return 0;
    }
    // With prefix string ab and a code equal to count, the string is ab plus its own first byte,
    // aba.
    if (prefix >= 0 && code == coder->count) {
        // The entry the encoder made in this very step.
        int32_t entry = Yadddict(coder, Ybigfather(coder, prefix), prefix);
        if (entry >= 0) {
            Ybufout(coder, entry);
            coder->prefix = entry;
        }
        return 0;
    }
    return -1;
}

static void lzwStart(LzwCoder* coder, const char* bytes, int64_t length, ByteBuffer* output)
{
    coder->output = output;
    coder->input = (const unsigned char*)bytes;
    // A null range or a length of zero or less reads as empty; zipping it yields only the 9-bit
    // END code, padded to two bytes.
    coder->length = bytes && length > 0 ? length : 0;
    coder->position = 0;
    coder->entries = nullptr;
    coder->scratch = nullptr;
    coder->decoderBits = 0;
    coder->decoderBitCount = 0;
    coder->encoderBits = 0;
    coder->encoderBitCount = 0;
    coder->failed = 0;
}

int Yzip(const char* bytes, int64_t length, ByteBuffer* output)
{
    LzwCoder coder;
    lzwStart(&coder, bytes, length, output);
    if (Yopendict(&coder, LZW_CAPACITY)) return -1;
    Yinidict(&coder);
    for (int c; (c = Ycharin(&coder)) >= 0;) Yaddchar(&coder, c);
    Ylastchar(&coder);
    Yclosedict(&coder);
    return coder.failed ? -1 : 0;
}

int Yunzip(const char* bytes, int64_t length, ByteBuffer* output)
{
    LzwCoder coder;
    lzwStart(&coder, bytes, length, output);
    if (Yopendict(&coder, LZW_CAPACITY)) return LZW_OUT_OF_MEMORY;
    Yinidict(&coder);
    int result = 0;
    // Decoding stops only at END; input that runs out first, a rejected code or a failed append
    // ends it as a bad stream.
    for (int code; (code = Ygetcode(&coder)) != LZW_END;) {
        if (code < 0 || Yxcode(&coder, code) || coder.failed) {
            result = LZW_BAD_STREAM;
            break;
        }
    }
    Yclosedict(&coder);
    return coder.failed ? LZW_OUT_OF_MEMORY : result;
}
