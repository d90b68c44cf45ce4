// Ogg Vorbis decoding: oggCreate on the bytes, then oggRead in requests of
// the input's size until the stream is exhausted; every read gives whole
// frames of the stream's channels.
#include "codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzScope scope;
    FuzzInput in(data, size);
    int32_t request = (int32_t)(in.u16() % 8192) - 16;
    std::string bytes = in.rest();
    fuzzPushBytes(bytes.data(), bytes.size());
    Value info = fuzzCall("oggCreate");
    if (info == NIL) return 0;
    FUZZ_CHECK(tabSize(info) == 4, "oggCreate gives no [Ogg channels rate frames]");
    Value ogg = tabGet(info, 0);
    int32_t channels = valToInt(tabGet(info, 1));
    for (int i = 0; i < 64; i++) {
        fuzzPush(ogg);
        fuzzPushInt(request);
        Value pcm = fuzzCall("oggRead");
        FUZZ_CHECK(pcm != NIL, "oggRead of a live decoder gives nil");
        int32_t length = valStrLength(pcm);
        FUZZ_CHECK(length <= 2 * (request > 0 ? request : 0) * (channels > 0 ? channels : 1), "oggRead gives more than asked");
        if (channels > 0) FUZZ_CHECK(length % (2 * channels) == 0, "oggRead gives a partial frame");
        if (length == 0) break;
    }
    fuzzPush(ogg);
    FUZZ_CHECK(fuzzCall("oggDestroy") == ogg, "oggDestroy does not give its argument back");
    fuzzPush(ogg);
    fuzzPushInt(request);
    FUZZ_CHECK(fuzzCall("oggRead") == NIL, "oggRead of a destroyed decoder is not nil");
    return 0;
}
