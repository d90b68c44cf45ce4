// String helpers and character-set conversions.
#include "util/util.h"

#include <cstdlib>
#include <cstring>

// Room for `size` bytes, or null when the size is negative, does not fit a
// size_t or cannot be allocated.
static char* utilAlloc(int64_t size)
{
    if (size < 0 || (uint64_t)size > (uint64_t)(PTRDIFF_MAX - 1)) return nullptr;
    return (char*)malloc((size_t)size);
}

char* stringCopy(const char* text)
{
    if (!text) return nullptr;
    return stringBinaryCopy(text, (int64_t)strlen(text));
}

char* stringBinaryCopy(const char* bytes, int64_t n)
{
    if (!bytes || n < 0 || n == INT64_MAX) return nullptr;
    char* result = utilAlloc(n + 1);
    if (!result) return nullptr;
    if (n) memcpy(result, bytes, (size_t)n);
    result[n] = 0;
    return result;
}

char* stringCat(char* first, int freeFirst, char* second, int freeSecond)
{
    char* result = nullptr;
    if (first && second) {
        size_t a = strlen(first), b = strlen(second);
        result = utilAlloc((int64_t)a + (int64_t)b + 1);
        if (result) {
            memcpy(result, first, a);
            memcpy(result + a, second, b + 1);
        }
    } else if (first) {
        result = stringCopy(first);
    } else if (second) {
        result = stringCopy(second);
    }
    if (freeFirst) free(first);
    if (freeSecond) free(second);
    return result;
}

char* stringRemoveBackslash(char* text, int freeText)
{
    char* result = stringCopy(text);
    if (result)
        for (char* p = result; *p; p++)
            if (*p == '\\') *p = '/';
    if (freeText) free(text);
    return result;
}

void stringRelease(void* text)
{
    free(text);
}

// Lead-byte classes of UTF-8: the length of the sequence a byte starts, 1
// for a byte that starts none.
static inline int utilU8Step(unsigned char c)
{
    if ((c & 0xE0) == 0xC0) return 2;
    if ((c & 0xF0) == 0xE0) return 3;
    if ((c & 0xF8) == 0xF0) return 4;
    return 1;
}

int charU8(const char* bytes, int64_t available, int* length)
{
    const unsigned char* p = (const unsigned char*)bytes;
    if (!p) available = 0;
    unsigned lead = available > 0 ? p[0] : 0;
    int step = utilU8Step((unsigned char)lead);
    if (step == 1) {
        if (length) *length = 1;
        return (int)(signed char)lead;
    }
    // A sequence ends early at the end of the range or at a byte that is no
    // continuation byte (which then starts the next character): the bits it
    // lacks read as zeros.
    unsigned code = lead & (0x7Fu >> step);
    int taken = 1;
    for (int i = 1; i < step; i++) {
        unsigned c = 0x80;
        if (taken == i && i < available && (p[i] & 0xC0) == 0x80) {
            c = p[i];
            taken++;
        }
        code = code << 6 | (c & 0x3F);
    }
    if (length) *length = taken;
    // An overlong form would smuggle a character past a check on its
    // shortest form ("/" as C0 AF); a surrogate half is no character.
    static const unsigned shortest[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < shortest[step] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return CHAR_U8_INVALID;
    return (int)code;
}

int stringValidU8(const char* bytes, int64_t n)
{
    if (!bytes && n > 0) return 0;
    for (int64_t i = 0; i < n;) {
        int step;
        int code = charU8(bytes + i, n - i, &step);
        // A byte that starts no sequence reads negative; a sequence cut
        // short took fewer bytes than its code point's form has.
        if (code < 0) return 0;
        int form = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
        if (step != form) return 0;
        i += step;
    }
    return 1;
}

int64_t stringLengthU8(const char* bytes, int64_t n)
{
    if (!bytes) return 0;
    int64_t count = 0;
    for (int64_t i = 0; i < n; count++) {
        int step;
        charU8(bytes + i, n - i, &step);
        i += step;
    }
    return count;
}

int64_t stringLengthU16(const char* bytes, int64_t n)
{
    if (!bytes || n < 0 || (n & 1)) return 0;
    return n / 2;
}

int64_t stringLengthLatin(const char* bytes, int64_t n)
{
    if (!bytes || n < 0) return 0;
    return n;
}

// Finishes a conversion result: the NULs after it and its length.
static char* utilFinish(char* result, int64_t size, int nuls, int64_t* outLength)
{
    for (int i = 0; i < nuls; i++) result[size + i] = 0;
    if (outLength) *outLength = size;
    return result;
}

// Largest input length whose result of factor bytes per input byte (plus
// the NULs) still fits 64 bits.
static inline bool utilFits(int64_t n, int64_t factor)
{
    return n >= 0 && n <= (INT64_MAX - 2) / factor;
}

char* stringLatinToU8(const char* bytes, int64_t n, int64_t* outLength)
{
    if (!bytes || !utilFits(n, 2)) return nullptr;
    char* result = utilAlloc(2 * n + 1);
    if (!result) return nullptr;
    const unsigned char* p = (const unsigned char*)bytes;
    int64_t size = 0;
    for (int64_t i = 0; i < n; i++) {
        unsigned c = p[i];
        if (c < 0x80) {
            result[size++] = (char)c;
        } else {
            result[size++] = (char)(0xC0 + (c >> 6));
            result[size++] = (char)(0x80 + (c & 0x3F));
        }
    }
    return utilFinish(result, size, 1, outLength);
}

char* stringU8ToLatin(const char* bytes, int64_t n, int replacement, int64_t* outLength)
{
    if (!bytes || !utilFits(n, 1)) return nullptr;
    char* result = utilAlloc(n + 1);
    if (!result) return nullptr;
    int64_t size = 0;
    for (int64_t i = 0; i < n;) {
        int step;
        int code = charU8(bytes + i, n - i, &step);
        if (code == CHAR_U8_INVALID || code > 255)
            result[size++] = (char)replacement;
        else if (code < 0)   // a byte that starts no sequence stays as it is
            result[size++] = bytes[i];
        else
            result[size++] = (char)code;
        i += step;
    }
    return utilFinish(result, size, 1, outLength);
}

char* stringLatinToU16(const char* bytes, int64_t n, int64_t* outLength)
{
    if (!bytes || !utilFits(n, 2)) return nullptr;
    char* result = utilAlloc(2 * n + 2);
    if (!result) return nullptr;
    for (int64_t i = 0; i < n; i++) {
        result[2 * i] = bytes[i];
        result[2 * i + 1] = 0;
    }
    return utilFinish(result, 2 * n, 2, outLength);
}

char* stringU16ToLatin(const char* bytes, int64_t n, int replacement, int64_t* outLength)
{
    if (!bytes || !utilFits(n, 1) || (n & 1)) return nullptr;
    char* result = utilAlloc(n / 2 + 1);
    if (!result) return nullptr;
    for (int64_t i = 0; i < n / 2; i++)
        result[i] = bytes[2 * i + 1] ? (char)replacement : bytes[2 * i];
    return utilFinish(result, n / 2, 1, outLength);
}

char* stringU8ToU16(const char* bytes, int64_t n, int replacement, int64_t* outLength)
{
    if (!bytes || !utilFits(n, 2)) return nullptr;
    char* result = utilAlloc(2 * n + 2);
    if (!result) return nullptr;
    int64_t size = 0;
    for (int64_t i = 0; i < n;) {
        int step;
        int code = charU8(bytes + i, n - i, &step);
        // A byte that starts no sequence reads as negative: unit 0xFF00 + byte.
        unsigned unit = code == CHAR_U8_INVALID || code > 0xFFFF ? (unsigned)replacement : (unsigned)code;
        result[size++] = (char)(unit & 0xFF);
        result[size++] = (char)((unit >> 8) & 0xFF);
        i += step;
    }
    return utilFinish(result, size, 2, outLength);
}

char* stringU16ToU8(const char* bytes, int64_t n, int64_t* outLength)
{
    if (!bytes || !utilFits(n, 2) || (n & 1)) return nullptr;
    char* result = utilAlloc(n / 2 * 3 + 1);
    if (!result) return nullptr;
    const unsigned char* p = (const unsigned char*)bytes;
    int64_t size = 0;
    for (int64_t i = 0; i < n; i += 2) {
        unsigned unit = p[i] | (p[i + 1] << 8);
        if (unit < 0x80) {
            result[size++] = (char)unit;
        } else if (unit < 0x800) {
            result[size++] = (char)(0xC0 | (unit >> 6));
            result[size++] = (char)(0x80 | (unit & 0x3F));
        } else {
            result[size++] = (char)(0xE0 | (unit >> 12));
            result[size++] = (char)(0x80 | ((unit >> 6) & 0x3F));
            result[size++] = (char)(0x80 | (unit & 0x3F));
        }
    }
    return utilFinish(result, size, 1, outLength);
}
