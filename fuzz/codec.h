// Helpers of the sound harnesses: the Process pattern of the codec natives.
#ifndef YRL_FUZZ_CODEC_H
#define YRL_FUZZ_CODEC_H

#include "fuzz.h"

// Feeds the bytes to a codec through its Process native in slices of the
// given size (0: all at once); the concatenated results.
inline std::string fuzzProcess(const char* native, Value codec, const std::string& bytes, size_t slice)
{
    std::string out;
    size_t at = 0;
    do {
        size_t n = slice ? slice : bytes.size();
        fuzzPush(codec);
        fuzzPushBytes(bytes.data(), bytes.size());
        fuzzPushInt((int32_t)at);
        fuzzPushInt((int32_t)n);
        out += fuzzBytes(fuzzCall(native));
        at += n;
    } while (at < bytes.size());
    return out;
}

#endif
