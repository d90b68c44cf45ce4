// The character-set natives: lengths in characters and the conversions
// between Latin-1, UTF-8 and UTF-16LE.
#include "stdlib/stdlib_str.h"

#include "util/util.h"

int strLength8(VmThread* thread, void*)
{
    Value s = stackGet(thread, 0);
    return nativeReturn(thread, 1, valInt(s == NIL ? 0 : (int32_t)stringLengthU8(valStrStart(s), valStrLength(s))));
}

int strLength16(VmThread* thread, void*)
{
    Value s = stackGet(thread, 0);
    return nativeReturn(thread, 1, valInt(s == NIL ? 0 : (int32_t)stringLengthU16(valStrStart(s), valStrLength(s))));
}

// argc is 1, or 2 with the replacement on top (nil counts as 0).
int strConvert(VmThread* thread, void*)
{
    int kind = nativeMagic(thread);
    // The conversions that can meet a character they cannot write take a replacement.
    int argc = kind == CONV_U8_LATIN || kind == CONV_U16_LATIN || kind == CONV_U8_U16 ? 2 : 1;
    Value s = stackGet(thread, argc - 1);
    if (s == NIL) {
        return nativeReturn(thread, argc, NIL);
    }
    int replacement = argc == 2 ? valToInt(stackGet(thread, 0)) : 0;
    const char* p = valStrStart(s);
    int64_t n = valStrLength(s), outLength = 0;
    char* out = nullptr;
    switch (kind) {
    case CONV_LATIN_U8: out = stringLatinToU8(p, n, &outLength); break;
    case CONV_U8_LATIN: out = stringU8ToLatin(p, n, replacement & 255, &outLength); break;
    case CONV_LATIN_U16: out = stringLatinToU16(p, n, &outLength); break;
    case CONV_U16_LATIN: out = stringU16ToLatin(p, n, replacement & 255, &outLength); break;
    case CONV_U8_U16: out = stringU8ToU16(p, n, replacement & 0xFFFF, &outLength); break;
    case CONV_U16_U8: out = stringU16ToU8(p, n, &outLength); break;
    }
    if (!out) {
        return nativeReturn(thread, argc, NIL);
    }
    strPush(thread, out, outLength);
    stringRelease(out);
    return nativeReturnTop(thread, argc);
}
