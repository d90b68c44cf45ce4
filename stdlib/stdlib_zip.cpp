// The zip and unzip natives: a marker byte, then the LZW stream or the raw
// bytes.
#include "stdlib/stdlib_str.h"

#include <cstring>

#include "util/buffer.h"
#include "util/lzw.h"

// Pushes 'Z' and then the LZW stream only when that whole result is no longer than the input.
// Otherwise it pushes 'z' and then the raw bytes, so the result is never more than one byte longer
// than the input. A nil argument returns 0 with no result.
int strZip(VmThread* thread, void* userData)
{
    VmContext* context = (VmContext*)userData;
    Value s = stackGet(thread, 0);
    if (s == NIL) return 0;
    int64_t len = valStrLength(s);
    ByteBuffer* buffer = bufferCreate();
    // The stream counts as packed only when the buffer was made, the marker went in, and Yzip
    // returned 0.
    int packed = buffer && bufferAddchar(buffer, 'Z') == 0 && Yzip(valStrStart(s), len, buffer) == 0;
    if (packed) memoryPrintf(context, LOG_DIAG, "crunching result :%d/%d\n", bufferGetsize(buffer), (int)len);
    Value r;
    if (packed && bufferGetsize(buffer) <= len) {
        r = strPush(thread, bufferGetstart(buffer), bufferGetsize(buffer));
    } else {
        r = strPush(thread, nullptr, len + 1);
        if (r != NIL) {
            valStrStart(r)[0] = 'z';
            // The argument is read again from its slot, one below the new string, rather than
            // through s.
            memcpy(valStrStart(r) + 1, valStrStart(stackGet(thread, 1)), (size_t)len);
        }
    }
    bufferDelete(buffer);
    return nativeReturnTop(thread, 1);
}

// The length that a stream unpacks to, counted from its codes alone (each
// entry's length is its parent's plus one), or -1 for a bad stream; stops
// once past the longest string. So outside data never makes a gigabyte of
// output only to be refused.
static int64_t strUnzipLength(const char* bytes, int64_t n)
{
    LzwCoder coder;
    memset(&coder, 0, sizeof coder);
    coder.input = (const unsigned char*)bytes;
    coder.length = n;
    if (Yopendict(&coder, LZW_CAPACITY)) return -1;
    Yinidict(&coder);
    int32_t lengths[LZW_CAPACITY];
    for (int k = 0; k < LZW_FIRST; k++) lengths[k] = 1;
    int64_t total = 0;
    // Counting stops as soon as the total passes STR_MAX, which the caller then refuses.
    while (total <= STR_MAX) {
        int code = Ygetcode(&coder);
        if (code == LZW_END) break;
        if (code == LZW_CLEAR) {
            Yinidict(&coder);
            continue;
        }
        int32_t prefix = coder.prefix;
        // A code already in the dictionary adds its own length. When there was a previous code, it
        // also defines a new entry one longer than that prefix.
        if (code >= 0 && code < coder.count) {
            total += lengths[code];
            if (prefix >= 0) {
                int32_t entry = Yadddict(&coder, 0, prefix);
                // Only an entry the dictionary actually gave back gets a length.
                if (entry >= 0) lengths[entry] = lengths[prefix] + 1;
            }
            coder.prefix = code;
        } else if (code >= 0 && prefix >= 0 && code == coder.count) {
            int32_t entry = Yadddict(&coder, 0, prefix);
            if (entry >= 0) {
                lengths[entry] = lengths[prefix] + 1;
                total += lengths[entry];
                coder.prefix = entry;
            }
        } else {
            // Any other code cannot be decoded, so the whole stream is bad.
            total = -1;
            break;
        }
    }
    Yclosedict(&coder);
    return total;
}

int strUnzip(VmThread* thread, void* userData)
{
    VmContext* context = (VmContext*)userData;
    Value s = stackGet(thread, 0);
    if (s == NIL) return 0;
    int64_t len = valStrLength(s);
    const char* p = valStrStart(s);
    // An empty string or an unknown marker returns nil and writes a diagnostic line.
    if (len == 0 || (p[0] != 'Z' && p[0] != 'z')) {
        memoryPrintf(context, LOG_DIAG, "decrunching result : not a zipped source\n");
        return nativeReturn(thread, 1, NIL);
    }
    if (p[0] == 'z') {
        // The 'z' form returns the argument's bytes after the marker as they stand.
        strPushPart(thread, 0, 1, len - 1);
        return nativeReturnTop(thread, 1);
    }
    // The length is checked before anything is unpacked, so a stream that would exceed STR_MAX is
    // refused without building its output.
    int64_t unpacked = strUnzipLength(p + 1, len - 1);
    ByteBuffer* buffer = unpacked < 0 || unpacked > STR_MAX ? nullptr : bufferCreate();
    if (!buffer || Yunzip(p + 1, len - 1, buffer) != 0) {
        memoryPrintf(context, LOG_DIAG, "decrunching result : bad format\n");
        bufferDelete(buffer);
        return nativeReturn(thread, 1, NIL);
    }
    strPush(thread, bufferGetstart(buffer), bufferGetsize(buffer));
    bufferDelete(buffer);
    return nativeReturnTop(thread, 1);
}
