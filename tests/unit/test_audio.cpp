// Sound natives: the blocks asked from the program, the silence and the held
// frame, the software volume, the ring, capture delivery, and the ALSA
// backend against card-less devices (tests/alsa/null.conf) or none at all.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <string>
#include <unistd.h>
#include <vector>

#include "host/host.h"
#include "machine_fixture.h"
#include "sound/host_audio.h"

namespace {

// ALSA splits its configuration path at white space, and the checkout may
// sit in a folder whose name holds one: it reads a copy made in /tmp.
const char* nullDevices()
{
    // Made once per process: later calls return the same path, so every test reads one copy and
    // one exit handler removes it.
    static std::string copy;
    if (copy.empty()) {
        char dir[] = "/tmp/yrl-alsa-XXXXXX";
        // If no folder can be made, the file in the source tree is used directly, which only works
        // when that path holds no white space.
        if (!mkdtemp(dir)) return YRL_SOURCE_DIR "/tests/alsa/null.conf";
        copy = std::string(dir) + "/null.conf";
        std::ifstream in(YRL_SOURCE_DIR "/tests/alsa/null.conf", std::ios::binary);
        // The temporary stream closes at the end of this statement, so the copy is complete before
        // any caller gets its path.
        std::ofstream(copy, std::ios::binary) << in.rdbuf();
        // A static, like copy, so the lambda below can reach it without capturing: atexit takes a
        // plain function pointer, which a capturing lambda cannot become.
        static std::string folder = dir;
        // The file goes before the folder, since rmdir only removes an empty directory.
        atexit([] {
            unlink(copy.c_str());
            rmdir(folder.c_str());
        });
    }
    // Stays valid for the whole run: copy is assigned only once, on the first call.
    return copy.c_str();
}

// Points ALSA at a configuration file and drops the one it has cached.
void useAlsaConfig(const char* path)
{
    // The 1 overwrites any earlier value, so switching between the null devices and a test's own
    // file takes effect every time.
    setenv("ALSA_CONFIG_PATH", path, 1);
    // The variable is set first, so the next open reads the new path rather than the cached one.
    sysAudioRelease();
}

// The length is given, so zero bytes inside a block stay in the string and show in comparisons.
std::string bytes(const unsigned char* p, size_t n) { return std::string((const char*)p, n); }

struct AudioFixture : MachineFixture {
    // Null until run; it then points into the machine's state and is no longer valid after
    // TearDown or restart.
    HostAudio* audio = nullptr;

    void SetUp() override
    {
        // The devices are chosen before the machine exists, so everything it opens during its
        // whole life sees them.
        useAlsaConfig(nullDevices());
        MachineFixture::SetUp();
    }
    void TearDown() override
    {
        MachineFixture::TearDown();
        // Put back after the machine is closed, since a test may have pointed ALSA at a file of
        // its own that it then deletes.
        useAlsaConfig(nullDevices());
    }

    // Compiles the source (with its main) and runs main; the sound table's
    // state is then in audio.
    void run(const std::string& source)
    {
        // A fatal assertion inside runProgram only returns from runProgram; run goes on to the
        // lookup below.
        runProgram(source.c_str());
        // The sound natives' state is reached through the user data linked to soundPlayStart; the
        // cast relies on that user data being a HostAudio.
        audio = (HostAudio*)linkUserData("soundPlayStart");
        ASSERT_NE(audio, nullptr);
        // Every later start, stop and tick in these tests goes through the ALSA backend, whatever
        // default the build chose.
        audio->backend = &alsaAudioBackend;   // whichever backend the build chose
    }
    void pushInts(std::initializer_list<int32_t> ns)
    {
        // Pushed in order, so the first number ends up deepest on the stack, as the first
        // argument.
        for (int32_t n : ns) pushInt(n);
    }
};

// Playback state without a device: what the ring and block functions read.
void fakePlayback(HostAudio* audio, int channels, int bits, int block, int count)
{
    // Only the fields the block and ring functions read are set: no device is opened and no timer
    // is made.
    audio->playChannels = channels;
    audio->playBits = bits;
    audio->blockSize = block;
    // For example a block of 2 and a count of 3 give a ring of 6 bytes; calloc zeroes it, so
    // unwritten blocks read back as zeros.
    audio->ringSize = block * count;
    audio->ring = (unsigned char*)calloc(1, (size_t)audio->ringSize);
    // Equal positions mean an empty ring, as the reader tests below show.
    audio->writePosition = audio->readPosition = 0;
    audio->playing = 1;
}

void endFakePlayback(HostAudio* audio)
{
    // Must run before the next fakePlayback, restart or end of test, or the ring allocated above
    // is never freed.
    free(audio->ring);
    audio->ring = nullptr;
    audio->ringSize = 0;
    audio->playing = 0;
}

// ---------------------------------------------------------------------------

TEST(AudioPeriod, QuarterOfABlockInMilliseconds)
{
    // The period is in milliseconds, a quarter of one block's playing time.
    struct Case { int rate, channels, bits, block, period; };
    // Traced: 4096 bytes of 4-byte frames is 1024 frames; at 44100 Hz that is 23.2 ms, whose
    // quarter 5.8 truncates to 5. A zero rate or block gives 0, anything shorter than 1 ms gives
    // 1, and the result never exceeds 0x3FFFFFFF.
    const Case cases[] = {
        {44100, 2, 16, 4096, 5},      // 1024 frames: 23.2 ms / 4, truncated
        {44100, 2, 16, 256, 1},       // 64 frames: under a millisecond, fed as often as allowed
        {1073741823, 2, 16, 4096, 1}, // a rate no quarter block reaches a millisecond at
        {8000, 1, 8, 8000, 250},      // one second per block
        {22050, 1, 16, 44100, 250},   // 22050 frames: 1 s
        {0, 2, 16, 4096, 0},          // no rate: no period, no division
        {44100, 2, 16, 0, 0},
        {1, 1, 8, 2000000000, 0x3FFFFFFF},   // kept within the timer clock's reach
    };
    for (const Case& c : cases)
        EXPECT_EQ(haudioFeedPeriod(c.rate, c.channels, c.bits, c.block), c.period)
            << c.rate << " Hz, block " << c.block;
}

TEST_F(AudioFixture, StartNormalisesAndRefusesASecondStart)
{
    run("fun main = 0;;");
    int timersBefore = context->host->timerCount;
    // Arguments are rate, channels, block, bits and count; 3 channels and 24 bits are turned into
    // stereo 16-bit, and the ring holds count blocks.
    ASSERT_EQ(haudioPlayStart(audio, 44100, 3, 4096, 24, 4), 1);
    EXPECT_EQ(audio->playChannels, 2);
    EXPECT_EQ(audio->playBits, 16);
    EXPECT_EQ(audio->ringSize, 4 * 4096);
    ASSERT_GE(audio->playTimer, 0);
    // The timer's period is not the computed feed period: the next test's 256-byte blocks, period
    // 1, also get 10.
    EXPECT_EQ(context->host->timers[audio->playTimer].period, 10);   // 5 ms raised to 10
    // The fixture's log mask is -1, so the backend's diagnostics reach the captured log.
    EXPECT_NE(takeLog().find("#ALSA : exact_rate=44100"), std::string::npos);

    // Refused while playing: nothing changes.
    EXPECT_EQ(haudioPlayStart(audio, 8000, 1, 100, 8, 2), 0);
    EXPECT_EQ(audio->playChannels, 2);
    EXPECT_EQ(audio->blockSize, 4096);

    // Stopping frees the device and staging buffer and gives the timer back to the host, so the
    // count returns to where it was.
    haudioPlayStop(audio);
    EXPECT_EQ(audio->playing, 0);
    EXPECT_EQ(audio->playDevice, nullptr);
    EXPECT_EQ(audio->staging, nullptr);
    EXPECT_EQ(context->host->timerCount, timersBefore);
    // A second stop on idle state must not close or free anything twice.
    haudioPlayStop(audio);   // idle: nothing happens
}

// A block whose quarter lasts under a millisecond is still fed and read, as
// often as the timers allow: a start that succeeds never leaves the device idle.
TEST_F(AudioFixture, ShortBlocksAreFedAtTheShortestPeriod)
{
    // play prints and returns an empty string, so its blocks are silence; rec prints the length of
    // each captured block.
    run("fun play x = Secholn \"play\"; \"\";;\n"
        "fun rec s x = Iecholn strlen s; 0;;\n"
        "fun main = soundPlayCbData #play; soundRecCbData #rec; 0;;");
    int timersBefore = context->host->timerCount;
    // 256 bytes of 4-byte frames is 64 frames, about 1.45 ms at 44100 Hz, so the quarter is under
    // a millisecond.
    ASSERT_EQ(haudioPlayStart(audio, 44100, 2, 256, 16, 4), 1);
    ASSERT_GE(audio->playTimer, 0);
    EXPECT_EQ(context->host->timers[audio->playTimer].period, 10);
    // The timer function is called directly as one tick; play may run more than once per tick, so
    // only the first line is checked below.
    std::string out = stdoutOf([&] { EXPECT_EQ(sysPlayTimer(audio->playTimer, audio), 0); });
    EXPECT_EQ(out.substr(0, 5), "play\n");
    ASSERT_EQ(haudioRecStart(audio, 44100, 2, 256, 16, 4), 1);
    ASSERT_GE(audio->recordTimer, 0);
    EXPECT_EQ(context->host->timers[audio->recordTimer].period, 10);
    out = stdoutOf([&] { EXPECT_EQ(sysRecTimer(audio->recordTimer, audio), 0); });
    // One whole 256-byte block was delivered to rec.
    EXPECT_EQ(out, "256\n");
    haudioRecStop(audio);
    haudioPlayStop(audio);
    EXPECT_EQ(context->host->timerCount, timersBefore);
}

// However high a rate the device takes, a start either feeds it or fails.
TEST_F(AudioFixture, HighestRateIsFedOrRefused)
{
    run("fun main = 0;;");
    // A block of 4 bytes is a single stereo 16-bit frame; the device may or may not take this
    // rate, so only a start that succeeds is checked.
    for (int block : {4, 4096}) {
        if (haudioPlayStart(audio, 1073741823, 2, block, 16, 4)) {
            ASSERT_GE(audio->playTimer, 0) << block;
            EXPECT_EQ(context->host->timers[audio->playTimer].period, 10);
            haudioPlayStop(audio);
        }
        if (haudioRecStart(audio, 1073741823, 2, block, 16, 4)) {
            ASSERT_GE(audio->recordTimer, 0) << block;
            EXPECT_EQ(context->host->timers[audio->recordTimer].period, 10);
            haudioRecStop(audio);
        }
    }
}

// A timer callback that does nothing, used only to use up the host's timers.
int idleTick(int, void*) { return 0; }

TEST_F(AudioFixture, NoTimerLeftMeansNoStart)
{
    run("fun main = 0;;");
    // Creates timers until the host refuses one; they are never deleted here and go with the
    // machine at TearDown.
    while (unixhookTimer_create(context, 1000, nullptr, idleTick) >= 0) {}
    // Both starts must give up the device and buffers they took when no timer can be had.
    EXPECT_EQ(haudioPlayStart(audio, 44100, 2, 4096, 16, 4), 0);
    EXPECT_EQ(audio->playing, 0);
    EXPECT_EQ(audio->playDevice, nullptr);
    EXPECT_EQ(audio->staging, nullptr);
    EXPECT_EQ(haudioRecStart(audio, 44100, 2, 4096, 16, 4), 0);
    EXPECT_EQ(audio->recording, 0);
    EXPECT_EQ(audio->recordDevice, nullptr);
    EXPECT_EQ(audio->recordBlock, nullptr);
}

TEST_F(AudioFixture, SizesThatCannotWorkAreRefusedBeforeTheDevice)
{
    run("fun main = 0;;");
    struct Case { int rate, channels, block, bits, count; };
    // Traced: 2^20 times 4096 blocks is 2^32 bytes, past any int; 3 channels at 24 bits become
    // stereo 16-bit, so frames are 4 bytes and 1002 is not a multiple of 4; 8-bit stereo frames
    // are 2 bytes, which 1001 is not.
    const Case cases[] = {
        {0, 2, 4096, 16, 4},            // rate 0
        {-44100, 2, 4096, 16, 4},
        {44100, 2, 3, 16, 4},           // less than one frame
        {44100, 2, -4096, 16, 4},
        {44100, 2, 4096, 16, 0},
        {44100, 2, 4096, 16, -1},
        {44100, 2, 1 << 20, 16, 4096},  // 2^32 bytes of ring
        {44100, 2, 1001, 16, 4},        // a frame cut at the end of each block
        {44100, 3, 1002, 24, 4},        // stereo 16-bit: 4-byte frames
        {44100, 2, 1001, 8, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(haudioPlayStart(audio, c.rate, c.channels, c.block, c.bits, c.count), 0) << c.block;
        EXPECT_EQ(audio->playing, 0);
        EXPECT_EQ(haudioRecStart(audio, c.rate, c.channels, c.block, c.bits, c.count), 0) << c.block;
        EXPECT_EQ(audio->recording, 0);
    }
    // No ALSA line at all: each refusal comes before any device is opened.
    EXPECT_EQ(takeLog().find("#ALSA"), std::string::npos);
}

// What one block holds after the program's play-data callback.
struct BlockCase {
    // The program's play function returns this expression.
    const char* callback;   // the body of fun play x = ... (none: no callback)
    int bits, channels, block;
    // The block starts filled with 0x55, so any byte the call leaves alone would show in this
    // comparison.
    std::string want;
};

TEST_F(AudioFixture, BlocksFromTheProgram)
{
    // Silence is 0 for 16-bit samples and 127 for 8-bit ones; callbacks returning nil or an empty
    // string, and no callback, all give a block of silence.
    const BlockCase cases[] = {
        {"\"abcdef\"", 16, 2, 8, std::string("abcdef\0\0", 8)},   // short: silence after
        {"\"abcdef\"", 8, 1, 8, "abcdef\x7f\x7f"},                // 8-bit silence is 127
        {"\"abcdefghij\"", 16, 2, 8, "abcdefgh"},                 // long: cut
        {"nil", 8, 2, 4, "\x7f\x7f\x7f\x7f"},
        {"nil", 16, 1, 4, std::string(4, '\0')},
        {"\"\"", 8, 1, 3, "\x7f\x7f\x7f"},
        {nullptr, 8, 1, 3, "\x7f\x7f\x7f"},                       // no callback: silence
        {nullptr, 16, 2, 4, std::string(4, '\0')},
    };
    for (const BlockCase& c : cases) {
        // Each case compiles its own program, so each gets a fresh machine and log.
        restart();
        std::string source = c.callback ? std::string("fun play x = ") + c.callback +
                                              ";;\nfun main = soundPlayCbData #play; 0;;"
                                        : "fun main = 0;;";
        run(source);
        // A ring of 2 blocks is set up, but haudioPlayNextBuffer writes into the block it is
        // handed.
        fakePlayback(audio, c.channels, c.bits, c.block, 2);
        std::vector<unsigned char> block((size_t)c.block, 0x55);
        int32_t top = thread->top;
        EXPECT_EQ(haudioPlayNextBuffer(audio, block.data()), 0);
        // The callback's result is taken off again: the stack is as it was.
        EXPECT_EQ(thread->top, top);
        EXPECT_EQ(bytes(block.data(), block.size()), c.want) << (c.callback ? c.callback : "none");
        endFakePlayback(audio);
    }
}

TEST_F(AudioFixture, CallbackGetsZeroAndAFailedRunLeavesTheBlock)
{
    // The first call gets x as 0 and returns "7"; the second divides 1 by that same 0 and fails.
    run("var calls = 0;;\n"
        "fun play x = set calls = calls + 1; if calls == 2 then itoa (1 / x) else itoa (x + 7);;\n"
        "fun main = soundPlayCbData #play; 0;;");
    fakePlayback(audio, 2, 16, 4, 2);
    unsigned char block[4] = {1, 2, 3, 4};
    int32_t top = thread->top;
    EXPECT_EQ(haudioPlayNextBuffer(audio, block), 0);
    // One byte from the callback, the three others 16-bit silence.
    EXPECT_EQ(bytes(block, 4), std::string("7\0\0\0", 4));   // x was 0
    EXPECT_EQ(thread->top, top);

    memcpy(block, "wxyz", 4);
    // The program's error code comes back and the block is left as the caller handed it.
    EXPECT_EQ(haudioPlayNextBuffer(audio, block), YRL_ERR_DIVISION);
    EXPECT_EQ(bytes(block, 4), "wxyz");
    EXPECT_EQ(thread->top, top);
    // The held frame is still the one from the first, successful call.
    EXPECT_EQ(bytes(audio->lastFrame, 4), std::string("7\0\0\0", 4));
    endFakePlayback(audio);
}

TEST_F(AudioFixture, HeldFrameByFormat)
{
    run("fun main = 0;;");
    struct Case { int channels, bits; const char* want; };
    // The last frame of the format is repeated: one byte for mono 8-bit, two for stereo 8-bit or
    // mono 16-bit, all four for stereo 16-bit, cut off when the 7 bytes run out.
    const Case cases[] = {
        {1, 8, "hhhhhhh"},
        {2, 8, "ghghghg"},
        {1, 16, "ghghghg"},
        {2, 16, "efghefg"},   // stops in the middle of a frame
    };
    for (const Case& c : cases) {
        fakePlayback(audio, c.channels, c.bits, 8, 1);
        memcpy(audio->lastFrame, "efgh", 4);
        unsigned char out[7];
        haudioPlayFillBlank(audio, out, 7);
        EXPECT_EQ(bytes(out, 7), c.want) << c.channels << "x" << c.bits;
        endFakePlayback(audio);
    }
}

TEST_F(AudioFixture, LastFrameFollowsEvenBlocksShorterThanAFrame)
{
    run("var k = 0;;\n"
        "fun play x = set k = k + 1; ctoa (64 + k);;\n"
        "fun main = soundPlayCbData #play; 0;;");
    // Blocks of one byte, shorter than the four held bytes.
    fakePlayback(audio, 1, 8, 1, 2);
    memcpy(audio->lastFrame, "wxyz", 4);
    unsigned char b;
    for (int i = 0; i < 3; i++) ASSERT_EQ(haudioPlayNextBuffer(audio, &b), 0);
    // Each block shifts in at the end of the held frame: wxyz, xyzA, yzAB, zABC.
    EXPECT_EQ(bytes(audio->lastFrame, 4), "zABC");
    endFakePlayback(audio);
}

struct VolumeCase {
    // 65536 is unity: the cases with 65536 leave samples unchanged.
    int32_t volume;
    int bits;
    std::vector<int> in, want;   // samples: unsigned bytes for 8 bits, signed for 16
};

TEST_F(AudioFixture, SoftwareVolume)
{
    run("fun main = 0;;");
    // Scaling truncates toward zero: 3 at half volume gives 1 and -3 gives -1. 8-bit samples are
    // scaled around 128: 200 at half gives 128 + 36 = 164, and 1 gives 128 - 63 = 65. Results past
    // the range clip, so -32768 negated gives 32767.
    const VolumeCase cases[] = {
        {32768, 16, {3, -3, 32767, -32768, 1, -1}, {1, -1, 16383, -16384, 0, 0}},
        // Above unity the ends of the range clip: 20498 * 2 is 32767, not -24540.
        {131072, 16, {16383, 16384, 20000, -16385, -20000, 20498}, {32766, 32767, 32767, -32768, -32768, 32767}},
        {65536, 16, {123, -32768}, {123, -32768}},
        {0, 16, {32767, -5}, {0, 0}},
        {-65536, 16, {5, -32768}, {-5, 32767}},   // 32768 clips
        {32768, 8, {200, 0, 1, 128, 255}, {164, 64, 65, 128, 191}},
        {131072, 8, {200, 0, 193, 150, 100, 198}, {255, 0, 255, 172, 72, 255}},   // 128+144, 128-256, 128+130 clip
        {-65536, 8, {0, 255, 128, 1}, {255, 1, 128, 255}},
        // The largest volumes clip as well.
        {0x3FFFFFFF, 16, {0, 3, -3, 32767, -32768}, {0, 32767, -32768, 32767, -32768}},
        {INT32_MIN, 16, {1, -1, 0}, {-32768, 32767, 0}},
        {INT32_MIN, 8, {129, 127, 128}, {0, 255, 128}},
    };
    for (const VolumeCase& c : cases) {
        // Format only: a block of 4 bytes and a ring of one block; the scaled buffer is the test's
        // own.
        fakePlayback(audio, 2, c.bits, 4, 1);
        audio->volume = c.volume;
        std::vector<unsigned char> block;
        for (int s : c.in) {
            block.push_back((unsigned char)s);
            // 16-bit samples are laid out low byte first.
            if (c.bits == 16) block.push_back((unsigned char)(s >> 8));
        }
        // The length is in bytes, not samples.
        haudioPlayScale(audio, block.data(), (int)block.size());
        std::vector<int> got;
        for (size_t i = 0; i < c.in.size(); i++)
            got.push_back(c.bits == 16 ? (int)(int16_t)(block[2 * i] | block[2 * i + 1] << 8) : block[i]);
        EXPECT_EQ(got, c.want) << "volume " << c.volume << ", " << c.bits << " bits";
        endFakePlayback(audio);
    }
    // Unity again, as the case with 65536 shows.
    audio->volume = 65536;
}

TEST_F(AudioFixture, VolumeNativeReturnsItsFirstArgument)
{
    run("fun main = 0;;");
    pushInt(32768);
    pushInt(99);
    // The native returns its first argument; the second, 99 here, is not reflected in the volume.
    EXPECT_EQ(callLink("soundPlayVolume"), valInt(32768));
    pop();
    EXPECT_EQ(audio->volume, 32768);
    pushNil();
    pushInt(5);
    // A nil first argument returns nil and leaves the volume at 0.
    EXPECT_EQ(callLink("soundPlayVolume"), NIL);
    pop();
    EXPECT_EQ(audio->volume, 0);
}

TEST_F(AudioFixture, RingWriterKeepsOneBlockFreeAndReaderHoldsTheLastFrame)
{
    run("var k = 0;;\n"
        "fun play x = set k = k + 1; strcat (ctoa (64 + k)) (ctoa (96 + k));;\n"
        "fun main = soundPlayCbData #play; 0;;");
    // A ring of 6 bytes.
    fakePlayback(audio, 1, 16, 2, 3);   // 16-bit mono, blocks of one frame, 3 in the ring
    memcpy(audio->lastFrame, "\0\0\0\0", 4);
    // With the reader at 0, the writer stops at 4: writing a third block would bring the positions
    // together, which reads as an empty ring.
    EXPECT_EQ(haudioPlayTimer(0, audio), 0);
    EXPECT_EQ(audio->writePosition, 4);   // two blocks: the third would meet the reader
    EXPECT_EQ(bytes(audio->ring, 4), "AaBb");

    unsigned char out[2];
    haudioPlayNextIntern(audio, out);
    EXPECT_EQ(bytes(out, 2), "Aa");
    haudioPlayNextIntern(audio, out);
    EXPECT_EQ(bytes(out, 2), "Bb");
    // The reader has caught up with the writer.
    haudioPlayNextIntern(audio, out);   // empty ring: the last frame is held
    EXPECT_EQ(bytes(out, 2), "Bb");
    EXPECT_EQ(audio->readPosition, 4);

    // Traced: C goes at 4 and the position wraps to 0; D goes at 0, and writing at 2 would reach
    // the reader at 4, so it stops there.
    EXPECT_EQ(haudioPlayTimer(0, audio), 0);   // fills at 4, then wraps to 0
    EXPECT_EQ(audio->writePosition, 2);
    haudioPlayNextIntern(audio, out);
    EXPECT_EQ(bytes(out, 2), "Cc");
    haudioPlayNextIntern(audio, out);
    EXPECT_EQ(bytes(out, 2), "Dd");
    // C read at 4, wrap to 0, D read there, leaving the reader at 2.
    EXPECT_EQ(audio->readPosition, 2);
    endFakePlayback(audio);
}

TEST_F(AudioFixture, RingWriterStopsWhenTheCallbackExits)
{
    // exit ends the run before the string is returned.
    run("fun play x = exit; \"ab\";;\n"
        "fun main = soundPlayCbData #play; 0;;");
    fakePlayback(audio, 1, 16, 2, 4);
    EXPECT_EQ(haudioPlayTimer(0, audio), 0);
    // The ring still moves on by one block and the writer stops after it.
    EXPECT_EQ(audio->writePosition, 2);
    EXPECT_EQ(bytes(audio->ring, 2), std::string(2, '\0'));   // the run ended at exit: no string
    endFakePlayback(audio);
}

TEST_F(AudioFixture, RingReaderTakesTwoPartsAcrossTheEnd)
{
    run("fun main = 0;;");
    // Blocks of 4 bytes, mono 8-bit, so a frame is one byte.
    fakePlayback(audio, 1, 8, 4, 2);   // ring of 8 bytes
    memcpy(audio->ring, "abcdefgh", 8);
    memcpy(audio->lastFrame, "WXYZ", 4);
    // Only 3 bytes are waiting: 6 and 7 at the end, then 0 after the wrap.
    audio->readPosition = 6;
    audio->writePosition = 1;
    unsigned char out[4];
    haudioPlayNextIntern(audio, out);
    EXPECT_EQ(bytes(out, 4), "ghaZ");   // 2 to the end, 1 from the start, then the held byte
    EXPECT_EQ(audio->readPosition, 1);
    endFakePlayback(audio);
}

// Capture state without a device: block, fill and format.
void fakeCapture(HostAudio* audio, int channels, int bits, int block)
{
    // As fakePlayback for capture: no device, the block zeroed, nothing gathered yet.
    audio->recordChannels = channels;
    audio->recordBits = bits;
    audio->recordBlockSize = block;
    audio->recordBlock = (unsigned char*)calloc(1, (size_t)block);
    audio->recordFill = 0;
    audio->recording = 1;
}

// Frees the block fakeCapture allocated; must run before the test ends.
void endFakeCapture(HostAudio* audio)
{
    free(audio->recordBlock);
    audio->recordBlock = nullptr;
    audio->recording = 0;
    audio->recordFill = 0;
}

TEST_F(AudioFixture, PipeReaderDeliversWholeBlocks)
{
    // rec prints the block followed by its second argument.
    run("fun rec s x = Secholn strcat s (itoa x); 0;;\n"
        "fun main = soundRecCbData #rec; 0;;");
    // Stereo 16-bit, so 4-byte frames, and 8-byte blocks.
    fakeCapture(audio, 2, 16, 8);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::string out = stdoutOf([&] {
        ASSERT_EQ(write(fds[1], "abc", 3), 3);
        // Each event reads what the pipe holds, up to what fills the block.
        EXPECT_EQ(haudioRecEvent(fds[0], audio, 1), 0);
        ASSERT_EQ(write(fds[1], "de", 2), 2);
        EXPECT_EQ(haudioRecEvent(fds[0], audio, 1), 0);   // 5 bytes: not full within a frame
        EXPECT_EQ(audio->recordFill, 5);
        ASSERT_EQ(write(fds[1], "fghijk", 6), 6);
        // 5 held plus 3 read fill the block, which goes to rec as abcdefgh with x 0; the rest
        // stays in the pipe.
        EXPECT_EQ(haudioRecEvent(fds[0], audio, 1), 0);   // reads 3: block full
        EXPECT_EQ(audio->recordFill, 0);
        // The remaining ijk: 3 bytes, under one frame past the start.
        EXPECT_EQ(haudioRecEvent(fds[0], audio, 1), 0);   // the 3 left
        EXPECT_EQ(audio->recordFill, 3);
    });
    // Exactly one delivery in all four events.
    EXPECT_EQ(out, "abcdefgh0\n");
    close(fds[0]);
    close(fds[1]);
    endFakeCapture(audio);
}

TEST_F(AudioFixture, FailedRecordCallbackKeepsTheBlockFull)
{
    // x is 0, so every call fails with a division.
    run("fun rec s x = 1 / x;;\n"
        "fun main = soundRecCbData #rec; 0;;");
    fakeCapture(audio, 1, 16, 4);
    int32_t top = thread->top;
    EXPECT_EQ(haudioRecAdvance(audio, 4), YRL_ERR_DIVISION);
    // The fill is not reset, so the block stays full after the failure; the callback's frame is
    // off the stack.
    EXPECT_EQ(audio->recordFill, 4);
    EXPECT_EQ(thread->top, top);
    endFakeCapture(audio);
}

TEST_F(AudioFixture, BlockWithAPartialFrameIsFullAtItsLastWholeFrame)
{
    run("fun rec s x = Iecholn strlen s; 0;;\n"
        "fun main = soundRecCbData #rec; 0;;");
    // Two 4-byte frames fill 8 bytes; the 2 left over cannot hold a frame.
    fakeCapture(audio, 2, 16, 10);   // two frames and two bytes
    std::string out = stdoutOf([&] {
        EXPECT_EQ(haudioRecAdvance(audio, 4), 0);
        EXPECT_EQ(haudioRecAdvance(audio, 4), 0);
    });
    // Delivered after 8 bytes, yet at the block's full length of 10.
    EXPECT_EQ(out, "10\n");
    EXPECT_EQ(audio->recordFill, 0);
    endFakeCapture(audio);
}

// ---------------------------------------------------------------------------
// The ALSA backend.

TEST_F(AudioFixture, NullDeviceTakesOneBufferPerTick)
{
    run("var calls = 0;;\n"
        "fun play x = set calls = calls + 1; Iecholn calls; \"\\1\\0\\2\\0\";;\n"
        "fun main = soundPlayCbData #play; 0;;");
    // 400-byte blocks of 2-byte frames are 200 frames; 3 of them make the 600-frame device buffer.
    ASSERT_EQ(haudioPlayStart(audio, 8000, 1, 400, 16, 3), 1);
    EXPECT_EQ(audio->playBufferFrames, 600);
    std::string out = stdoutOf([&] { EXPECT_EQ(sysPlayTimer(audio->playTimer, audio), 0); });
    // One tick calls play three times, once per block of the device buffer.
    EXPECT_EQ(out, "1\n2\n3\n");
    // Scaled in place before the write.
    haudioPlayVolume(audio, 131072, 0);
    stdoutOf([&] { sysPlayTimer(audio->playTimer, audio); });
    // The staging buffer keeps what was written, already scaled.
    EXPECT_EQ(bytes(audio->staging, 4), std::string("\2\0\4\0", 4));
    haudioPlayStop(audio);
}

TEST_F(AudioFixture, CallbackThatStopsPlaybackEndsTheTick)
{
    run("var calls = 0;;\n"
        "fun play x = set calls = calls + 1; Iecholn calls; soundPlayStop; \"abcd\";;\n"
        "fun main = soundPlayCbData #play; 0;;");
    ASSERT_EQ(haudioPlayStart(audio, 8000, 2, 400, 16, 3), 1);
    std::string out = stdoutOf([&] { EXPECT_EQ(sysPlayTimer(audio->playTimer, audio), 0); });
    EXPECT_EQ(out, "1\n");
    EXPECT_EQ(audio->playing, 0);
    // The tick returned without touching the staging buffer the stop freed.
    EXPECT_EQ(audio->staging, nullptr);
}

TEST_F(AudioFixture, CallbackThatRestartsPlaybackLeavesTheNewBlockAlone)
{
    run("var calls = 0;;\n"
        "fun play x = set calls = calls + 1;\n"
        "  if calls == 1 then (soundPlayStop; soundPlayStart 1 8000 8 2 100; 0) else 0;\n"
        "  \"abcdefgh\";;\n"
        "fun main = soundPlayCbData #play; 0;;");
    ASSERT_EQ(haudioPlayStart(audio, 8000, 2, 400, 16, 3), 1);
    EXPECT_EQ(sysPlayTimer(audio->playTimer, audio), 0);
    ASSERT_EQ(audio->playing, 1);
    EXPECT_EQ(audio->blockSize, 100);
    // The old tick's abcdefgh was not copied into the new buffer, which still holds 8-bit silence.
    EXPECT_EQ(bytes(audio->staging, 2), "\x7f\x7f");   // silence of the new start, untouched
    haudioPlayStop(audio);
}

TEST_F(AudioFixture, NullCaptureDeliversSilentBlocks)
{
    // rec prints each block's length and its first byte.
    run("fun rec s x = Iecholn strlen s; Iecholn strnthchar s 0; 0;;\n"
        "fun main = soundRecCbData #rec; 0;;");
    ASSERT_EQ(haudioRecStart(audio, 8000, 1, 1000, 16, 4), 1);
    ASSERT_GE(audio->recordTimer, 0);
    EXPECT_EQ(context->host->timers[audio->recordTimer].period, 15);   // 500 frames: 62.5 ms / 4
    std::string out = stdoutOf([&] { EXPECT_EQ(sysRecTimer(audio->recordTimer, audio), 0); });
    // A block of 1000 bytes of zeros.
    EXPECT_EQ(out, "1000\n0\n");
    EXPECT_EQ(haudioRecStart(audio, 8000, 1, 1000, 16, 4), 0);   // refused while recording
    haudioRecStop(audio);
    EXPECT_EQ(audio->recordDevice, nullptr);
    // -1 stands for no timer.
    EXPECT_EQ(audio->recordTimer, -1);
}

TEST_F(AudioFixture, RecordCallbackThatStopsCapture)
{
    run("fun rec s x = Iecholn strlen s; soundRecStop; 0;;\n"
        "fun main = soundRecCbData #rec; soundRecStart 2 8000 16 2 400; 0;;");
    ASSERT_EQ(audio->recording, 1);
    std::string out = stdoutOf([&] { EXPECT_EQ(sysRecTimer(audio->recordTimer, audio), 0); });
    EXPECT_EQ(out, "400\n");
    EXPECT_EQ(audio->recording, 0);
    EXPECT_EQ(audio->recordBlock, nullptr);
    EXPECT_EQ(audio->recordTimer, -1);
}

TEST_F(AudioFixture, CaptureStillRunningAtShutdownIsClosed)
{
    // Both are left running when main returns.
    run("fun main = soundRecStart 2 44100 16 2 4096; soundPlayStart 2 44100 16 2 4096; 0;;");
    EXPECT_EQ(audio->recording, 1);
    EXPECT_EQ(audio->playing, 1);
    // TearDown's shutdown releases both; the sanitizer build sees any leak.
}

TEST_F(AudioFixture, NoCardMeansNilAndNothingOpen)
{
    char path[] = "/tmp/yrl-nocard-XXXXXX";
    // An empty configuration file, so there are no devices.
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    useAlsaConfig(path);
    run("fun main = 0;;");
    // Drops the start-up lines, so the search below sees only what the natives write.
    takeLog();
    pushInts({2, 44100, 16, 4, 4096});
    // A start that fails returns nil, where a successful one returns 0.
    EXPECT_EQ(callLink("soundPlayStart"), NIL);
    pop();
    pushInts({2, 44100, 16, 4, 4096});
    EXPECT_EQ(callLink("soundRecStart"), NIL);
    pop();
    // Every device of both lists was tried, in order.
    std::string log = takeLog();
    size_t at = 0;
    // Each search starts where the last match was, so the lines must appear in this order; each
    // ends at the parenthesis because the error text after it varies.
    for (const char* line : {"#ALSA : cannot open audio device plughw:0,0 (", "#ALSA : cannot open audio device default (",
                             "#ALSA : cannot open capture device hw:0,0 (",
                             "#ALSA : cannot open capture device plughw:0,0 (",
                             "#ALSA : cannot open capture device default ("}) {
        at = log.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << "\n" << log;
    }
    EXPECT_EQ(audio->playing, 0);
    EXPECT_EQ(audio->recording, 0);
    EXPECT_EQ(audio->staging, nullptr);
    EXPECT_EQ(audio->ring, nullptr);
    EXPECT_EQ(audio->recordBlock, nullptr);
    // Stopping with nothing playing still returns 0.
    EXPECT_EQ(callLink("soundPlayStop"), valInt(0));
    pop();
    // The file goes; TearDown points ALSA back at the null devices.
    unlink(path);
}

TEST_F(AudioFixture, NativesSetTheCallbacksAndStartStop)
{
    run("fun play x = \"\";;\nfun closed = 0;;\nfun rec s x = 0;;\n"
        "fun main = soundPlayCbData #play; soundPlayCbClose #closed; soundRecCbData #rec; 0;;");
    // Each of the three callback slots was set by main's three calls.
    for (int slot = 0; slot < 3; slot++) EXPECT_NE(audio->callbacks->slots[slot], NIL) << slot;
    pushInts({1, 22050, 8, 2, 2048});
    // Mono 8-bit at 22050 Hz, 2 blocks of 2048 bytes.
    EXPECT_EQ(callLink("soundPlayStart"), valInt(0));
    pop();
    EXPECT_EQ(audio->playChannels, 1);
    EXPECT_EQ(audio->playBits, 8);
    pushInts({1, 22050, 8, 2, 2048});
    // A second start while playing is refused with nil.
    EXPECT_EQ(callLink("soundPlayStart"), NIL);
    pop();
    EXPECT_EQ(callLink("soundPlayStop"), valInt(0));
    pop();
    EXPECT_EQ(audio->playing, 0);
    // Stopping capture that never started returns 0.
    EXPECT_EQ(callLink("soundRecStop"), valInt(0));
    pop();
}

}   // namespace
