// Time stretching on arbitrary sample data: a stretcher with settings of the
// input (tempo and pitch changed again halfway), fed in slices, destroyed
// with its flush; then tempo detection over the same data at a rate of the
// input.
#include "codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzScope scope;
    FuzzInput in(data, size);
    int flags = in.byte();
    bool stereo = flags & 1;
    float tempo = (float)(int8_t)in.byte() * 4.0f, pitch = (float)(int8_t)in.byte() / 4.0f;
    float tempo2 = (float)(int8_t)in.byte() * 4.0f, pitch2 = (float)(int8_t)in.byte() / 4.0f;
    size_t slice = in.u16() % 8192;
    int32_t rate = (int32_t)(in.u16() * 2);
    std::string bytes = in.rest();

    fuzzPushInt(stereo);
    fuzzPushFloat(tempo);
    fuzzPushFloat(pitch);
    fuzzPushInt(flags >> 1 & 1);
    fuzzPushInt(flags >> 2 & 1);
    Value st = fuzzCall("sndtCreate");
    FUZZ_CHECK(st != NIL, "sndtCreate gives nil");
    std::string half = bytes.substr(0, bytes.size() / 2), rest = bytes.substr(bytes.size() / 2);
    std::string out = fuzzProcess("sndtProcess", st, half, slice);
    fuzzPush(st);
    fuzzPushFloat(tempo2);
    FUZZ_CHECK(fuzzCall("sndtStretch") == st, "sndtStretch does not give its stretcher back");
    fuzzPush(st);
    fuzzPushFloat(pitch2);
    FUZZ_CHECK(fuzzCall("sndtTransp") == st, "sndtTransp does not give its stretcher back");
    out += fuzzProcess("sndtProcess", st, rest, slice);
    fuzzPush(st);
    out += fuzzBytes(fuzzCall("sndtDestroy"));
    FUZZ_CHECK(out.size() % (stereo ? 4 : 2) == 0, "the stretched sound holds a partial frame");

    fuzzPushBytes(bytes.data(), bytes.size());
    fuzzPushInt(stereo);
    fuzzPushInt(rate);
    Value bpm = fuzzCall("sndtBpm");
    if (bpm != NIL) FUZZ_CHECK(valToFloat(bpm) > 0, "sndtBpm gives a tempo of 0 or less");
    return 0;
}
