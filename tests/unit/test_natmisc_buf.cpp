// Sound buffers: the natives against a Python model of the mixing rules
// (test_natmisc_buf_cases.inc), the edge cases of the buffer and
// compressor natives, and their bounds: nothing outside a buffer moves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sound/host_compressor.h"
#include "test_natmisc_helpers.h"

namespace {

// One mixer call from the included table: destination and source bytes as lowercase hex, their
// offsets, the frame count, up to four trailing ints and the expected destination bytes.
struct MixCase {
    const char* name;
    const char* dst;
    int di;
    const char* src;
    int si;
    int count;
    int args[4];
    const char* want;
};
// One measure call; hasResult 0 means nil is expected and result is then ignored.
struct MeasureCase {
    const char* name;
    const char* buf;
    int index;
    int count;
    int channel;
    int hasResult;
    int result;
};
struct FadeCase {
    const char* buf;
    int d;
    int c;
    const char* want;
};
// One strfusion call; hasResult 0 means the native is expected to give nil.
struct FusionCase {
    const char* src;
    int start;
    int step;
    int count;
    int mode;
    int bias;
    int hasResult;
    const char* want;
};

#include "test_natmisc_buf_cases.inc"

// The compressor state before one window, its hex input, and the expected output and state after;
// each field is copied into the CompressorState field of the same name, k becoming windowLog2.
struct CompressorCase {
    int flags, k, gain, maxGain, envelope, lastExcess, attack, attackCorrection, release, threshold, makeup;
    int table[3];   // gain table entry i = (a i^2 + b i + c) & 0xFFFF
    const char* src;
    const char* want;
    int wantGain, wantEnvelope, wantLastExcess;
};

#include "test_natmisc_compressor_cases.inc"

// Reads pairs of lowercase hex digits; a trailing odd digit is dropped, and uppercase letters
// would give wrong values since only 'a' is subtracted. "0aff" gives the bytes 0x0a and 0xff.
std::string unhex(const char* hex)
{
    std::string out;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) {
        auto v = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
        out += (char)(v(hex[i]) * 16 + v(hex[i + 1]));
    }
    return out;
}

// Each sample as two bytes, low first; negative values come out in two's complement, -1 as ff ff.
std::string le16(std::initializer_list<int> samples)
{
    std::string out;
    for (int s : samples) {
        out += (char)(s & 255);
        out += (char)((s >> 8) & 255);
    }
    return out;
}

// Four bytes per sample, low first, through an unsigned cast, so -32768 becomes 00 80 ff ff.
std::string le32(std::initializer_list<long long> samples)
{
    std::string out;
    for (long long s : samples)
        for (int k = 0; k < 4; k++) out += (char)(((unsigned long long)s >> (8 * k)) & 255);
    return out;
}

// Pairs of bytes back to signed 16-bit samples; an odd last byte is ignored.
std::vector<int> samples16(const std::string& b)
{
    std::vector<int> out;
    for (size_t i = 0; i + 1 < b.size(); i += 2) out.push_back((int16_t)((uint8_t)b[i] | (uint8_t)b[i + 1] << 8));
    return out;
}

struct NatmiscBuf : NatmiscFixture {
    // Mixes with the given arguments; the destination's bytes afterwards.
    std::string mix(const char* name, const std::string& dst, int di, const std::string& src, int si, int count,
                    std::initializer_list<int> rest)
    {
        // Arguments go in the native's order: destination, offset, source, offset, count, then the
        // rest; per the table dump the plain mixers take one trailing int and the ramped ones
        // four.
        pushBytes(dst);
        pushInt(di);
        pushBytes(src);
        pushInts({si, count});
        pushInts(rest);
        return callText(name);
    }
    Value measure(const char* name, const std::string& buf, int index, int count, int channel, bool stereo)
    {
        pushBytes(buf);
        pushInts({index, count});
        // Only the stereo measures take a channel: their dumped argument count is 4, the mono
        // one's 3.
        if (stereo) pushInt(channel);
        Value v = call(name);
        pop();
        return v;
    }
    std::string fusion(const std::string& src, int start, int step, int count, int mode, int bias)
    {
        pushBytes(src);
        pushInts({start, step, count, mode, bias});
        return callText("strfusion");
    }
    std::string fade(const std::string& buf, int d, int c)
    {
        pushBytes(buf);
        pushInts({d, c});
        return callText("bufFade");
    }
};

TEST_F(NatmiscBuf, MixersMatchTheModel)
{
    for (const MixCase& c : mixCases) {
        // Names with "16to" or "32to" are the nine-argument ramped mixers and get all four args;
        // the others take one.
        bool ramped = strstr(c.name, "16to") || strstr(c.name, "32to");
        std::string got = ramped ? mix(c.name, unhex(c.dst), c.di, unhex(c.src), c.si, c.count,
                                       {c.args[0], c.args[1], c.args[2], c.args[3]})
                                 : mix(c.name, unhex(c.dst), c.di, unhex(c.src), c.si, c.count, {c.args[0]});
        EXPECT_EQ(got, unhex(c.want)) << c.name << " dst " << c.dst << " di " << c.di << " src " << c.src << " si "
                                      << c.si << " count " << c.count << " args " << c.args[0] << " " << c.args[1]
                                      << " " << c.args[2] << " " << c.args[3];
    }
}

TEST_F(NatmiscBuf, MeasuresMatchTheModel)
{
    for (const MeasureCase& c : measureCases) {
        bool stereo = strstr(c.name, "Stereo") != nullptr;
        Value v = measure(c.name, unhex(c.buf), c.index, c.count, c.channel, stereo);
        // A case without a result expects nil; the failure message prints 0 for a nil result.
        Value want = c.hasResult ? valInt(c.result) : NIL;
        EXPECT_EQ(v, want) << c.name << " " << c.buf << " index " << c.index << " count " << c.count << " channel "
                           << c.channel << " got " << (v == NIL ? 0 : valToInt(v));
    }
}

TEST_F(NatmiscBuf, FadeMatchesTheModel)
{
    for (const FadeCase& c : fadeCases)
        EXPECT_EQ(fade(unhex(c.buf), c.d, c.c), unhex(c.want)) << c.buf << " d " << c.d << " c " << c.c;
}

TEST_F(NatmiscBuf, StrfusionMatchesTheModel)
{
    for (const FusionCase& c : fusionCases) {
        std::string got = fusion(unhex(c.src), c.start, c.step, c.count, c.mode, c.bias);
        std::string want = c.hasResult ? unhex(c.want) : "nil";
        EXPECT_EQ(got, want) << c.src << " start " << c.start << " step " << c.step << " count " << c.count
                             << " mode " << c.mode << " bias " << c.bias;
    }
}

// ---------------------------------------------------------------------------
// Edge cases.

TEST_F(NatmiscBuf, NewClearSetToS)
{
    // A nil size gives an empty buffer, a negative size nil.
    pushNil();
    EXPECT_EQ(bytesOf(call("bufNew")), "");
    pop();
    pushInt(-1);
    EXPECT_EQ(call("bufNew"), NIL);
    pop();
    pushInt(3);
    EXPECT_EQ(bytesOf(call("bufNew")), std::string(3, '\0'));
    // bufSet: in bounds only, low 8 bits; the same buffer comes back.
    Value b = stackGet(thread, 0);
    struct Case { int index; int value; std::string want; };
    // Values keep their low 8 bits: 257 is stored as 1 and -1 as 0xff. Indexes 3 and -1 fall
    // outside the three bytes and change nothing, yet bufSet still returns the buffer.
    const Case cases[] = {
        {0, 257, std::string("\1\0\0", 3)}, {2, -1, std::string("\1\0\xff", 3)}, {3, 9, std::string("\1\0\xff", 3)},
        {-1, 9, std::string("\1\0\xff", 3)},
    };
    for (const Case& c : cases) {
        stackPush(thread, b);
        pushInts({c.index, c.value});
        EXPECT_EQ(call("bufSet"), b);
        pop();
        EXPECT_EQ(bytesOf(b), c.want) << c.index;
    }
    // bufToS is the same block: later changes show through.
    stackPush(thread, b);
    // bufClear zeroes the block that s also refers to, so s reads three zeros.
    Value s = call("bufToS");
    EXPECT_EQ(s, b);
    call("bufClear");
    EXPECT_EQ(bytesOf(s), std::string(3, '\0'));
    pop();
    pop();
    pushNil();
    EXPECT_EQ(call("bufClear"), NIL);
    pop();
    pushNil();
    pushInts({0, 1});
    EXPECT_EQ(call("bufSet"), NIL);
    pop();
}

TEST_F(NatmiscBuf, MixerEdgeCases)
{
    // Ten frames into room for four after the offset: four are mixed.
    std::string dst(6 * 4, '\0');
    std::string src = le16({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20});
    // 24 bytes are 6 stereo 16-bit frames of 4 bytes; offset 2 leaves 4 frames, so only source
    // samples 1 to 8 land.
    std::string got = mix("bufMixStereo16", dst, 2, src, 0, 10, {0});
    EXPECT_EQ(samples16(got), (std::vector<int>{0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}));
    // Shift 33 is shift 1; -1 is 31.
    got = mix("bufMixStereo16", le16({0, 0}), 0, le16({100, -100}), 0, 1, {33});
    EXPECT_EQ(samples16(got), (std::vector<int>{50, -50}));
    // 100 >> 1 and -100 >> 1 gave 50 and -50; the shift counts mod 32, so -1 acts as 31, where 100
    // >> 31 is 0 and -100 >> 31 is -1.
    got = mix("bufMixStereo16", le16({0, 0}), 0, le16({100, -100}), 0, 1, {-1});
    EXPECT_EQ(samples16(got), (std::vector<int>{0, -1}));
    // 0x7FFF + 1 wraps to -32768.
    got = mix("bufMixStereo16", le16({0x7FFF, 0}), 0, le16({1, -1}), 0, 1, {0});
    EXPECT_EQ(samples16(got), (std::vector<int>{-32768, -1}));
    // The mono source sample is added to both samples of the destination frame: 0x7FFF + 1 wraps
    // and 5 + 1 is 6.
    got = mix("bufMixMono16", le16({0x7FFF, 5}), 0, le16({1}), 0, 1, {0});
    EXPECT_EQ(samples16(got), (std::vector<int>{-32768, 6}));
    // The 32-to-16 clamp is symmetric: +-32767.
    got = mix("bufMixStereo32to16", le16({0, 0}), 0, le32({8388607LL * 256, -8388607LL * 256}), 0, 1,
              {256, 0, 256, 0});
    // Both the out-of-range source and the sum 30000 + 10000 stop at 32767, and their negatives at
    // -32767, not -32768.
    EXPECT_EQ(samples16(got), (std::vector<int>{32767, -32767}));
    got = mix("bufMixStereo32to16", le16({30000, -30000}), 0, le32({10000 * 256, -10000 * 256}), 0, 1,
              {256, 0, 256, 0});
    EXPECT_EQ(samples16(got), (std::vector<int>{32767, -32767}));
    // Nothing is done for a bad index or count; a nil destination gives nil.
    EXPECT_EQ(mix("bufMixStereo16", le16({1, 1}), -1, le16({1, 1}), 0, 1, {0}), le16({1, 1}));
    // Offset -1, count 0, and offset 1 past a one-frame destination each leave it as it was.
    EXPECT_EQ(mix("bufMixStereo16", le16({1, 1}), 0, le16({1, 1}), 0, 0, {0}), le16({1, 1}));
    EXPECT_EQ(mix("bufMixStereo16", le16({1, 1}), 1, le16({1, 1}), 0, 1, {0}), le16({1, 1}));
    pushNil();
    pushInt(0);
    pushBytes(le16({1, 1}));
    pushInts({0, 1, 0});
    EXPECT_EQ(call("bufMixStereo16"), NIL);
    pop();
    // A nil source leaves the destination as it was and still returns it.
    std::string d = le16({7, 7});
    pushBytes(d);
    pushInt(0);
    pushNil();
    pushInts({0, 1, 0});
    EXPECT_EQ(bytesOf(call("bufMixStereo16")), d);
    pop();
}

// Start volume 256, step -65536: multipliers 256, 255, ... 0, then 0.
TEST_F(NatmiscBuf, VolumeRamps)
{
    // Every source sample is 1, so each 32-bit output equals the multiplier of its frame; left
    // starts at 256 and the step -65536, that is -1 << 16, takes one unit off a frame.
    const int frames = 260;
    std::string src;
    for (int i = 0; i < frames; i++) src += le16({1});
    std::string got = mix("bufMixMono16to32", std::string(frames * 8, '\0'), 0, src, 0, frames, {256, -65536, 5000, 0});
    for (int i = 0; i < frames; i++) {
        int32_t left, right;
        memcpy(&left, &got[8 * i], 4);
        memcpy(&right, &got[8 * i + 4], 4);
        // Left reaches 0 at frame 256 and stays there; right is 5000 in frame 0 and 4096 from
        // frame 1 on.
        EXPECT_EQ(left, i <= 256 ? 256 - i : 0) << i;
        EXPECT_EQ(right, i == 0 ? 5000 : 4096) << i;
    }
    // A start of 32768 or more wraps: 32768 << 16 is negative, clamped after the first frame.
    got = mix("bufMixMono16to32", std::string(16, '\0'), 0, le16({1, 1}), 0, 2, {32768, 0, 65535, 0});
    // Worked: left 32768 gives -32768 in frame 0 and 0 after; right 65535 gives -1, then 0.
    EXPECT_EQ(got, le32({-32768, -1, 0, 0}));
}

TEST_F(NatmiscBuf, MeasureEdgeCases)
{
    EXPECT_EQ(measure("bufMixStereo16Volume", le16({3, 100, 4, 100}), 0, 2, 0, true), valInt(2));
    EXPECT_EQ(measure("bufMixStereo16Volume", le16({0, 0, 0, 0}), 0, 2, 0, true), valInt(0));
    // Count 0, index 2 at the end of two frames, and index -1 each give nil.
    EXPECT_EQ(measure("bufMixStereo16Volume", le16({3, 100, 4, 100}), 0, 0, 0, true), NIL);
    EXPECT_EQ(measure("bufMixStereo16Volume", le16({3, 100, 4, 100}), 2, 1, 0, true), NIL);
    EXPECT_EQ(measure("bufMixStereo16Volume", le16({3, 100, 4, 100}), -1, 1, 0, true), NIL);
    // Amp is the largest absolute sample of the chosen channel: 5 from -5 on channel 0, 0 on the
    // silent channel 1.
    EXPECT_EQ(measure("bufMixStereo16Amp", le16({-5, 0, 3, 0}), 0, 2, 0, true), valInt(5));
    EXPECT_EQ(measure("bufMixStereo16Amp", le16({-5, 0, 3, 0}), 0, 2, 1, true), valInt(0));
    // A count of 9 over two mono samples still gives a result.
    EXPECT_EQ(measure("bufMixMono16Volume", le16({-6, 8}), 0, 9, 0, false), valInt(5));
    // A peak of 2^31 wraps like any VM integer.
    EXPECT_EQ(measure("bufMixStereo32Amp", le32({-2147483648LL, 0}), 0, 1, 0, true), valInt(0));
    pushNil();
    pushInts({0, 1, 0});
    EXPECT_EQ(call("bufMixStereo16Amp"), NIL);
    pop();
}

TEST_F(NatmiscBuf, FadeExamples)
{
    std::string five = le16({100, 100, 100, 100, 100});
    // d = 4 over five samples takes the gain from 0/4 to 4/4 of 100: 0, 25, 50, 75, 100; d = -4
    // runs the other way.
    EXPECT_EQ(samples16(fade(five, 4, 0)), (std::vector<int>{0, 25, 50, 75, 100}));
    EXPECT_EQ(samples16(fade(five, -4, 0)), (std::vector<int>{100, 75, 50, 25, 0}));
    // d 0, c equal to d, or c negative leave the buffer unchanged. In the long fade below, c 32768
    // of d 65536 is one half, so 1000 becomes 500, and the next sample's extra 1/65536 does not
    // change it.
    EXPECT_EQ(fade(five, 0, 0), five);
    EXPECT_EQ(fade(five, 4, 4), five);
    EXPECT_EQ(fade(five, 4, -1), five);
    // A long fade shifts its gains: 65536 >> 2 is the denominator.
    EXPECT_EQ(samples16(fade(le16({1000, 1000}), 65536, 32768)), (std::vector<int>{500, 500}));
    pushNil();
    pushInts({4, 0});
    EXPECT_EQ(call("bufFade"), NIL);
    pop();
}

TEST_F(NatmiscBuf, Substr)
{
    std::string ten = "0123456789";
    struct Case { int start; bool nilLength; int length; const char* want; };
    // A negative start cuts the length by as much: -2 with 5 covers bytes 0 to 2. A nil length
    // means to the end and a long one is cut; a start at or past the end, a zero or negative
    // length, or a range ending before byte 0 gives nil.
    const Case cases[] = {
        {-2, false, 5, "012"}, {3, true, 0, "3456789"}, {3, false, 100, "3456789"}, {10, false, 1, "nil"},
        {0, false, 0, "nil"},  {-20, false, 5, "nil"},  {9, false, 1, "9"},        {2, false, -1, "nil"},
    };
    for (const Case& c : cases) {
        pushBytes(ten);
        pushInt(c.start);
        if (c.nilLength) pushNil(); else pushInt(c.length);
        EXPECT_EQ(bytesOf(call("bufSubstr")), c.want) << c.start << " " << c.length;
        pop();
    }
    // A nil start gives nil.
    pushBytes(ten);
    pushNil();
    pushInt(2);
    EXPECT_EQ(call("bufSubstr"), NIL);
    pop();
    // A copy: changing the buffer leaves the string.
    pushBytes(ten);
    pushInts({0, 3});
    // bufSubstr gives a new buffer "012"; bufSet then writes 65, 'A', into its byte 0.
    Value b = call("bufSubstr");
    pushInts({0, 65});
    call("bufSet");
    EXPECT_EQ(bytesOf(b), "A12");
    pop();
}

TEST_F(NatmiscBuf, StrfusionExamples)
{
    // Two outputs from four bytes match the means of the pairs, (0x00 + 0x10) / 2 = 0x08 and (0x20
    // + 0x30) / 2 = 0x28; four outputs from two bytes repeat each byte.
    EXPECT_EQ(fusion(std::string("\0\x10\x20\x30", 4), 0, 1, 2, 0, 0), std::string("\x08\x28", 2));
    EXPECT_EQ(fusion(std::string("\1\2", 2), 0, 1, 4, 0, 0), std::string("\1\1\2\2", 4));
    // A negative start has no samples before the first byte: nil.
    EXPECT_EQ(fusion("abcdef", -1, 1, 2, 0, 0), "nil");
    // A start at the end, step 0 and count 0 also give nil.
    EXPECT_EQ(fusion("abcdef", 6, 1, 2, 0, 0), "nil");
    EXPECT_EQ(fusion("abcdef", 0, 0, 2, 0, 0), "nil");
    EXPECT_EQ(fusion("abcdef", 0, 1, 0, 0, 0), "nil");
    // Bias 128 turns unsigned samples signed; mode 2 takes the largest |x|.
    EXPECT_EQ(fusion(std::string("\x00\xff\x80\x81", 4), 0, 1, 1, 2, 128), std::string("\x80", 1));
    EXPECT_EQ(fusion(std::string("\x00\xff\x80\x81", 4), 0, 2, 2, 1, 128), std::string("\x80\x00", 2));
}

TEST_F(NatmiscBuf, DumpOfTheTables)
{
    // Rows are name;argument count;signature; the buffer type B comes first with -1.
    expectDump(stdlibBuf,
        ";-1;B\n"
        "bufNew;1;fun[I]B\n"
        "bufClear;1;fun[B]B\n"
        "bufToS;1;fun[B]S\n"
        "bufSet;3;fun[B I I]B\n"
        "bufMixStereo16;6;fun[B I S I I I] B\n"
        "bufMixMono16;6;fun[B I S I I I]B\n"
        "bufSubstr;3;fun[S I I]B\n"
        "bufMixStereo16to32;9;fun[B I S I I I I I I]B\n"
        "bufMixMono16to32;9;fun[B I S I I I I I I]B\n"
        "bufMixStereo32to16;9;fun[B I S I I I I I I]B\n"
        "bufMixStereo32to32;9;fun[B I S I I I I I I]B\n"
        "bufMixStereo32Volume;4;fun[S I I I]I\n"
        "bufMixStereo16Volume;4;fun[S I I I]I\n"
        "bufMixMono16Volume;3;fun[S I I]I\n"
        "bufMixStereo32Amp;4;fun[S I I I]I\n"
        "bufMixStereo16Amp;4;fun[S I I I]I\n"
        "strfusion;6;fun[S I I I I I]S\n"
        "bufFade;3;fun[B I I]B\n");
}

TEST_F(NatmiscBuf, DumpOfTheCompressorTable)
{
    // The four COMPRESSOR_ constants are listed with -2 after the natives.
    expectDump(compressorInit,
        ";-1;Compressor\n"
        "compressorNew;10;fun[F F F F I F F I Compressor I]Compressor\n"
        "bufStereoCompressor32to16;6;fun[B I S I I Compressor]I\n"
        "COMPRESSOR_PREPROC;-2;I\n"
        "COMPRESSOR_PEAK;-2;I\n"
        "COMPRESSOR_AVERAGE;-2;I\n"
        "COMPRESSOR_RMS;-2;I\n");
}

// ---------------------------------------------------------------------------
// Compressor.

struct NatmiscCompressor : NatmiscBuf {
    void SetUp() override
    {
        NatmiscBuf::SetUp();
        // ASSERT in SetUp stops the test when compressorInit returns non-zero.
        ASSERT_EQ(compressorInit(context), 0);
    }
    // Pushes a new Compressor.
    Value newCompressor(float threshold, float slope, float attack, float release, int rate, float makeup,
                        float maxGain, int log2, Value previous, int flags)
    {
        // Pushed in compressorNew's order, the dump's F F F F I F F I Compressor I: threshold,
        // slope, attack, release, rate, make-up, maximum gain, window log2, previous state, flags.
        stackPush(thread, valFloat(threshold));
        stackPush(thread, valFloat(slope));
        stackPush(thread, valFloat(attack));
        stackPush(thread, valFloat(release));
        pushInt(rate);
        stackPush(thread, valFloat(makeup));
        stackPush(thread, valFloat(maxGain));
        pushInt(log2);
        stackPush(thread, previous);
        pushInt(flags);
        return call("compressorNew");
    }
    // Runs the compressor (kept on the stack) over src into dst; the gain or nil.
    Value run(Value comp, Value dst, int di, Value src, int si, int frames)
    {
        // Pushed in bufStereoCompressor32to16's order, B I S I I Compressor; the returned gain is
        // popped so the stack is as it was.
        stackPush(thread, dst);
        pushInt(di);
        stackPush(thread, src);
        pushInt(si);
        pushInt(frames);
        stackPush(thread, comp);
        Value v = call("bufStereoCompressor32to16");
        pop();
        return v;
    }
    // The native record behind a Compressor Value, for checking its fields.
    static CompressorState* state(Value v) { return (CompressorState*)externalRecord(v); }
};

// Slope 1, make-up 0 dB, maximum gain 1: the target is unity, so after the
// first window (run at 32767) the samples pass unchanged.
TEST_F(NatmiscCompressor, UnityPassesSamplesUnchanged)
{
    // Window log2 4 is 16 frames, 32 samples; a new state starts at gain 32767.
    Value comp = newCompressor(-20.0f, 1.0f, 0.01f, 0.1f, 44100, 0.0f, 1.0f, 4, NIL, COMPRESSOR_RMS);
    ASSERT_NE(state(comp), nullptr);
    EXPECT_EQ(state(comp)->gain, 32767);
    const int frames = 32;
    std::vector<int> in;
    std::string src;
    for (int i = 0; i < 2 * frames; i++) {
        // Samples step through the 16-bit range by 7919 mod 65536 and are stored as 24-bit values
        // in 32-bit words, times 256.
        int s = (i * 7919) % 65536 - 32768;
        in.push_back(s);
        src += le32({(long long)s * 256});
    }
    Value s = pushBytes(src);
    Value d = pushBytes(std::string(frames * 4, '\0'));
    // The gain after the window is 32768, unity, so samples from 32 on, the second window, come
    // out as they went in.
    EXPECT_EQ(run(comp, d, 0, s, 0, frames), valInt(32768));
    std::vector<int> out = samples16(bytesOf(d));
    for (int i = 32; i < 2 * frames; i++) EXPECT_EQ(out[i], in[i]) << i;
    // The first window runs at 32767: v * 32767 / 32768 taken in three pieces.
    for (int i = 0; i < 32; i++) {
        long long v = in[i], g = 32767;
        // Worked: v = -32768 gives 0 + 0 + (-1) * 32767 = -32767.
        long long want = ((((v >> 8) & 127) * g) >> 7) + (((v & 255) * g) >> 15) + (v >> 15) * g;
        EXPECT_EQ(out[i], want) << i;
    }
    // Every envelope gives the unity target.
    for (int e : {0, 255, 256, 5000, 32767, 40000}) EXPECT_EQ(CompressorEToGain(state(comp), e), 32768) << e;
}

TEST_F(NatmiscCompressor, SettingsAreClamped)
{
    // A threshold of +12 dB reads 0, make-up 500 dB is held to 100 dB (256 * 10^5), and maximum
    // gain 2 is 65536; below, -300 dB is held at -128 dB, -32768 in units of 1/256 dB.
    Value a = newCompressor(12.0f, 2.0f, 0.0f, 100.0f, 44100, 500.0f, 2.0f, 10, NIL, 0);
    EXPECT_EQ(state(a)->threshold, 0);
    EXPECT_EQ(state(a)->makeup, (int32_t)(256.0f * powf(10.0f, 5.0f)));
    EXPECT_EQ(state(a)->maxGain, 65536);
    Value b = newCompressor(-300.0f, 0.5f, 0.01f, 0.1f, 44100, 0.0f, 1.0f, 10, NIL, 0);
    EXPECT_EQ(state(b)->threshold, -128 * 256);
    pop();
    pop();
}

// With window log2 10 and 1500 frames, one window of 1024 frames is done.
TEST_F(NatmiscCompressor, WholeWindowsOnly)
{
    // Window log2 10 is 1024 frames; the output is 16-bit stereo, 4 bytes a frame, so bytes from
    // 1024 * 4 on must keep their 0x55 fill.
    Value comp = newCompressor(-20.0f, 1.0f, 0.01f, 0.1f, 44100, 0.0f, 1.0f, 10, NIL, COMPRESSOR_PEAK);
    std::string src;
    for (int i = 0; i < 1500 * 2; i++) src += le32({1000 * 256});
    Value s = pushBytes(src);
    Value d = pushBytes(std::string(1500 * 4, '\x55'));
    EXPECT_NE(run(comp, d, 0, s, 0, 1500), NIL);
    std::string out = bytesOf(d);
    for (int i = 1024 * 4; i < 1500 * 4; i++) ASSERT_EQ(out[i], '\x55') << i;
    EXPECT_NE(out[0], '\x55');
    // A destination with room for fewer frames counts only those: 1000
    // frames of room leave no whole window.
    Value small = pushBytes(std::string(1000 * 4, '\x55'));
    Value gain = run(comp, small, 0, s, 0, 1500);
    // With no whole window the native still returns the current gain and writes nothing.
    EXPECT_EQ(gain, valInt(state(comp)->gain));
    EXPECT_EQ(bytesOf(small), std::string(1000 * 4, '\x55'));
}

TEST_F(NatmiscCompressor, BadArgumentsLeaveBuffersUnchanged)
{
    // Window log2 2 is 4 frames; the source holds 8 samples, 4 frames, and d 16 bytes, 4 output
    // frames.
    Value comp = newCompressor(-20.0f, 0.5f, 0.01f, 0.1f, 44100, 0.0f, 1.0f, 2, NIL, 0);
    Value s = pushBytes(le32({256, 256, 256, 256, 256, 256, 256, 256}));
    std::string before(16, '\x11');
    Value d = pushBytes(before);
    EXPECT_EQ(run(comp, d, -1, s, 0, 4), NIL);
    EXPECT_EQ(run(comp, d, 0, s, -1, 4), NIL);
    EXPECT_EQ(run(comp, d, 0, s, 0, 0), NIL);
    EXPECT_EQ(run(comp, d, 4, s, 0, 4), NIL);        // no room after the offset
    EXPECT_EQ(run(comp, d, 0, s, 4, 4), NIL);        // no source after the offset
    // Offset and count of a billion must fail without touching either buffer.
    EXPECT_EQ(run(comp, d, 1000000000, s, 0, 1000000000), NIL);
    EXPECT_EQ(run(NIL, d, 0, s, 0, 4), NIL);
    EXPECT_EQ(run(comp, NIL, 0, s, 0, 4), NIL);
    EXPECT_EQ(bytesOf(d), before);
    // A huge count is cut to the buffers: one window of 4 frames.
    EXPECT_NE(run(comp, d, 0, s, 0, 1073741823), NIL);
    EXPECT_NE(bytesOf(d), before);
}

// Peak with RMS: the mean square is not divided by the window length.
TEST_F(NatmiscCompressor, PeakAndRmsTogetherSkipTheDivision)
{
    std::string src;
    for (int i = 0; i < 16 * 2; i++) src += le32({2000 * 256});
    Value s = pushBytes(src);
    Value d = pushBytes(std::string(16 * 4, '\0'));
    // Threshold -60 dB; 16 frames of 2000 * 256 make one window for each compressor.
    Value rms = newCompressor(-60.0f, 0.5f, 0.0001f, 0.1f, 44100, 0.0f, 1.0f, 4, NIL, COMPRESSOR_RMS);
    run(rms, d, 0, s, 0, 16);
    Value both = newCompressor(-60.0f, 0.5f, 0.0001f, 0.1f, 44100, 0.0f, 1.0f, 4, NIL,
                               COMPRESSOR_RMS | COMPRESSOR_PEAK);
    run(both, d, 0, s, 0, 16);
    // RMS: acc = 16 * (1000^2 >> 14) = 16 * 61 = 976, divided by 16 to 61;
    // with the peak bit it stays 976.
    EXPECT_EQ(state(rms)->lastExcess, CompressorSampletodb(61, 1) + 60 * 256);
    EXPECT_EQ(state(both)->lastExcess, CompressorSampletodb(976, 1) + 60 * 256);
}

// Samples whose compressed value leaves the 16-bit range are clipped.
TEST_F(NatmiscCompressor, LoudSamplesAreClipped)
{
    // Threshold 0, make-up 20 dB and maximum gain 16: once the first window has ramped the gain,
    // ±20000 goes far past the 16-bit range.
    Value comp = newCompressor(0.0f, 1.0f, 0.01f, 0.1f, 44100, 20.0f, 16.0f, 2, NIL, COMPRESSOR_PEAK);
    std::string src = le32({20000 * 256, -20000 * 256, 20000 * 256, -20000 * 256, 20000 * 256, -20000 * 256,
                            20000 * 256, -20000 * 256});
    Value s = pushBytes(src);
    Value d = pushBytes(std::string(16, '\0'));
    run(comp, d, 0, s, 0, 4);   // first window ramps from 32767 up to about 10x
    Value d2 = pushBytes(std::string(16, '\0'));
    run(comp, d2, 0, s, 0, 4);
    // Clipping here goes to 32767 and -32768.
    EXPECT_EQ(samples16(bytesOf(d2)), (std::vector<int>{32767, -32768, 32767, -32768, 32767, -32768, 32767, -32768}));
}

TEST_F(NatmiscCompressor, PreviousStateCarriesOver)
{
    Value a = newCompressor(-30.0f, 0.5f, 0.01f, 0.1f, 44100, 0.0f, 1.0f, 4, NIL, COMPRESSOR_PEAK);
    std::string src;
    for (int i = 0; i < 16 * 2; i++) src += le32({30000 * 256});
    Value s = pushBytes(src);
    Value d = pushBytes(std::string(64, '\0'));
    run(a, d, 0, s, 0, 16);
    // b has other settings but takes a as previous, so the running gain, envelope and last excess
    // carry over; a's gain has left 32767 after its window.
    Value b = newCompressor(-10.0f, 0.2f, 0.02f, 0.2f, 22050, 3.0f, 1.0f, 5, a, 0);
    EXPECT_EQ(state(b)->gain, state(a)->gain);
    EXPECT_EQ(state(b)->envelope, state(a)->envelope);
    EXPECT_EQ(state(b)->lastExcess, state(a)->lastExcess);
    EXPECT_NE(state(a)->gain, 32767);
    // The log is emptied, the four values pushed (a, s, d, b) popped, and two full collections run
    // before the message is looked for.
    takeLog();
    pop();
    pop();
    pop();
    pop();
    memoryFullGC(context);
    memoryFullGC(context);
    EXPECT_NE(takeLog().find("Forget Compressor "), std::string::npos);
}

// One window against the Python model, from states set field by field.
TEST(NatmiscCompressorTables, WindowsMatchTheModel)
{
    for (const CompressorCase& c : compressorCases) {
        CompressorState st;
        // The state is zeroed, then each field of the case is set; windowLength follows
        // windowLog2.
        memset(&st, 0, sizeof st);
        st.flags = c.flags;
        st.windowLog2 = c.k;
        st.windowLength = 1 << c.k;
        st.gain = c.gain;
        st.maxGain = c.maxGain;
        st.envelope = c.envelope;
        st.lastExcess = c.lastExcess;
        st.attack = c.attack;
        st.attackCorrection = c.attackCorrection;
        st.release = c.release;
        st.threshold = c.threshold;
        st.makeup = c.makeup;
        // 512 table entries from the case's quadratic, cut to 16 bits.
        for (int i = 0; i < 512; i++)
            st.gainTable[i] = (uint16_t)((c.table[0] * i * i + c.table[1] * i + c.table[2]) & 0xFFFF);
        std::string src = unhex(c.src);
        // The window reads 32-bit samples and writes 16-bit ones, so the output is half the
        // input's size.
        std::string out(src.size() / 2, '\0');
        CompressorProcesswindow(&st, (uint8_t*)&out[0], (const uint8_t*)src.data());
        EXPECT_EQ(out, unhex(c.want)) << "flags " << c.flags << " k " << c.k << " src " << c.src;
        EXPECT_EQ(st.gain, c.wantGain);
        EXPECT_EQ(st.envelope, c.wantEnvelope);
        EXPECT_EQ(st.lastExcess, c.wantLastExcess);
    }
}

// The tables and coefficients of a new state, within one unit of the
// formulas in double precision (the state is built in single precision).
TEST(NatmiscCompressorTables, CreateFollowsTheFormulas)
{
    struct Case { float threshold, slope, attack, release; int rate; float makeup, maxGain; int k; };
    const Case cases[] = {
        {-20.0f, 0.5f, 0.01f, 0.1f, 44100, 0.0f, 1.0f, 10}, {-40.0f, 0.0f, 0.001f, 1.0f, 48000, 6.0f, 4.0f, 8},
        {-6.0f, 0.9f, 0.05f, 0.5f, 22050, -3.0f, 0.5f, 4},
    };
    for (const Case& c : cases) {
        // No VM context and no previous state; the state comes back to be freed with free.
        CompressorState* st = CompressorCreate(nullptr, c.threshold, c.slope, c.attack, c.release, c.rate, c.makeup,
                                               c.maxGain, c.k, nullptr, 0);
        ASSERT_NE(st, nullptr);
        // Entries 0 to 127 step by whole dB, i * (slope - 1) dB, and entries 256 to 511 by 1/256
        // dB, 5120 being 20 * 256.
        double l = (double)c.slope - 1.0;
        for (int i = 0; i < 128; i++)
            EXPECT_NEAR(st->gainTable[i], std::trunc(32768.0 * std::pow(10.0, i * l / 20.0)), 1.0) << i;
        for (int i = 0; i < 256; i++)
            EXPECT_NEAR(st->gainTable[256 + i], std::trunc(32768.0 * std::pow(10.0, i * l / 5120.0)), 1.0) << i;
        double n = (double)(1 << c.k);
        // Windows per second by integer division; m is the per-sample attack factor, o and t the
        // per-window attack and release, each reaching 10^-2 after attack or release seconds.
        double perWindow = (double)(c.rate / (1 << c.k));
        double m = std::pow(10.0, -2.0 / (c.rate * (double)c.attack));
        double o = std::pow(10.0, -2.0 / (perWindow * (double)c.attack));
        double t = std::pow(10.0, -2.0 / (perWindow * (double)c.release));
        EXPECT_NEAR(st->attack, std::trunc(32768.0 * o), 1.0);
        EXPECT_NEAR(st->release, std::trunc(32768.0 * t), 1.0);
        // attackCorrection gets two units of slack, the other fields one.
        EXPECT_NEAR(st->attackCorrection, std::trunc(32768.0 * ((1.0 - o) * m / (1.0 - m)) / n), 2.0);
        EXPECT_NEAR(st->makeup, std::trunc(256.0 * std::pow(10.0, c.makeup / 20.0)), 1.0);
        EXPECT_EQ(st->maxGain, (int32_t)(32768.0f * c.maxGain));
        EXPECT_EQ(st->threshold, (int32_t)(256.0f * c.threshold));
        EXPECT_EQ(st->windowLength, 1 << c.k);
        EXPECT_EQ(st->gain, 32767);
        free(st);
    }
}

TEST(NatmiscCompressorTables, DecibelsOfLevels)
{
    // tlog[x] = 5120 log10(x): full scale (32767 -> tlog[511]) is about 0 dB.
    EXPECT_EQ(CompressorSampletodb(0, 0), -23119);
    // 10 and 100 read 5120 and 10240 above the value for 0, one step per factor of 10.
    EXPECT_EQ(CompressorSampletodb(10, 0), 5120 - 23119);
    EXPECT_EQ(CompressorSampletodb(100, 0), 10240 - 23119);
    EXPECT_EQ(CompressorSampletodb(640, 0), 5120 - 13871);   // 640 / 64 = 10
    EXPECT_EQ(CompressorSampletodb(100, 1), 5120 - 10788);
    EXPECT_EQ(CompressorSampletodb(6400, 1), 5120 - 6165);   // 6400 / 64 = 100
}

}  // namespace
