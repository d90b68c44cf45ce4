// The string table: its rows (shared with the tests), the JSON and XML
// natives that live in their own sources, and the small helpers the three
// sources share.
#ifndef YRL_STDLIB_STDLIB_STR_H
#define YRL_STDLIB_STDLIB_STR_H

#include "core/memory.h"
#include "util/util.h"   // STR_MAX

extern const NativeTable stdlibTableStr;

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
