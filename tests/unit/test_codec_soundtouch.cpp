// Time stretching natives: tempo changes give the expected length, pitch
// changes the expected frequency; odd slices, the 16-bit wrap, settings the
// library cannot run with, and the tempo of synthetic click tracks.
#include <gtest/gtest.h>

#include "codec_fixture.h"
#include "sound/host_soundtouch.h"

namespace {

double freqOf(const std::vector<int>& s, size_t from, size_t to, int step, int rate)
{
    int first = -1, last = -1, n = 0;
    for (size_t i = from + 1; i < to; i++)
        if (s[(i - 1) * step] < 0 && s[i * step] >= 0) {
            if (first < 0) first = (int)i;
            last = (int)i;
            n++;
        }
    return n < 2 ? 0 : (double)(n - 1) * rate / (double)(last - first);
}

// Clicks (short decaying bursts) at the given tempo, the same on each channel.
std::string clicks(double bpm, int rate, double seconds, int channels)
{
    int frames = (int)(seconds * rate);
    int period = (int)lround(rate * 60.0 / bpm);
    std::vector<int> s;
    for (int t = 0; t < frames; t++) {
        int k = t % period;
        double v = k < 400 ? 20000.0 * exp(-k / 80.0) * sin(2 * M_PI * 1500.0 * k / rate) : 0.0;
        for (int c = 0; c < channels; c++) s.push_back((int)lround(v));
    }
    return pcm16(s);
}

}   // namespace

struct Sndt : CodecFixture {
    Sndt() : CodecFixture(soundtouchInit) {}

    int32_t make(int stereo, float tempo, float pitch, int quick = 0, int aa = 1)
    {
        pushInt(stereo);
        stackPush(thread, valFloat(tempo));
        stackPush(thread, valFloat(pitch));
        pushInt(quick);
        pushInt(aa);
        callLink("sndtCreate");
        return thread->top;
    }
    // Everything out of a stretcher fed in slices, Destroy included.
    std::string run(int stereo, float tempo, float pitch, const std::string& pcm, size_t piece)
    {
        int32_t s = make(stereo, tempo, pitch);
        EXPECT_NE(at(s), NIL);
        std::string out;
        for (size_t k = 0; k < pcm.size(); k += piece) out += process("sndtProcess", s, pcm, (int)k, (int)piece).bytes;
        out += destroy("sndtDestroy", s).bytes;
        pop();
        return out;
    }
    Value bpm(Value data, int stereo, int rate)
    {
        stackPush(thread, data);
        pushInt(stereo);
        pushInt(rate);
        Value v = callLink("sndtBpm");
        pop();
        return v;
    }
};

typedef MachineFixture SndtTable;

TEST_F(SndtTable, Dump)
{
    expectDump(soundtouchInit,
               ";-1;SNDT\n"
               "sndtCreate;5;fun[I F F I I]SNDT\n"
               "sndtProcess;4;fun[SNDT S I I]S\n"
               "sndtDestroy;1;fun[SNDT]S\n"
               "sndtBpm;3;fun[S I I]F\n"
               "sndtTransp;2;fun[SNDT F]SNDT\n"
               "sndtStretch;2;fun[SNDT F]SNDT\n");
}

TEST_F(Sndt, TempoChangesTheLength)
{
    const int frames = 88200;
    std::string pcm = sinePcm(440, 44100, frames, 10000, 2);
    struct Case {
        float tempo;
        double ratio;   // output length over input length
    };
    for (const Case& c : std::vector<Case>{{0, 1.0}, {100, 0.5}, {-50, 2.0}, {25, 0.8}}) {
        std::vector<int> out = samplesOf(run(1, c.tempo, 0, pcm, 10000));
        SCOPED_TRACE(c.tempo);
        EXPECT_NEAR((double)out.size() / (2.0 * frames), c.ratio, 0.03 * c.ratio);
        size_t n = out.size() / 2;
        // The pitch stays.
        EXPECT_NEAR(freqOf(out, n / 4, 3 * n / 4, 2, 44100), 440.0, 5.0);
    }
}

TEST_F(Sndt, PitchChangesTheFrequency)
{
    const int frames = 44100;
    std::string pcm = sinePcm(300, 44100, frames, 10000, 1);
    struct Case {
        float semitones;
        double freq;
    };
    for (const Case& c : std::vector<Case>{{12, 600.0}, {-12, 150.0}, {7, 300.0 * pow(2.0, 7.0 / 12.0)}}) {
        std::vector<int> out = samplesOf(run(0, 0, c.semitones, pcm, 4096));
        SCOPED_TRACE(c.semitones);
        EXPECT_NEAR((double)out.size() / frames, 1.0, 0.03);
        EXPECT_NEAR(freqOf(out, out.size() / 4, 3 * out.size() / 4, 1, 44100), c.freq, c.freq * 0.02);
    }
}

// A slice of odd length: its last byte is not used. A stereo slice with an
// odd number of samples: the last, incomplete frame is not passed on.
TEST_F(Sndt, OddSlices)
{
    std::string mono = sinePcm(440, 44100, 9000, 10000, 1);
    std::string a = run(0, 30, 0, mono, mono.size());
    EXPECT_BYTES_EQ(run(0, 30, 0, mono + "z", mono.size() + 1), a);
    std::string stereo = sinePcm(440, 44100, 9000, 10000, 2);
    std::string b = run(1, 30, 0, stereo, stereo.size());
    EXPECT_BYTES_EQ(run(1, 30, 0, stereo + std::string("\x10\x20", 2), stereo.size() + 2), b);
    EXPECT_BYTES_EQ(run(1, 30, 0, stereo + std::string("\x10\x20\x30", 3), stereo.size() + 3), b);
    // Slices of any size give the same sound.
    EXPECT_BYTES_EQ(run(1, 30, 0, stereo, 1000), b);
}

TEST_F(Sndt, SamplesWrapPastFullScale)
{
    struct Case {
        float f;
        int want;
    };
    for (const Case& c : std::vector<Case>{{0.0f, 0}, {1.0f, 32767}, {-1.0f, -32767}, {0.5f, 16383},
                                           {-0.5f, -16383}, {1.5f, -16386}, {-1.5f, 16386},
                                           {2.0f, -2}, {1.0001f, -32766}})
        EXPECT_EQ(SNDtouchSample(c.f), c.want) << c.f;
}

// Settings beyond what the library can run (a standstill, five octaves and
// more) are held at the nearest usable ones instead of hanging.
TEST_F(Sndt, UnusableSettingsAreHeld)
{
    EXPECT_EQ(SNDtouchTempo(-100.0f), -95.0f);
    EXPECT_EQ(SNDtouchTempo(1e9f), 5000.0f);
    EXPECT_EQ(SNDtouchTempo(NAN), 0.0f);
    EXPECT_EQ(SNDtouchTempo(12.5f), 12.5f);
    EXPECT_EQ(SNDtouchPitch(1000.0f), 60.0f);
    EXPECT_EQ(SNDtouchPitch(-10000.0f), -60.0f);
    EXPECT_EQ(SNDtouchPitch(NAN), 0.0f);
    EXPECT_EQ(SNDtouchPitch(-3.5f), -3.5f);
    std::string pcm = sinePcm(440, 44100, 4000, 10000, 1);
    EXPECT_BYTES_EQ(run(0, -100, 0, pcm, 4096), run(0, -95, 0, pcm, 4096));
    EXPECT_BYTES_EQ(run(0, 0, 1000, pcm, 4096), run(0, 0, 60, pcm, 4096));
    EXPECT_BYTES_EQ(run(0, 0, -10000, pcm, 4096), run(0, 0, -60, pcm, 4096));
    // Through the setters too.
    int32_t s = make(0, 0, 0);
    stackPush(thread, at(s));
    stackPush(thread, valFloat(-300.0f));
    EXPECT_EQ(callLink("sndtStretch"), at(s));
    pop();
    stackPush(thread, at(s));
    stackPush(thread, valFloat(-5000.0f));
    EXPECT_EQ(callLink("sndtTransp"), at(s));
    pop();
    std::string out = process("sndtProcess", s, pcm).bytes;
    out += destroy("sndtDestroy", s).bytes;
    EXPECT_BYTES_EQ(out, run(0, -95, -60, pcm, pcm.size()));
}

// The setters apply to what is processed next.
TEST_F(Sndt, SettersChangeLaterSamples)
{
    std::string pcm = sinePcm(440, 44100, 44100, 10000, 1);
    int32_t s = make(0, 0, 0);
    std::string first = process("sndtProcess", s, pcm).bytes;
    stackPush(thread, at(s));
    stackPush(thread, valFloat(100.0f));
    EXPECT_EQ(callLink("sndtStretch"), at(s));
    pop();
    std::string second = process("sndtProcess", s, pcm).bytes;
    second += destroy("sndtDestroy", s).bytes;
    // The first second comes out whole (less the latency), the second at double speed.
    EXPECT_NEAR((double)(first.size() + second.size()) / (2.0 * 44100), 1.5, 0.05);
    pop();
    // On nil: nil, and nothing else happens.
    for (const char* name : {"sndtStretch", "sndtTransp"}) {
        pushNil();
        stackPush(thread, valFloat(3.0f));
        EXPECT_EQ(callLink(name), NIL);
        pop();
    }
}

TEST_F(Sndt, LifeOfAStretcher)
{
    int32_t s = make(1, 0, 0);
    Value v = at(s);
    // Too little input for any output yet: nil; Destroy flushes it out.
    EXPECT_EQ(process("sndtProcess", s, sinePcm(440, 44100, 100, 10000, 2)), nilBytes());
    Bytes last = destroy("sndtDestroy", s);
    ASSERT_FALSE(last.nil);
    EXPECT_EQ(last.bytes.size() % 4, 0u);
    EXPECT_GE(last.bytes.size(), 400u);
    EXPECT_NE(takeLog().find("Forget sndt "), std::string::npos);
    EXPECT_EQ(process("sndtProcess", s, "abcd"), nilBytes());
    stackPush(thread, v);
    EXPECT_EQ(callLink("sndtDestroy"), v);
    pop();
    stackPush(thread, v);
    stackPush(thread, valFloat(3.0f));
    EXPECT_EQ(callLink("sndtTransp"), v);
    pop();
    pushNil();
    EXPECT_EQ(callLink("sndtDestroy"), NIL);
    pop();
}

TEST_F(Sndt, TempoOfClickTracks)
{
    struct Case {
        double bpm;
        int rate, channels;
    };
    for (const Case& c : std::vector<Case>{{120, 44100, 1}, {120, 44100, 2}, {100, 22050, 1}, {90, 8000, 1}, {140, 44100, 2}}) {
        SCOPED_TRACE(testing::Message() << c.bpm << " " << c.rate << " " << c.channels);
        Value data = pushBytes(clicks(c.bpm, c.rate, 20.0, c.channels));
        Value v = bpm(data, c.channels == 2, c.rate);
        pop();
        ASSERT_NE(v, NIL);
        EXPECT_NEAR(valToFloat(v), c.bpm, c.bpm * 0.02);
    }
}

TEST_F(Sndt, NoTempoGivesNil)
{
    EXPECT_EQ(bpm(NIL, 0, 44100), NIL);
    Value silence = pushBytes(std::string(88200 * 2, '\0'));
    EXPECT_EQ(bpm(silence, 0, 44100), NIL);
    Value tiny = pushBytes("ab");
    EXPECT_EQ(bpm(tiny, 1, 44100), NIL);
    Value track = pushBytes(clicks(120, 44100, 5.0, 1));
    // Rates the detector refuses or cannot compute with.
    for (int rate : {0, -44100, 1, 50, 40000000, 1 << 29}) EXPECT_EQ(bpm(track, 0, rate), NIL) << rate;
}

// Loading the stretching library must not switch the process to flushing
// subnormal floats, nor may running it.
TEST_F(Sndt, SubnormalFloatsSurvive)
{
    volatile float tiny = 1e-40f;
    EXPECT_NE(tiny * 1.0f, 0.0f);
    run(1, 20, 3, sinePcm(440, 44100, 5000, 10000, 2), 4096);
    Value track = pushBytes(std::string(20000, '\x01'));
    bpm(track, 0, 44100);
    EXPECT_NE(tiny * 1.0f, 0.0f);
}
