// The string table: its rows (shared with the tests), the natives that live
// in sources of their own (zip, character sets, JSON, XML), and the small
// helpers those sources share.
#ifndef YRL_STDLIB_STDLIB_STR_H
#define YRL_STDLIB_STDLIB_STR_H

#include "core/memory.h"
#include "util/util.h"   // STR_MAX

extern const NativeTable stdlibTableStr;

// Zip packing (stdlib_zip.cpp).
int strZip(VmThread* thread, void* userData);
int strUnzip(VmThread* thread, void* userData);

// Character sets (stdlib_charset.cpp); strConvert's row magic is one of
// these conversions.
enum { CONV_LATIN_U8, CONV_U8_LATIN, CONV_LATIN_U16, CONV_U16_LATIN, CONV_U8_U16, CONV_U16_U8 };
int strLength8(VmThread* thread, void* userData);
int strLength16(VmThread* thread, void* userData);
int strConvert(VmThread* thread, void* userData);

// Pushes the bytes [start, start + n) of the string at depth fromTop
// (stdlib_str.cpp).
Value strPushPart(VmThread* thread, int fromTop, int64_t start, int64_t n);

// JSON (stdlib_json.cpp) and XML (stdlib_xml.cpp).
int jsonStrtojson(VmThread* thread, void* userData);
int jsonJsonstring(VmThread* thread, void* userData);
int jsonJsontostr(VmThread* thread, void* userData);
int xmlStrtoxml(VmThread* thread, void* userData);

// Both parsers give up beyond this nesting depth rather than exhaust the
// C stack; the JSON printer keeps the same bound.
static const int STR_DEPTH_MAX = 1000;

// Pushes a new string of length bytes (copied from source when not null);
// nil is pushed instead when the length does not fit a string or the
// allocator fails.
static inline Value strPush(VmThread* thread, const void* source, int64_t length)
{
    if (length < 0 || length > STR_MAX) return stackPush(thread, NIL);
    return stackPushbinary(thread, source, (int32_t)length);
}

#endif
