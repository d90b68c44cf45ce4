// NUL-terminated string helpers and the Latin-1 / UTF-8 / UTF-16LE
// conversions. Every result is a new allocation freed with stringRelease;
// a failed allocation or a null input gives null.
#ifndef YRL_UTIL_UTIL_H
#define YRL_UTIL_UTIL_H

#include <cstdint>

// The longest string a program can hold (strlen returns a 31-bit int); no
// whole file longer than this is read either.
static const int64_t STR_MAX = 0x3FFFFFFF;

char* stringCopy(const char* text);
char* stringBinaryCopy(const char* bytes, int64_t n);   // n bytes and a NUL
// Either input may be null; each one whose flag is set is freed.
char* stringCat(char* first, int freeFirst, char* second, int freeSecond);
char* stringRemoveBackslash(char* text, int freeText);
void stringRelease(void* text);                          // null is ignored

// What charU8 gives for an overlong form, an encoded surrogate half or a
// code point beyond U+10FFFF: no character at all.
static const int CHAR_U8_INVALID = -256;

// Decodes one UTF-8 sequence of at most `available` bytes: the code point,
// the byte read as signed (-128..-1) for a byte that starts no sequence, or
// CHAR_U8_INVALID. A sequence cut short by the end of the range or by a byte
// that is no continuation byte ends there, its missing bits read as 0; the
// number of bytes it took (1..4) goes to *length when not null.
int charU8(const char* bytes, int64_t available, int* length);
// 1 when the n bytes are UTF-8 throughout (each character in its shortest
// form, no surrogate half, none beyond U+10FFFF, none cut short), else 0.
int stringValidU8(const char* bytes, int64_t n);

int64_t stringLengthU8(const char* bytes, int64_t n);
int64_t stringLengthU16(const char* bytes, int64_t n);   // 0 when n is odd
int64_t stringLengthLatin(const char* bytes, int64_t n);

// Conversions of a byte range: one NUL after the result (two for UTF-16);
// the result's length without the NULs goes to *outLength when not null.
char* stringLatinToU8(const char* bytes, int64_t n, int64_t* outLength);
char* stringU8ToLatin(const char* bytes, int64_t n, int replacement, int64_t* outLength);
char* stringLatinToU16(const char* bytes, int64_t n, int64_t* outLength);
char* stringU16ToLatin(const char* bytes, int64_t n, int replacement, int64_t* outLength);
char* stringU8ToU16(const char* bytes, int64_t n, int replacement, int64_t* outLength);
char* stringU16ToU8(const char* bytes, int64_t n, int64_t* outLength);

#endif
