// IMA-ADPCM natives: the "ADPs" stream against an independent model
// (test_codec_adpcm_cases.py), slicing anywhere, the codec pattern's slice
// rules and the life of the codec objects.
#include <gtest/gtest.h>

#include "codec_fixture.h"
#include "sound/host_adpcm.h"

struct AdpcmEncodeCase {
    int channels;
    const char* pcm;
    const char* stream;
};
struct AdpcmDecodeCase {
    const char* stream;
    const char* pcm;
};
#include "test_codec_adpcm_cases.inc"

struct Adpcm : CodecFixture {
    Adpcm() : CodecFixture(adpcmInit) {}

    // Encodes pcm fed in pieces of the given size (0: one piece); the whole
    // output, the Destroy result included.
    std::string encode(int channels, const std::string& pcm, size_t piece)
    {
        int32_t e = create("adpeCreate", {channels == 2});
        std::string out;
        if (piece == 0) piece = pcm.size() ? pcm.size() : 1;
        for (size_t k = 0; k < pcm.size(); k += piece) {
            Bytes b = process("adpeProcess", e, pcm, (int)k, (int)piece);
            EXPECT_EQ(b.nil, b.bytes.empty());
            out += b.bytes;
        }
        out += destroy("adpeDestroy", e).bytes;
        pop();
        return out;
    }
    std::string decode(const std::string& stream, size_t piece)
    {
        int32_t d = create("adpCreate", {0});
        std::string out;
        if (piece == 0) piece = stream.size() ? stream.size() : 1;
        for (size_t k = 0; k < stream.size(); k += piece) out += process("adpProcess", d, stream, (int)k, (int)piece).bytes;
        EXPECT_EQ(destroyValue("adpDestroy", d), NIL);
        pop();
        return out;
    }
};

typedef MachineFixture AdpcmTable;

TEST_F(AdpcmTable, Dump)
{
    expectDump(adpcmInit,
               ";-1;ADPe\n"
               "adpeCreate;1;fun[I]ADPe\n"
               "adpeProcess;4;fun[ADPe S I I]S\n"
               "adpeDestroy;1;fun[ADPe]S\n"
               ";-1;ADP\n"
               "adpCreate;1;fun[I]ADP\n"
               "adpProcess;4;fun[ADP S I I]S\n"
               "adpDestroy;1;fun[ADP]ADP\n");
}

// Frames 0, 100, then zeros: predictor 0 and index 28 (step 107) twice, then
// one byte per frame from the third on.
TEST_F(Adpcm, HeaderOfTheFirstTwoFrames)
{
    EXPECT_EQ(apcmencode_stepindex(0, 100), 28);
    EXPECT_EQ(IMA_ADPCMStepTable[28], 107);
    EXPECT_EQ(apcmencode_stepindex(5, 12), 0);
    EXPECT_EQ(apcmencode_stepindex(-32768, 32767), 88);
    std::string out = encode(1, pcm16({0, 100, 0, 0, 0}), 0);
    ASSERT_EQ(out.size(), 12u + 3u);
    EXPECT_EQ(out.substr(0, 12), std::string("ADPs\0\0\x1c\0\0\0\x1c\0", 12));
    // Mono bytes repeat their code in both nibbles.
    for (size_t i = 12; i < out.size(); i++) EXPECT_EQ((uint8_t)out[i] >> 4, (uint8_t)out[i] & 15);
}

TEST_F(Adpcm, EncodingMatchesTheModel)
{
    for (const AdpcmEncodeCase& c : adpcmEncodeCases) {
        std::string pcm = unhex(c.pcm), want = unhex(c.stream);
        SCOPED_TRACE(testing::Message() << c.channels << " channels, " << pcm.size() << " bytes");
        EXPECT_BYTES_EQ(encode(c.channels, pcm, 0), want);
        // Slices may split samples and frames anywhere.
        for (size_t piece : {1, 3, 7}) EXPECT_BYTES_EQ(encode(c.channels, pcm, piece), want) << piece;
    }
}

TEST_F(Adpcm, DecodingMatchesTheModel)
{
    for (const AdpcmDecodeCase& c : adpcmDecodeCases) {
        std::string stream = unhex(c.stream), want = unhex(c.pcm);
        SCOPED_TRACE(testing::Message() << stream.size() << " bytes");
        EXPECT_BYTES_EQ(decode(stream, 0), want);
        for (size_t piece : {1, 5}) EXPECT_BYTES_EQ(decode(stream, piece), want) << piece;
    }
}

// Round trip of a mono stream: stereo output with equal channels, one frame
// less than the input, close to the input.
TEST_F(Adpcm, MonoDecodesToEqualChannels)
{
    std::string pcm = sinePcm(440, 44100, 2000, 10000, 1);
    std::string pcmOut = decode(encode(1, pcm, 0), 0);
    std::vector<int> in = samplesOf(pcm), out = samplesOf(pcmOut);
    ASSERT_EQ(out.size(), 2 * (in.size() - 1));
    EXPECT_EQ(out[0], in[0]);
    double err = 0;
    for (size_t f = 1; f < in.size() - 1; f++) {
        EXPECT_EQ(out[2 * f], out[2 * f + 1]);
        err += std::abs(out[2 * f] - in[f + 1]);   // frame 2 is skipped
    }
    EXPECT_LT(err / in.size(), 300.0);
}

TEST_F(Adpcm, DestroyGivesTheFlush)
{
    struct Case {
        int stereo;
        std::string pcm;       // all given to one Process call
        bool processFirst;     // false: nothing but Destroy sees the input
        Bytes processWant, destroyWant;
    };
    std::string three = pcm16({0, 100, 0, 0, 0, 0, 40});   // stereo, last frame short by 2 bytes
    std::vector<Case> cases = {
        // One frame of input: the magic alone, from Process or else from Destroy.
        {0, pcm16({7}), true, someBytes("ADPs"), nilBytes()},
        {0, pcm16({7}), false, nilBytes(), someBytes("ADPs")},
    };
    // A stereo input whose last frame is incomplete: padded and coded by Destroy.
    {
        std::string whole;
        {
            int32_t e = create("adpeCreate", {1});
            Bytes first = process("adpeProcess", e, three);
            EXPECT_EQ(first.bytes.size(), 12u + 1u);
            whole += first.bytes;
            Bytes last = destroy("adpeDestroy", e);
            ASSERT_FALSE(last.nil);
            EXPECT_EQ(last.bytes.size(), 1u);
            whole += last.bytes;
            pop();
        }
        std::string padded = encode(2, pcm16({0, 100, 0, 0, 0, 0, 40, 0}), 0);
        EXPECT_EQ(whole, padded);
    }
    for (const Case& c : cases) {
        int32_t e = create("adpeCreate", {c.stereo});
        if (c.processFirst) {
            EXPECT_EQ(process("adpeProcess", e, c.pcm), c.processWant);
        }
        EXPECT_EQ(destroy("adpeDestroy", e), c.destroyWant);
        pop();
    }
}

TEST_F(Adpcm, ReleasedCodecs)
{
    int32_t e = create("adpeCreate", {0});
    Value v = at(e);
    EXPECT_EQ(destroy("adpeDestroy", e), someBytes("ADPs"));
    EXPECT_NE(takeLog().find("Forget adpe "), std::string::npos);
    // A destroyed encoder: Process gives nil and Destroy returns it unchanged.
    EXPECT_EQ(process("adpeProcess", e, pcm16({1, 2, 3, 4})), nilBytes());
    stackPush(thread, at(e));
    EXPECT_EQ(callLink("adpeDestroy"), v);
    pop();
    pushNil();
    EXPECT_EQ(callLink("adpeDestroy"), NIL);
    pop();

    int32_t d = create("adpCreate", {123});
    EXPECT_EQ(destroyValue("adpDestroy", d), NIL);
    EXPECT_NE(takeLog().find("Forget adp "), std::string::npos);
    EXPECT_EQ(process("adpProcess", d, "ADPs"), nilBytes());
    EXPECT_EQ(destroyValue("adpDestroy", d), NIL);
    pushNil();
    EXPECT_EQ(callLink("adpDestroy"), NIL);
    pop();
    // A nil codec.
    pushNil();
    pushBytes("ADPs");
    pushInt(0);
    pushNil();
    EXPECT_EQ(result("adpProcess"), nilBytes());
}

// The codec dies with its last reference: the collector runs its release.
TEST_F(Adpcm, CollectedCodecIsForgotten)
{
    create("adpeCreate", {1});
    create("adpCreate", {0});
    pop();
    pop();
    memoryFullGC(context);
    memoryFullGC(context);
    std::string log = takeLog();
    EXPECT_NE(log.find("Forget adpe "), std::string::npos);
    EXPECT_NE(log.find("Forget adp "), std::string::npos);
}

TEST_F(Adpcm, SliceRules)
{
    std::string stream = encode(2, sinePcm(300, 8000, 40, 9000, 2), 0);
    std::string all = decode(stream, 0);
    int n = (int)stream.size();
    struct Case {
        int start, length;   // -999: nil length
        Bytes want;
    };
    std::vector<Case> cases = {
        {0, -999, someBytes(all)},
        {0, n + 100, someBytes(all)},         // cut at the end
        {n + 1, -999, nilBytes()},            // start beyond the end
        {n, -999, nilBytes()},                // empty slice: nothing produced
        {-1, 4, nilBytes()},
        {0, -1, nilBytes()},
        {0, 0, nilBytes()},
        {4, -999, nilBytes()},                // the magic is missed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " " << c.length);
        int32_t d = create("adpCreate", {0});
        EXPECT_EQ(process("adpProcess", d, stream, c.start, c.length), c.want);
        pop();
    }
    // Nil data, and nil start read as 0.
    int32_t d = create("adpCreate", {0});
    stackPush(thread, at(d));
    pushNil();
    pushInt(0);
    pushNil();
    EXPECT_EQ(result("adpProcess"), nilBytes());
    stackPush(thread, at(d));
    pushBytes(stream);
    pushNil();
    pushNil();
    EXPECT_EQ(result("adpProcess"), someBytes(all));
    pop();
    // Slices through the middle continue the stream where it stopped.
    d = create("adpCreate", {0});
    std::string pieces = process("adpProcess", d, stream, 0, 13).bytes;
    pieces += process("adpProcess", d, stream, 13, 6).bytes;
    pieces += process("adpProcess", d, stream, 19).bytes;
    EXPECT_EQ(pieces, all);
    pop();
}

// Junk before the stream: whole 4-byte blocks are skipped, others hide the magic.
TEST_F(Adpcm, MagicInAlignedBlocks)
{
    std::string stream = encode(1, sinePcm(100, 8000, 30, 5000, 1), 0);
    std::string want = decode(stream, 0);
    ASSERT_FALSE(want.empty());
    EXPECT_BYTES_EQ(decode("junk" + stream, 0), want);
    EXPECT_EQ(decode("jk" + stream, 0), "");
    EXPECT_EQ(decode("no magic here at all", 0), "");
}
