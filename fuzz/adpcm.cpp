// IMA-ADPCM: adpProcess on any bytes in slices, and the encoder's round trip:
// PCM of the input encoded by adpeProcess (in slices) and adpeDestroy, then
// decoded, gives frame 1 exactly and every later coded sample within the
// step that coded it (a code of magnitude 7 only moves towards the sample).
#include <vector>

#include "codec.h"

namespace {

const int STEPS[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
const int INDEX[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

int sample(const std::string& pcm, size_t i) { return (int16_t)((uint8_t)pcm[2 * i] | (uint8_t)pcm[2 * i + 1] << 8); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzScope scope;
    FuzzInput in(data, size);
    int flags = in.byte();
    bool stereo = flags & 1;
    size_t slice = in.byte();
    std::string bytes = in.rest();

    // Decoding whatever the bytes hold.
    fuzzPushInt(0);
    Value decoder = fuzzCall("adpCreate");
    fuzzProcess("adpProcess", decoder, bytes, slice);
    fuzzPush(decoder);
    fuzzCall("adpDestroy");

    // Encoding them as PCM, then decoding the stream.
    fuzzPushInt(stereo);
    Value encoder = fuzzCall("adpeCreate");
    std::string stream = fuzzProcess("adpeProcess", encoder, bytes, slice);
    fuzzPush(encoder);
    stream += fuzzBytes(fuzzCall("adpeDestroy"));
    FUZZ_CHECK(stream.compare(0, 4, "ADPs") == 0, "an encoded stream does not begin with its magic");
    fuzzPushInt(0);
    decoder = fuzzCall("adpCreate");
    std::string pcm = fuzzProcess("adpProcess", decoder, stream, slice);

    int channels = stereo ? 2 : 1;
    size_t frames = bytes.size() / (2 * channels), codes = stream.size() - 4 - 8 * (stream.size() >= 12);
    if (stream.size() < 12) {
        FUZZ_CHECK(stream.size() == 4 && pcm.empty() && frames < 2, "a stream without its header");
        return 0;
    }
    // Frame 1, then the coded frames from frame 3 on (a partial last frame padded).
    size_t coded = (bytes.size() - 4 * channels + 2 * channels - 1) / (2 * channels);
    FUZZ_CHECK(codes == coded, "the stream does not hold one byte per frame from frame 3 on");
    FUZZ_CHECK(pcm.size() == 4 * (1 + codes), "the decoded sound is not one stereo frame per code and the header");
    std::string padded = bytes + std::string(2 * channels, '\0');
    for (int c = 0; c < 2; c++) {
        int source = stereo ? c : 0;
        int index = (uint8_t)stream[6 + 4 * c] | (uint8_t)stream[7 + 4 * c] << 8;
        FUZZ_CHECK(index <= 88, "a header step index outside the table");
        FUZZ_CHECK(sample(pcm, c) == sample(padded, source), "frame 1 does not decode to itself");
        int previous = sample(pcm, c);
        for (size_t t = 0; t < codes; t++) {
            int code = (uint8_t)stream[12 + t] >> (c ? 0 : 4) & 15;
            if (!stereo) code = (uint8_t)stream[12 + t] >> 4;
            int step = STEPS[index], m = code & 7;
            index += INDEX[m];
            index = index < 0 ? 0 : index > 88 ? 88 : index;
            int want = sample(padded, (t + 2) * channels + source), got = sample(pcm, 2 * (t + 1) + c);
            if (m < 7) FUZZ_CHECK(abs(got - want) <= step / 8 + 1, "a decoded sample is further than its step");
            else FUZZ_CHECK(abs(got - want) <= abs(previous - want), "a saturated code moves away from the sample");
            previous = got;
        }
    }
    return 0;
}
