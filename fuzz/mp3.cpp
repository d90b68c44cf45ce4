// MP3 decoding: mp3Process on the bytes in slices of the input's size, with
// the format queries after each; the rate is one of the table's and the
// sound whole stereo or mono frames.
#include "codec.h"

namespace {

void formatCheck(Value mp3)
{
    fuzzPush(mp3);
    int32_t channels = valToInt(fuzzCall("mp3Stereo"));
    FUZZ_CHECK(channels >= 0 && channels <= 2, "mp3Stereo is not 0, 1 or 2");
    fuzzPush(mp3);
    int32_t rate = valToInt(fuzzCall("mp3Freq"));
    static const int32_t rates[] = {44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000, 0};
    bool known = false;
    for (int32_t r : rates) known = known || r == rate;
    FUZZ_CHECK(known, "mp3Freq is not a rate of the table");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzScope scope;
    FuzzInput in(data, size);
    size_t slice = in.u16() % 4096;
    std::string bytes = in.rest();
    Value mp3 = fuzzCall("mp3Create");
    FUZZ_CHECK(mp3 != NIL, "mp3Create gives nil");
    formatCheck(mp3);
    size_t at = 0;
    do {
        size_t n = slice ? slice : bytes.size();
        fuzzPush(mp3);
        fuzzPushBytes(bytes.data(), bytes.size());
        fuzzPushInt((int32_t)at);
        fuzzPushInt((int32_t)n);
        Value pcm = fuzzCall("mp3Process");
        if (pcm != NIL) FUZZ_CHECK(valStrLength(pcm) % 2 == 0, "mp3Process gives a partial sample");
        formatCheck(mp3);
        at += n;
    } while (at < bytes.size());
    fuzzPush(mp3);
    FUZZ_CHECK(fuzzCall("mp3Destroy") == mp3, "mp3Destroy does not give its argument back");
    fuzzPush(mp3);
    FUZZ_CHECK(fuzzCall("mp3Stereo") == NIL, "mp3Stereo of a destroyed decoder is not nil");
    return 0;
}
