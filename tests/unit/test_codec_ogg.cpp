// Ogg Vorbis natives: a sine encoded in slices and decoded again keeps its
// length, level and frequency; the pages are laid out as Ogg wants; bad
// input gives nil or the empty string, never a crash.
#include <gtest/gtest.h>

#include <random>

#include "codec_fixture.h"
#include "sound/host_ogg.h"

namespace {

struct OggPage {
    int flags;           // 1 continued, 2 first page, 4 last page
    int64_t granule;
    std::string body;
    int packetsEnded;    // lacing values below 255: packets that end here
};

// Splits an Ogg stream into pages; false when it is not one.
bool oggPages(const std::string& s, std::vector<OggPage>* pages)
{
    size_t k = 0;
    while (k < s.size()) {
        if (s.size() - k < 27 || s.compare(k, 4, "OggS")) return false;
        OggPage p;
        p.flags = (uint8_t)s[k + 5];
        p.granule = 0;
        for (int i = 7; i >= 0; i--) p.granule = p.granule << 8 | (uint8_t)s[k + 6 + i];
        int segments = (uint8_t)s[k + 26];
        if (s.size() - k < 27u + segments) return false;
        size_t body = 0;
        p.packetsEnded = 0;
        for (int i = 0; i < segments; i++) {
            int lace = (uint8_t)s[k + 27 + i];
            body += lace;
            if (lace < 255) p.packetsEnded++;
        }
        if (s.size() - k - 27 - segments < body) return false;
        p.body = s.substr(k + 27 + segments, body);
        pages->push_back(p);
        k += 27 + segments + body;
    }
    return true;
}

}   // namespace

struct Ogg : CodecFixture {
    Ogg() : CodecFixture(oggvorbisInit) {}

    // Encodes pcm in slices of the given size, Destroy included.
    std::string encode(int stereo, int rate, int quality, const std::string& pcm, size_t piece,
                       std::string* first = nullptr)
    {
        int32_t e = create("oggeCreate", {stereo, rate, quality});
        EXPECT_NE(at(e), NIL);
        std::string out;
        for (size_t k = 0; k < pcm.size(); k += piece) {
            Bytes b = process("oggeProcess", e, pcm, (int)k, (int)piece);
            if (first && k == 0) *first = b.bytes;
            out += b.bytes;
        }
        Bytes last = destroy("oggeDestroy", e);
        EXPECT_FALSE(last.nil);
        out += last.bytes;
        pop();
        return out;
    }

    // oggCreate: the decoder's slot (its tuple's fields read out), or -1.
    int32_t open(const std::string& file, int* channels, int* rate, int* frames)
    {
        pushBytes(file);
        Value t = callLink("oggCreate");
        if (t == NIL) {
            pop();
            return -1;
        }
        EXPECT_EQ(tabSize(t), 4);
        *channels = valToInt(tabGet(t, 1));
        *rate = valToInt(tabGet(t, 2));
        *frames = valToInt(tabGet(t, 3));
        Value ogg = tabGet(t, 0);
        pop();
        stackPush(thread, ogg);
        return thread->top;
    }
    Bytes read(int32_t slot, int frames)
    {
        stackPush(thread, at(slot));
        pushInt(frames);
        return result("oggRead");
    }
    // Everything, read in blocks of n frames.
    std::string readAll(int32_t slot, int n)
    {
        std::string all;
        for (;;) {
            Bytes b = read(slot, n);
            EXPECT_FALSE(b.nil);
            if (b.nil || b.bytes.empty()) return all;
            all += b.bytes;
        }
    }
};

typedef MachineFixture OggTable;

TEST_F(OggTable, Dump)
{
    expectDump(oggvorbisInit,
               ";-1;Ogg\n"
               "oggCreate;1;fun[S][Ogg I I I]\n"
               "oggRead;2;fun[Ogg I]S\n"
               "oggDestroy;1;fun[Ogg]Ogg\n"
               ";-1;Ogge\n"
               "oggeCreate;3;fun[I I I]Ogge\n"
               "oggeProcess;4;fun[Ogge S I I]S\n"
               "oggeDestroy;1;fun[Ogge]S\n");
}

TEST_F(Ogg, StereoRoundTrip)
{
    const int frames = 44100;
    std::string pcm = sinePcm(1000, 44100, frames, 12000, 2);
    std::string first;
    std::string file = encode(1, 44100, 4, pcm, 10000, &first);

    // Headers in pages of their own at the start of the first result; the
    // last page ends the stream.
    std::vector<OggPage> pages;
    ASSERT_TRUE(oggPages(file, &pages));
    ASSERT_GE(pages.size(), 3u);
    EXPECT_EQ(pages[0].flags & 2, 2);
    EXPECT_EQ(pages[0].body.compare(0, 7, "\x01vorbis"), 0);
    EXPECT_EQ(pages[0].packetsEnded, 1);
    EXPECT_EQ(pages[1].body.compare(0, 7, "\x03vorbis"), 0);
    EXPECT_EQ(pages[0].packetsEnded + pages[1].packetsEnded, 3);
    EXPECT_EQ(pages[1].granule, 0);
    EXPECT_EQ(pages.back().flags & 4, 4);
    for (size_t i = 0; i + 1 < pages.size(); i++) EXPECT_EQ(pages[i].flags & 4, 0) << i;
    std::vector<OggPage> firstPages;
    ASSERT_TRUE(oggPages(first, &firstPages));
    ASSERT_GE(firstPages.size(), 2u);
    EXPECT_EQ(first.compare(0, pages[0].body.size(), file, 0, pages[0].body.size()), 0);

    int channels = 0, rate = 0, total = 0;
    int32_t d = open(file, &channels, &rate, &total);
    ASSERT_GE(d, 0);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(total, frames);
    // 1000 frames at a time, then what is left, then the empty string.
    std::string all;
    for (int i = 0; i < frames / 1000; i++) {
        Bytes b = read(d, 1000);
        ASSERT_EQ(b.bytes.size(), 4000u) << i;
        all += b.bytes;
    }
    Bytes rest = read(d, 1000);
    EXPECT_EQ(rest.bytes.size(), 4u * (frames % 1000));
    all += rest.bytes;
    EXPECT_EQ(read(d, 1000), someBytes(""));
    EXPECT_EQ(read(d, 1000), someBytes(""));

    std::vector<int> in = samplesOf(pcm), out = samplesOf(all);
    ASSERT_EQ(out.size(), in.size());
    for (int c = 0; c < 2; c++) {
        double ein = energyOf(in, 1000, frames - 1000, 2, c), eout = energyOf(out, 1000, frames - 1000, 2, c);
        EXPECT_NEAR(eout / ein, 1.0, 0.1) << c;
        EXPECT_NEAR(frequencyOf(out, 1000, frames - 1000, 2, c, 44100), 1000.0, 5.0) << c;
    }
    // In phase with the input, not just alike.
    double cross = 0, norm = 0;
    for (int i = 2000; i < 2 * (frames - 1000); i++) {
        cross += (double)in[i] * out[i];
        norm += (double)in[i] * in[i];
    }
    EXPECT_GT(cross / norm, 0.9);
}

// A mono encoder still writes two channels, equal ones.
TEST_F(Ogg, MonoInputWritesTwoChannels)
{
    const int frames = 22050;
    std::string pcm = sinePcm(440, 22050, frames, 8000, 1);
    std::string file = encode(0, 22050, 2, pcm, 3000);
    int channels = 0, rate = 0, total = 0;
    int32_t d = open(file, &channels, &rate, &total);
    ASSERT_GE(d, 0);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(rate, 22050);
    EXPECT_EQ(total, frames);
    std::vector<int> out = samplesOf(readAll(d, 777));
    ASSERT_EQ(out.size(), 2u * frames);
    for (int i = 0; i < frames; i++) EXPECT_NEAR(out[2 * i], out[2 * i + 1], 200) << i;
    EXPECT_NEAR(frequencyOf(out, 500, frames - 500, 2, 0, 22050), 440.0, 3.0);
    EXPECT_NEAR(energyOf(out, 500, frames - 500, 2, 0) / energyOf(samplesOf(pcm), 500, frames - 500, 1, 0), 1.0, 0.1);
}

// Bytes past the last whole frame of a slice are dropped, not kept.
TEST_F(Ogg, PartialFramesOfASliceAreDropped)
{
    std::string pcm = sinePcm(500, 44100, 3000, 9000, 2);
    std::string file = encode(1, 44100, 3, pcm.substr(0, 4099), 4099);
    int channels = 0, rate = 0, total = 0;
    ASSERT_GE(open(file, &channels, &rate, &total), 0);
    EXPECT_EQ(total, 1024);
    // Slices of 4099 and 4097 bytes are 1024 frames each; the second one
    // starts mid-frame, so it codes other samples than the input's.
    int32_t e = create("oggeCreate", {1, 44100, 3});
    std::string out = process("oggeProcess", e, pcm, 0, 4099).bytes;
    out += process("oggeProcess", e, pcm, 4099, 4097).bytes;
    out += destroy("oggeDestroy", e).bytes;
    ASSERT_GE(open(out, &channels, &rate, &total), 0);
    EXPECT_EQ(total, 2048);
}

// An empty slice ends the stream like Destroy; nothing follows its last page.
TEST_F(Ogg, EmptySliceEndsTheStream)
{
    std::string pcm = sinePcm(500, 44100, 5000, 9000, 2);
    int32_t e = create("oggeCreate", {1, 44100, 5});
    std::string out = process("oggeProcess", e, pcm).bytes;
    Bytes end = process("oggeProcess", e, pcm, (int)pcm.size());
    ASSERT_FALSE(end.nil);
    out += end.bytes;
    std::vector<OggPage> pages;
    ASSERT_TRUE(oggPages(out, &pages));
    EXPECT_EQ(pages.back().flags & 4, 4);
    EXPECT_EQ(process("oggeProcess", e, pcm), nilBytes());
    EXPECT_EQ(destroy("oggeDestroy", e), nilBytes());
    EXPECT_NE(takeLog().find("Forget ogge "), std::string::npos);
    // Released: Process nil, Destroy nil.
    EXPECT_EQ(process("oggeProcess", e, pcm), nilBytes());
    EXPECT_EQ(destroy("oggeDestroy", e), nilBytes());
    pushNil();
    EXPECT_EQ(result("oggeDestroy"), nilBytes());
    int channels = 0, rate = 0, total = 0;
    ASSERT_GE(open(out, &channels, &rate, &total), 0);
    EXPECT_EQ(total, 5000);
}

TEST_F(Ogg, RefusedSettingsGiveNil)
{
    struct Case {
        int stereo, rate, quality;
        bool ok;
    };
    for (const Case& c : std::vector<Case>{{1, 44100, 4, true}, {0, 8000, 0, true}, {1, 48000, 10, true},
                                           {1, 0, 4, false}, {1, -44100, 4, false}, }) {
        pushInt(c.stereo);
        pushInt(c.rate);
        pushInt(c.quality);
        Value v = callLink("oggeCreate");
        EXPECT_EQ(v != NIL, c.ok) << c.rate << " " << c.quality;
        if (v != NIL) {
            EXPECT_FALSE(destroy("oggeDestroy", thread->top).nil);
        }
        pop();
    }
    // Qualities far out of range: Vorbis clamps or refuses; either way no crash.
    for (int quality : {1000, -1000}) {
        pushInt(1);
        pushInt(44100);
        pushInt(quality);
        Value v = callLink("oggeCreate");
        if (v != NIL) {
            EXPECT_EQ(process("oggeProcess", thread->top, sinePcm(100, 44100, 5000, 3000, 2)).nil, false);
        }
        pop();
    }
}

TEST_F(Ogg, BadFilesGiveNil)
{
    pushNil();
    EXPECT_EQ(result("oggCreate"), nilBytes());
    int channels, rate, total;
    for (const std::string& junk : {std::string(""), std::string("OggS"), std::string(5000, 'x')}) {
        EXPECT_EQ(open(junk, &channels, &rate, &total), -1);
        EXPECT_NE(takeLog().find("##Ogg : could not initiate Ogg context\n"), std::string::npos);
    }
}

// Damaged files: whatever opens reads to an end without a crash.
TEST_F(Ogg, DamagedFilesReadToAnEnd)
{
    std::string file = encode(1, 44100, 4, sinePcm(700, 44100, 20000, 10000, 2), 100000);
    std::mt19937 rng(7);
    for (int round = 0; round < 40; round++) {
        std::string bad = file;
        if (round % 4 == 0) bad.resize(rng() % file.size());
        int flips = 1 + (int)(rng() % 50);
        for (int i = 0; i < flips && !bad.empty(); i++) bad[rng() % bad.size()] = (char)rng();
        int channels = 0, rate = 0, total = 0;
        int32_t d = open(bad, &channels, &rate, &total);
        if (d < 0) continue;
        size_t got = readAll(d, 4096).size();
        EXPECT_EQ(got % 2, 0u);
        pop();
    }
}

TEST_F(Ogg, ReadCountsAndRelease)
{
    std::string file = encode(1, 44100, 4, sinePcm(700, 44100, 3000, 10000, 2), 100000);
    int channels = 0, rate = 0, total = 0;
    int32_t d = open(file, &channels, &rate, &total);
    ASSERT_GE(d, 0);
    EXPECT_EQ(read(d, 0), someBytes(""));
    EXPECT_EQ(read(d, -5), someBytes(""));
    // A count far beyond the stream gives the whole stream.
    EXPECT_EQ(read(d, 1 << 29).bytes.size(), 4u * total);
    EXPECT_EQ(read(d, 1 << 29), someBytes(""));
    Value v = at(d);
    stackPush(thread, v);
    EXPECT_EQ(callLink("oggDestroy"), v);
    pop();
    EXPECT_NE(takeLog().find("Forget ogg "), std::string::npos);
    EXPECT_EQ(read(d, 10), nilBytes());
    stackPush(thread, v);
    EXPECT_EQ(callLink("oggDestroy"), v);
    pop();
    EXPECT_EQ(takeLog().find("Forget"), std::string::npos);
}

// The decoder works on its own copy: the program's string may change.
TEST_F(Ogg, DecoderKeepsItsOwnCopy)
{
    std::string file = encode(1, 44100, 4, sinePcm(700, 44100, 3000, 10000, 2), 100000);
    int channels = 0, rate = 0, total = 0;
    Value s = pushBytes(file);
    stackPush(thread, s);
    Value t = callLink("oggCreate");
    ASSERT_NE(t, NIL);
    stackPush(thread, tabGet(t, 0));
    int32_t d = thread->top;
    (void)channels;
    (void)rate;
    (void)total;
    memset(valStrStart(s), 0, (size_t)valStrLength(s));
    memoryFullGC(context);
    EXPECT_EQ(readAll(d, 1000).size(), 4u * 3000);
}
