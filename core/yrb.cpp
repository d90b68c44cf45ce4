// The compiled program file and its payload: writing, unpacking and finding
// the sections.
#include "core/yrb.h"

#include "util/buffer.h"
#include "util/lzw.h"

int yrbAddTrailer(ByteBuffer* payload)
{
    // bufferAddint's nonzero result is mapped to -1, and its success to 0, matching yrbPack's
    // results.
    return bufferAddint(payload, (int32_t)YRB_MAGIC) ? -1 : 0;
}

int yrbPack(ByteBuffer* file, const char* payload, int32_t size)
{
    // The header comes first, magic then version, so that yrbHeaderIsCurrent can test the first
    // eight bytes. No trailer is added here, so the payload passed in must already end with one
    // from yrbAddTrailer.
    if (bufferAddint(file, (int32_t)YRB_MAGIC) || bufferAddint(file, (int32_t)YRB_VERSION)) return -1;
    return Yzip(payload, size, file) ? -1 : 0;
}

bool yrbHeaderIsCurrent(const char* file, int64_t length)
{
    // The length is tested first, so neither header word is read from a file shorter than eight
    // bytes.
    return length >= YRB_HEADER_SIZE && (uint32_t)getInt(file) == YRB_MAGIC &&
           (uint32_t)getInt(file + 4) == YRB_VERSION;
}

int yrbUnpack(const char* file, int64_t length, ByteBuffer* payload)
{
    if (length < YRB_HEADER_SIZE) return YRB_BAD;
    // Everything after the eight header bytes is decompressed. Any nonzero result other than
    // out-of-memory is reported as YRB_BAD.
    int r = Yunzip(file + YRB_HEADER_SIZE, length - YRB_HEADER_SIZE, payload);
    return r == LZW_OUT_OF_MEMORY ? YRB_OUT_OF_MEMORY : r ? YRB_BAD : 0;
}

bool yrbHasTrailer(const char* payload, int64_t size)
{
    // Only the last four bytes are read. A payload shorter than the trailer fails without any
    // read.
    return size >= YRB_TRAILER_SIZE && (uint32_t)getInt(payload + size - YRB_TRAILER_SIZE) == YRB_MAGIC;
}

int32_t yrbRead(const char* file, int64_t length, ByteBuffer* payload)
{
    if (!yrbHeaderIsCurrent(file, length)) return YRB_BAD;
    int r = yrbUnpack(file, length, payload);
    if (r) return r;
    int32_t size = bufferGetsize(payload);
    // The trailer is checked after unpacking, so a stream that decodes but was cut short, or was
    // written without yrbAddTrailer, is rejected.
    if (!yrbHasTrailer(bufferGetstart(payload), size)) return YRB_BAD;
    return size - YRB_TRAILER_SIZE;
}

// ---------------------------------------------------------------------------
// Payload lists.

int32_t linkCounter(const char* start, const char* end)
{
    int32_t count = 0;
    // Each pass consumes one NUL-terminated name, and a NUL at p (an empty name) ends the list.
    // For example, "ab\0c\0\0" gives 2.
    for (const char* p = start; p < end; count++) {
        const char* nul = (const char*)memchr(p, 0, (size_t)(end - p));
        if (!nul) return -1;
        if (nul == p) return count;
        p = nul + 1;
    }
    // Running out of bytes before the empty name gives -1.
    return -1;
}

int32_t stringCounter(const char* start, const char* end)
{
    int32_t count = 0;
    // Each entry needs a whole four-byte length word before end. A length word 3, then three
    // bytes, then the word -1 counts 1.
    for (const char* p = start; end - p >= 4; count++) {
        int32_t length = getInt(p);
        if (length < 0) return count;
        // The comparison is done in 64 bits, and a length reaching past end fails instead of
        // moving p outside the buffer.
        if ((int64_t)length > end - p - 4) return -1;
        p += 4 + length;
    }
    return -1;
}

int32_t indexCounter(const char* start, const char* end)
{
    int32_t count = 0;
    // Each entry is a single word, and the first negative word terminates the list.
    for (const char* p = start; end - p >= 4; p += 4, count++)
        if (getInt(p) < 0) return count;
    return -1;
}

int yrbSections(const char* payload, int32_t size, YrbSections* sections)
{
    const char* p = payload;
    const char* end = p + size;
    if (end - p < 4) return YRB_GLOBALS;
    sections->globalCount = getInt(p);
    p += 4;

    sections->links = p;
    sections->linkCount = linkCounter(p, end);
    if (sections->linkCount < 0) return YRB_LINKS;
    // The counter has already proved that every name is terminated before end. p++ then skips the
    // NUL of the empty name.
    for (int32_t i = 0; i < sections->linkCount; i++) p = yrbNextLink(p);
    p++;

    sections->strings = p;
    sections->stringCount = stringCounter(p, end);
    if (sections->stringCount < 0) return YRB_STRINGS;
    for (int32_t i = 0; i < sections->stringCount; i++) p = yrbNextString(p);
    // This skips the negative length word that ended the constants.
    p += 4;

    sections->index = p;
    sections->functionCount = indexCounter(p, end);
    if (sections->functionCount < 0) return YRB_INDEX;
    // The index and its terminator word are skipped, counted in 64 bits. For example, 2 functions
    // take 12 bytes.
    p += 4 * ((int64_t)sections->functionCount + 1);

    sections->code = (const unsigned char*)p;
    // Everything left over is code, which may be empty.
    sections->codeSize = (int32_t)(end - p);
    return 0;
}
