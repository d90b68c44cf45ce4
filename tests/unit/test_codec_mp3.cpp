// MP3 natives: sines encoded and decoded again keep their channels, level
// and frequency; the decoder takes its input in slices of any size; damaged
// input never ends the process.
#include <gtest/gtest.h>

#include <random>

#include "codec_fixture.h"
#include "sound/host_mp3.h"

namespace {

// A sine per channel: left at fl, right at fr.
std::string twoSines(double fl, double fr, int rate, int frames, double a)
{
    std::vector<int> s;
    for (int t = 0; t < frames; t++) {
        s.push_back((int)lround(a * sin(2 * M_PI * fl * t / rate)));
        s.push_back((int)lround(a * sin(2 * M_PI * fr * t / rate)));
    }
    return pcm16(s);
}

}   // namespace

struct Mp3 : CodecFixture {
    Mp3() : CodecFixture(mp3Init) {}

    std::string encode(std::vector<int> args, const std::string& pcm, size_t piece)
    {
        int32_t e = create("mp3eCreate", args);
        EXPECT_NE(at(e), NIL);
        std::string out;
        for (size_t k = 0; k < pcm.size(); k += piece) out += process("mp3eProcess", e, pcm, (int)k, (int)piece).bytes;
        Bytes last = destroy("mp3eDestroy", e);
        out += last.bytes;
        pop();
        return out;
    }
    int info(const char* name, int32_t slot)
    {
        stackPush(thread, at(slot));
        Value v = callLink(name);
        pop();
        return v == NIL ? -12345 : valToInt(v);
    }
    // Decodes in pieces; the decoder stays on the stack at *slot.
    std::string decode(const std::string& mp3, size_t piece, int32_t* slot = nullptr)
    {
        callLink("mp3Create");
        int32_t d = thread->top;
        std::string out;
        for (size_t k = 0; k < mp3.size(); k += piece) out += process("mp3Process", d, mp3, (int)k, (int)piece).bytes;
        if (slot) *slot = d;
        else pop();
        return out;
    }
};

typedef MachineFixture Mp3Table;

TEST_F(Mp3Table, Dump)
{
    expectDump(mp3Init,
               ";-1;MP3e\n"
               "mp3eCreate;7;fun[I I I I I I I]MP3e\n"
               "mp3eProcess;4;fun[MP3e S I I]S\n"
               "mp3eDestroy;1;fun[MP3e]S\n"
               ";-1;MP3\n"
               "mp3Create;0;fun[]MP3\n"
               "mp3Process;4;fun[MP3 S I I]S\n"
               "mp3Destroy;1;fun[MP3]MP3\n"
               "mp3Stereo;1;fun[MP3]I\n"
               "mp3Freq;1;fun[MP3]I\n");
}

TEST_F(Mp3, StereoRoundTrip)
{
    const int frames = 44100;
    std::string pcm = twoSines(1000, 440, 44100, frames, 12000);
    std::string mp3 = encode({128, 2, 44100, 44100, 5, 0, 0}, pcm, 8000);
    ASSERT_GT(mp3.size(), 1000u);
    // 128 kbit/s for one second, give or take a frame.
    EXPECT_NEAR((double)mp3.size(), 16000.0, 1000.0);
    // Frame sync, MPEG-1 layer III, 44100 Hz, plain stereo (mode 0, not joint).
    ASSERT_EQ((uint8_t)mp3[0], 0xFF);
    EXPECT_EQ((uint8_t)mp3[1] & 0xFE, 0xFA);
    EXPECT_EQ(((uint8_t)mp3[2] >> 2) & 3, 0);
    EXPECT_EQ((uint8_t)mp3[3] >> 6, 0);

    int32_t d;
    std::string out = decode(mp3, mp3.size(), &d);
    EXPECT_EQ(info("mp3Stereo", d), 2);
    EXPECT_EQ(info("mp3Freq", d), 44100);
    std::vector<int> in = samplesOf(pcm), dec = samplesOf(out);
    // Encoder delay and padding: a few frames more, in whole MP3 frames.
    ASSERT_GE(dec.size(), in.size());
    EXPECT_LE(dec.size(), in.size() + 2 * 3 * 1152);
    EXPECT_EQ(dec.size() % (2 * 1152), 0u);
    EXPECT_NEAR(frequencyOf(dec, 5000, 40000, 2, 0, 44100), 1000.0, 3.0);
    EXPECT_NEAR(frequencyOf(dec, 5000, 40000, 2, 1, 44100), 440.0, 2.0);
    for (int c = 0; c < 2; c++)
        EXPECT_NEAR(energyOf(dec, 5000, 40000, 2, c) / energyOf(in, 5000, 40000, 2, c), 1.0, 0.1) << c;
}

TEST_F(Mp3, MonoRoundTrip)
{
    const int frames = 22050;
    std::string pcm = sinePcm(300, 22050, frames, 10000, 1);
    std::string mp3 = encode({64, 1, 22050, 22050, 5, 0, 0}, pcm, 3000);
    ASSERT_EQ((uint8_t)mp3[0], 0xFF);
    EXPECT_EQ((uint8_t)mp3[3] >> 6, 3);   // mono
    int32_t d;
    std::string out = decode(mp3, 1000, &d);
    EXPECT_EQ(info("mp3Stereo", d), 1);
    EXPECT_EQ(info("mp3Freq", d), 22050);
    std::vector<int> in = samplesOf(pcm), dec = samplesOf(out);
    ASSERT_GE(dec.size(), in.size());
    EXPECT_LE(dec.size(), in.size() + 4 * 576);
    EXPECT_NEAR(frequencyOf(dec, 3000, 20000, 1, 0, 22050), 300.0, 2.0);
    EXPECT_NEAR(energyOf(dec, 3000, 20000, 1, 0) / energyOf(in, 3000, 20000, 1, 0), 1.0, 0.1);
}

// Any channel count other than 1 means stereo.
TEST_F(Mp3, ChannelCountsOtherThanOneAreStereo)
{
    std::string pcm = twoSines(700, 700, 44100, 8000, 8000);
    std::string mp3 = encode({128, 5, 44100, 44100, 5, 0, 0}, pcm, pcm.size());
    ASSERT_GT(mp3.size(), 4u);
    EXPECT_EQ((uint8_t)mp3[3] >> 6, 0);
    int32_t d;
    decode(mp3, mp3.size(), &d);
    EXPECT_EQ(info("mp3Stereo", d), 2);
}

TEST_F(Mp3, SlicesOfAnySizeDecodeAlike)
{
    std::string mp3 = encode({96, 2, 44100, 44100, 5, 0, 0}, twoSines(500, 600, 44100, 20000, 9000), 4096);
    std::string whole = decode(mp3, mp3.size());
    ASSERT_GT(whole.size(), 4u * 20000);
    EXPECT_BYTES_EQ(decode(mp3, 100), whole);
    EXPECT_BYTES_EQ(decode(mp3, 1), whole);
    EXPECT_BYTES_EQ(decode(mp3, 4097), whole);
}

// An odd start is taken down to the sample it falls in; an odd length
// drops its last byte.
TEST_F(Mp3, EncoderTakesWholeSamples)
{
    std::string pcm = sinePcm(440, 44100, 10000, 9000, 1);
    std::string a = encode({64, 1, 44100, 44100, 5, 0, 0}, pcm, pcm.size());
    int32_t e = create("mp3eCreate", {64, 1, 44100, 44100, 5, 0, 0});
    std::string b = process("mp3eProcess", e, pcm, 1, (int)pcm.size() + 1).bytes;
    b += destroy("mp3eDestroy", e).bytes;
    pop();
    EXPECT_BYTES_EQ(a, b);
    e = create("mp3eCreate", {64, 1, 44100, 44100, 5, 0, 0});
    std::string c = process("mp3eProcess", e, pcm + "x").bytes;
    c += destroy("mp3eDestroy", e).bytes;
    pop();
    EXPECT_BYTES_EQ(a, c);
}

TEST_F(Mp3, FreshAndReleasedDecoders)
{
    callLink("mp3Create");
    int32_t d = thread->top;
    Value v = at(d);
    EXPECT_EQ(info("mp3Stereo", d), 0);
    EXPECT_EQ(info("mp3Freq", d), 44100);
    EXPECT_EQ(process("mp3Process", d, std::string(500, '\0')), nilBytes());
    stackPush(thread, v);
    EXPECT_EQ(callLink("mp3Destroy"), v);
    pop();
    EXPECT_NE(takeLog().find("Forget mp3 "), std::string::npos);
    EXPECT_EQ(info("mp3Stereo", d), -12345);
    EXPECT_EQ(info("mp3Freq", d), -12345);
    EXPECT_EQ(process("mp3Process", d, "abc"), nilBytes());
    stackPush(thread, v);
    EXPECT_EQ(callLink("mp3Destroy"), v);
    pop();
    pushNil();
    EXPECT_EQ(callLink("mp3Stereo"), NIL);
    pop();

    int32_t e = create("mp3eCreate", {128, 2, 44100, 44100, 5, 0, 0});
    Value ev = at(e);
    Bytes last = destroy("mp3eDestroy", e);
    EXPECT_NE(takeLog().find("Forget mp3e "), std::string::npos);
    EXPECT_EQ(process("mp3eProcess", e, "abcd"), nilBytes());
    stackPush(thread, ev);
    EXPECT_EQ(callLink("mp3eDestroy"), ev);
    pop();
    (void)last;
}

// LAME takes odd parameters to the nearest ones it knows; whatever it
// accepts encodes to MP3 frames.
TEST_F(Mp3, OddParametersStillEncode)
{
    std::vector<std::vector<int>> cases = {
        {32, 1, 8000, 8000, 7, 0, 0},
        {128, 2, 44100, 0, 2, 0, 0},        // output rate chosen by LAME
        {128, 2, 44100, 44100, 5, 0, 1},    // an optimisation switched off
        {128, 2, 44100, 12345, 5, 0, 0},
        {-5, 2, 0, -5, 100, 0, 0},
        {100000, 2, 1000000, 0, -3, 0, 0},
    };
    std::string pcm = twoSines(500, 600, 44100, 5000, 9000);
    for (const std::vector<int>& args : cases) {
        int32_t e = create("mp3eCreate", args);
        if (at(e) == NIL) {
            EXPECT_NE(takeLog().find("#Mp3encode : ERROR in lame_init_params\n"), std::string::npos);
            pop();
            continue;
        }
        std::string out = process("mp3eProcess", e, pcm).bytes;
        out += destroy("mp3eDestroy", e).bytes;
        pop();
        ASSERT_GT(out.size(), 4u) << args[0] << " " << args[2];
        EXPECT_EQ((uint8_t)out[0], 0xFF);
    }
}

// Frame lengths from the header alone, as the MPEG formats give them.
TEST(Mp3Header, FrameLengths)
{
    struct Case {
        unsigned char h[4];
        int32_t length;
    };
    const Case cases[] = {
        {{0xFF, 0xFB, 0x90, 0x04}, 417},    // MPEG-1 layer III, 128 kbit/s, 44100 Hz
        {{0xFF, 0xFB, 0x92, 0x04}, 418},    // the same, padded
        {{0xFF, 0xFA, 0xE4, 0x44}, 960},    // 320 kbit/s at 48000 Hz, with a checksum
        {{0xFF, 0xF3, 0x80, 0xC4}, 208},    // MPEG-2 layer III, 64 kbit/s, 22050 Hz: half the samples
        {{0xFF, 0xE3, 0x88, 0xC4}, 576},    // MPEG-2.5 layer III, 64 kbit/s, 8000 Hz
        {{0xFF, 0xFF, 0xE0, 0x00}, 484},    // MPEG-1 layer I, 448 kbit/s, 44100 Hz: 4-byte slots
        {{0xFF, 0xFF, 0xE2, 0x00}, 488},    // padded by one slot
        {{0xFF, 0xE5, 0xEA, 0x00}, 2881},   // MPEG-2.5 layer II, 160 kbit/s, 8000 Hz, padded: the longest
        {{0xFF, 0xEB, 0x90, 0x04}, 0},      // reserved version
        {{0xFF, 0xF9, 0x90, 0x04}, 0},      // reserved layer
        {{0xFF, 0xFB, 0xF0, 0x04}, 0},      // bad bit rate
        {{0xFF, 0xFB, 0x00, 0x04}, 0},      // free format: no length in the header
        {{0xFF, 0xFB, 0x9C, 0x04}, 0},      // reserved rate
        {{0xFF, 0xFB, 0x90, 0x06}, 0},      // reserved emphasis
        {{0xFE, 0xFB, 0x90, 0x04}, 0},      // no sync
    };
    for (const Case& c : cases) EXPECT_EQ(mp3FrameLength(c.h), c.length) << std::hex << (int)c.h[1] << " " << (int)c.h[2];
}

// Junk with headers of the stream's own kind strewn in it, before the
// stream and between two of its frames: none of those headers is followed
// by another where its length says, so the decoder gets the frames alone
// and gives the PCM of the clean stream, in slices of any size.
TEST_F(Mp3, JunkWithHeadersBetweenFramesIsSkipped)
{
    std::string mp3 = encode({128, 2, 44100, 44100, 5, 0, 0}, twoSines(500, 600, 44100, 20000, 9000), 100000);
    std::string whole = decode(mp3, mp3.size());
    ASSERT_GT(whole.size(), 4u * 20000);
    size_t boundary = 0;
    for (int frame = 0; frame < 10; frame++) {
        int32_t n = mp3FrameLength((const unsigned char*)mp3.data() + boundary);
        ASSERT_GT(n, 0) << frame;
        boundary += (size_t)n;
    }
    std::mt19937 rng(5);
    std::string junk;
    for (int i = 0; i < 3000; i++) junk += (char)(rng() & 0x7F);
    for (size_t at = 5; at + 4 < junk.size(); at += 211) junk.replace(at, 4, "\xFF\xFB\x90\x04", 4);
    std::string bad = junk + mp3.substr(0, boundary) + junk + mp3.substr(boundary);
    for (size_t piece : {bad.size(), (size_t)1, (size_t)100, (size_t)4096}) EXPECT_BYTES_EQ(decode(bad, piece), whole) << piece;
}

// Junk, truncated and damaged streams: the call returns what it could decode.
TEST_F(Mp3, DamagedStreamsNeverCrash)
{
    std::string mp3 = encode({128, 2, 44100, 44100, 5, 0, 0}, twoSines(500, 600, 44100, 20000, 9000), 100000);
    std::mt19937 rng(11);
    for (int round = 0; round < 60; round++) {
        std::string bad;
        if (round < 5) {
            for (int i = 0; i < 3000; i++) bad += (char)rng();
        } else {
            bad = mp3;
            if (round % 3 == 0) bad.resize(rng() % mp3.size());
            int flips = 1 + (int)(rng() % 200);
            for (int i = 0; i < flips && !bad.empty(); i++) bad[rng() % bad.size()] = (char)rng();
        }
        std::string out = decode(bad, round % 2 ? 333 : bad.size() + 1);
        EXPECT_EQ(out.size() % 2, 0u);
    }
    // Junk first, then a good stream: the decoder finds its frames.
    std::string whole = decode(mp3, mp3.size());
    std::string after = decode(std::string(3000, '\x55') + mp3, mp3.size());
    EXPECT_GE(after.size() + 4 * 4 * 1152, whole.size());
}
