// The audio-queue backend of the sound natives, driven directly: the stream
// format given to the queues, the volume stored and applied, silence and the
// held frame, capture through the pipe, stops that never wait on the event
// loop, and the ring and pipe crossed by threads under load.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "host/host.h"
#include "mac/aqueue.h"
#include "host/platform.h"
#include "mac/mac.h"
#include "machine_fixture.h"
#include "sound/host_audio.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t msSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// What the simulated device played, buffer by buffer.
struct Tape {
    std::mutex lock;
    std::string bytes;
    std::vector<UInt32> sizes;
    Float32 volume = -1;

    static void tap(void* user, AudioQueueRef, const void* data, UInt32 n, Float32 volume)
    {
        Tape* t = (Tape*)user;
        std::lock_guard<std::mutex> hold(t->lock);
        t->bytes.append((const char*)data, n);
        t->sizes.push_back(n);
        t->volume = volume;
    }
    size_t buffers()
    {
        std::lock_guard<std::mutex> hold(lock);
        return sizes.size();
    }
    // Waits until count buffers were played; false after a few seconds.
    bool waitFor(size_t count)
    {
        for (int i = 0; i < 2000; i++) {
            if (buffers() >= count) return true;
            sleepMs(2);
        }
        return false;
    }
};

// Records a counting byte stream, in deliveries of at most chunk bytes.
struct CountingSource {
    unsigned counter = 0;
    UInt32 chunk = 0;

    static UInt32 fill(void* user, AudioQueueRef, void* data, UInt32 capacity)
    {
        CountingSource* s = (CountingSource*)user;
        UInt32 n = s->chunk && s->chunk < capacity ? s->chunk : capacity;
        for (UInt32 i = 0; i < n; i++) ((unsigned char*)data)[i] = (unsigned char)(s->counter + i);
        s->counter += n;
        return n;
    }
};

struct MacAudioFixture : MachineFixture {
    HostAudio* audio = nullptr;
    Tape tape;
    CountingSource source;

    void SetUp() override
    {
        AqueueDevice device = {Tape::tap, &tape, CountingSource::fill, &source};
        aqueueSetDevice(&device);
        MachineFixture::SetUp();
    }
    void TearDown() override
    {
        MachineFixture::TearDown();
        aqueueSetDevice(nullptr);
    }
    // Compiles and runs the program; its sound state then plays and records
    // through audio queues.
    void run(const std::string& program)
    {
        runProgram(program.c_str());
        audio = (HostAudio*)linkUserData("soundPlayStart");
        ASSERT_NE(audio, nullptr);
        audio->backend = &audioqueueBackend;
    }
    AudioQueueRef playQueue() { return (AudioQueueRef)audio->playDevice; }
    AudioQueueRef recordQueue() { return (AudioQueueRef)audio->recordDevice; }
    Float32 queueVolume()
    {
        Float32 v = -1;
        EXPECT_EQ(AudioQueueGetParameter(playQueue(), kAudioQueueParam_Volume, &v), 0);
        return v;
    }
    Value volumeNative(int32_t volume)
    {
        pushInt(volume);
        pushInt(12345);
        Value v = callLink("soundPlayVolume");
        pop();
        return v;
    }
};

// A program whose play-data callback gives blocks of the stream of bytes
// 1 + (n mod 250), n counting from 0 across blocks.
std::string countingProgram(int block)
{
    std::string b = std::to_string(block);
    return "var k = 0;;\nvar src = \"\";;\n"
           "fun codes i n = if i >= n then nil else (ctoa (1 + i % 250)) :: codes (i + 1) n;;\n"
           "fun play x = let strsub src k " + b + " -> s in (set k = (k + " + b + ") % 250; s);;\n"
           "fun main = set src = strcatlist codes 0 (250 + " + b + "); soundPlayCbData #play; 0;;";
}

// Checks bytes from a ring reader against countingProgram's stream: every
// byte is the next of the stream, or a held last frame. When the reader runs
// short it has read whole blocks (b of them), and the held frame is the last
// byte of a block the program already gave: b - 1 or one of the few that the
// writer may have made since (ahead at most ring + 1 blocks), or the 8-bit
// silence before the first block. Returns the stream bytes found.
int64_t checkCountingStream(const std::string& got, int block, int ringBlocks, int64_t* heldBytes)
{
    int64_t n = 0;
    *heldBytes = 0;
    for (size_t i = 0; i < got.size(); i++) {
        unsigned char c = (unsigned char)got[i];
        if (c == 1 + n % 250) {
            n++;
            continue;
        }
        EXPECT_EQ(n % block, 0) << "a frame held in the middle of a block, at " << i;
        int64_t b = n / block;
        bool held = b == 0 && c == 127;
        for (int64_t m = b - 1; !held && m <= b + ringBlocks + 1; m++)
            held = m >= 0 && c == 1 + (m * block + block - 1) % 250;
        if (!held) {
            ADD_FAILURE() << "byte " << (int)c << " at " << i << " after " << n << " stream bytes";
            return n;
        }
        ++*heldBytes;
    }
    return n;
}

TEST(MacPlatform, BuildChoosesOneLayerForAllThree)
{
    // The default build runs on the Linux layer; the build option picks the
    // macOS one for the name, the sound backend and the GL binding at once.
    macBind();
    if (platformBindsGlProcs()) {
        EXPECT_STREQ(platformName(), "mac");
        EXPECT_EQ(audioPlatformBackend(), &audioqueueBackend);
    } else {
        EXPECT_STREQ(platformName(), "linux");
        EXPECT_EQ(audioPlatformBackend(), &alsaAudioBackend);
    }
}

TEST_F(MacAudioFixture, StreamFormatFieldByField)
{
    run("fun main = 0;;");
    struct Case {
        int rate, channels, bits;   // as asked
        UInt32 flags, frameBytes, wantChannels, wantBits;
    };
    const Case cases[] = {
        {44100, 2, 16, kAudioFormatFlagIsSignedInteger, 4, 2, 16},
        {22050, 1, 8, 0, 1, 1, 8},                              // unsigned 8-bit
        {8000, 2, 8, 0, 2, 2, 8},
        {11025, 3, 24, kAudioFormatFlagIsSignedInteger, 4, 2, 16},   // normalised
        {48000, 1, 16, kAudioFormatFlagIsSignedInteger, 2, 1, 16},
    };
    for (const Case& c : cases) {
        for (int side = 0; side < 2; side++) {
            if (side == 0)
                ASSERT_EQ(haudioPlayStart(audio, c.rate, c.channels, 4096, c.bits, 2), 1);
            else
                ASSERT_EQ(haudioRecStart(audio, c.rate, c.channels, 4096, c.bits, 2), 1);
            AudioQueueRef q = side == 0 ? playQueue() : recordQueue();
            ASSERT_NE(q, nullptr);
            AudioStreamBasicDescription f;
            UInt32 size = sizeof f;
            ASSERT_EQ(AudioQueueGetProperty(q, kAudioQueueProperty_StreamDescription, &f, &size), 0);
            EXPECT_EQ(f.mSampleRate, (double)c.rate);
            EXPECT_EQ(f.mFormatID, (UInt32)YRL_FOURCC('l', 'p', 'c', 'm'));
            EXPECT_EQ(f.mFormatFlags, c.flags);
            EXPECT_EQ(f.mBytesPerPacket, c.frameBytes);
            EXPECT_EQ(f.mFramesPerPacket, 1u);
            EXPECT_EQ(f.mBytesPerFrame, c.frameBytes);
            EXPECT_EQ(f.mChannelsPerFrame, c.wantChannels);
            EXPECT_EQ(f.mBitsPerChannel, c.wantBits);
            EXPECT_EQ(f.mReserved, 0u);
            UInt32 running = 0;
            size = sizeof running;
            ASSERT_EQ(AudioQueueGetProperty(q, kAudioQueueProperty_IsRunning, &running, &size), 0);
            EXPECT_EQ(running, 1u);   // started at once
            if (side == 0) {
                haudioPlayStop(audio);
                EXPECT_EQ(audio->playDevice, nullptr);
                EXPECT_EQ(audio->ring, nullptr);
            } else {
                int fd = audio->recordPipe[0];
                EXPECT_GE(unixhookFd_byfd(context, fd), 0);
                haudioRecStop(audio);
                EXPECT_EQ(audio->recordDevice, nullptr);
                EXPECT_EQ(audio->recordPipe[0], -1);
                EXPECT_EQ(audio->recordPipe[1], -1);
                EXPECT_LT(unixhookFd_byfd(context, fd), 0);
            }
        }
    }
    EXPECT_EQ(takeLog().find("#ALSA"), std::string::npos);
}

TEST_F(MacAudioFixture, VolumeWaitsForTheQueueAndTouchesNoneAfterTheStop)
{
    run("fun main = 0;;");
    EXPECT_EQ(volumeNative(32768), valInt(32768));   // before any playback: stored only
    EXPECT_EQ(audio->playDevice, nullptr);
    EXPECT_EQ(audio->volume, 32768);
    ASSERT_EQ(haudioPlayStart(audio, 16000, 1, 320, 8, 2), 1);
    EXPECT_EQ(queueVolume(), 0.5f);                  // the first queue starts at it
    ASSERT_TRUE(tape.waitFor(2));
    {
        std::lock_guard<std::mutex> hold(tape.lock);
        EXPECT_EQ(tape.volume, 0.5f);
    }
    EXPECT_EQ(volumeNative(16384), valInt(16384));
    EXPECT_EQ(queueVolume(), 0.25f);
    EXPECT_EQ(volumeNative(131072), valInt(131072));   // a gain of the queue: at most unity
    EXPECT_EQ(queueVolume(), 1.0f);
    haudioPlayStop(audio);
    EXPECT_EQ(volumeNative(8192), valInt(8192));       // no queue left to touch
    EXPECT_EQ(audio->playDevice, nullptr);
    EXPECT_EQ(audio->volume, 8192);
    ASSERT_EQ(haudioPlayStart(audio, 16000, 1, 320, 8, 2), 1);
    EXPECT_EQ(queueVolume(), 0.125f);
    haudioPlayStop(audio);
}

TEST_F(MacAudioFixture, SilenceOfEachFormatWithNothingFromTheProgram)
{
    struct Case { int bits; char silence; };
    for (Case c : {Case{8, 127}, Case{16, 0}}) {
        restart();
        {
            std::lock_guard<std::mutex> hold(tape.lock);
            tape.bytes.clear();
            tape.sizes.clear();
        }
        run("fun main = 0;;");
        // Queued silence first, then an empty ring: the held frame.
        ASSERT_EQ(haudioPlayStart(audio, 16000, 1, 80, c.bits, 3), 1);
        ASSERT_TRUE(tape.waitFor(8));
        haudioPlayStop(audio);
        std::lock_guard<std::mutex> hold(tape.lock);
        EXPECT_EQ(tape.bytes, std::string(tape.bytes.size(), c.silence)) << c.bits << " bits";
        for (UInt32 size : tape.sizes) EXPECT_EQ(size, 80u);
    }
}

TEST_F(MacAudioFixture, ProgramFallingBehindHoldsTheLastFrame)
{
    // 16-bit stereo blocks of 16 frames, ending in the frame "WXYZ".
    std::string block = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abWXYZ";
    run("fun play x = \"" + block + "\";;\nfun main = soundPlayCbData #play; 0;;");
    ASSERT_EQ(haudioPlayStart(audio, 8000, 2, 64, 16, 4), 1);
    EXPECT_EQ(haudioPlayTimer(audio->playTimer, audio), 0);   // one feed: 3 blocks, one kept free
    EXPECT_EQ(audio->writePosition, 3 * 64);
    ASSERT_TRUE(tape.waitFor(16));
    haudioPlayStop(audio);
    size_t played = tape.buffers();
    sleepMs(20);
    EXPECT_EQ(tape.buffers(), played);   // stopped and disposed: nothing more plays

    std::lock_guard<std::mutex> hold(tape.lock);
    std::string held;
    for (int i = 0; i < 16; i++) held += "WXYZ";
    size_t i = 0;
    size_t blocks = tape.bytes.size() / 64;
    // Silence until the feed, then the three blocks (or the held frame while
    // the reader ran ahead of the feed), then the held frame for good.
    while (i < blocks && tape.bytes.compare(i * 64, 64, std::string(64, '\0')) == 0) i++;
    EXPECT_GE(i, 4u);   // the queued silence plays first
    int given = 0;
    size_t lastGiven = i;
    for (; i < blocks; i++) {
        std::string b = tape.bytes.substr(i * 64, 64);
        if (b == block) {
            given++;
            lastGiven = i;
        } else {
            EXPECT_EQ(b, held) << "block " << i;
        }
    }
    EXPECT_EQ(given, 3);
    EXPECT_GE(blocks - lastGiven, 5u);   // the queue kept playing, not noise
}

TEST_F(MacAudioFixture, EventLoopTimerFeedsTheQueue)
{
    // A long timer keeps the machine alive for the turns of the event loop.
    run("fun keep t = 0;;\nfun play x = \"abcd\";;\n"
        "fun main = timerStart 100000 #keep; soundPlayCbData #play; 0;;");
    // 8-bit mono blocks of 25 ms: a feeding tick every 6 ms, raised to 10.
    ASSERT_EQ(haudioPlayStart(audio, 8000, 1, 200, 8, 3), 1);
    ASSERT_GE(audio->playTimer, 0);
    EXPECT_EQ(context->host->timers[audio->playTimer].period, 10);
    Clock::time_point start = Clock::now();
    while (msSince(start) < 300) unixhookNextevents(context);
    haudioPlayStop(audio);
    std::lock_guard<std::mutex> hold(tape.lock);
    std::string silence(200, 127);
    std::string given = "abcd" + std::string(196, 127);   // short: the rest is 8-bit silence
    int blocks = 0;
    for (size_t i = 0; i + 200 <= tape.bytes.size(); i += 200) {
        std::string b = tape.bytes.substr(i, 200);
        if (b == given)
            blocks++;
        else
            EXPECT_EQ(b, silence) << "block " << i / 200;
    }
    EXPECT_GE(blocks, 3);
}

TEST_F(MacAudioFixture, RecordedBytesReachTheProgramInWholeBlocks)
{
    run("fun keep t = 0;;\nfun rec s x = Secho s; 0;;\n"
        "fun main = timerStart 100000 #keep; soundRecCbData #rec; 0;;");
    source.chunk = 300;   // the device's deliveries do not match the block
    ASSERT_EQ(haudioRecStart(audio, 48000, 1, 1000, 8, 4), 1);
    EXPECT_EQ(haudioRecStart(audio, 48000, 1, 1000, 8, 4), 0);   // refused while recording
    std::string out = stdoutOf([&] {
        Clock::time_point start = Clock::now();
        while (msSince(start) < 300) unixhookNextevents(context);
    });
    haudioRecStop(audio);
    EXPECT_EQ(out.size() % 1000, 0u);
    EXPECT_GE(out.size(), 2000u);
    for (size_t i = 0; i < out.size(); i++) ASSERT_EQ((unsigned char)out[i], (unsigned char)i) << i;
}

TEST_F(MacAudioFixture, FailedRecordCallbackLeavesTheLoopWaiting)
{
    // A 50 ms timer keeps the machine alive; the callback fails at its first
    // block, which then stays full: no further block comes, and the pipe,
    // which the queue's thread keeps filling, must not wake every turn.
    run("fun keep t = 0;;\nfun rec s x = Secho \"r\"; 1 / 0;;\n"
        "fun main = timerStart 50 #keep; soundRecCbData #rec; 0;;");
    ASSERT_EQ(haudioRecStart(audio, 48000, 2, 4096, 16, 4), 1);
    int turns = 0;
    std::string out = stdoutOf([&] {
        Clock::time_point start = Clock::now();
        while (msSince(start) < 600) {
            unixhookNextevents(context);
            turns++;
        }
    });
    EXPECT_EQ(out, "r");
    // A few turns for the first block, then one per timer expiry (12); a
    // loop that found the pipe ready would turn many thousand times.
    EXPECT_LT(turns, 100);
    EXPECT_EQ(audio->recording, 1);
    // The queue's thread is waiting at the full pipe by now (192 kB/s); the
    // stop does not wait for anybody to read it.
    Clock::time_point stop = Clock::now();
    haudioRecStop(audio);
    EXPECT_LT(msSince(stop), 500);
    EXPECT_EQ(audio->recordDevice, nullptr);
}

TEST_F(MacAudioFixture, StopDoesNotWaitForTheEventLoopToEmptyThePipe)
{
    run("fun main = 0;;");
    ASSERT_EQ(haudioRecStart(audio, 48000, 2, 4096, 16, 4), 1);
    int writeEnd = audio->recordPipe[1];
    ASSERT_GE(fcntl(writeEnd, F_SETPIPE_SZ, 4096), 4096);
    sleepMs(150);   // nobody reads: the pipe is full and the queue's thread waits at it
    Clock::time_point start = Clock::now();
    haudioRecStop(audio);
    EXPECT_LT(msSince(start), 500);
    EXPECT_EQ(audio->recordDevice, nullptr);
    EXPECT_EQ(audio->recording, 0);
    EXPECT_EQ(audio->recordPipe[1], -1);
    EXPECT_EQ(fcntl(writeEnd, F_GETFD), -1);   // closed, after the queue was gone
}

TEST_F(MacAudioFixture, CaptureStillRunningAtShutdownIsStopped)
{
    run("fun main = 0;;");
    ASSERT_EQ(haudioRecStart(audio, 48000, 2, 4096, 16, 4), 1);
    ASSERT_EQ(haudioPlayStart(audio, 48000, 2, 4096, 16, 4), 1);
    int readEnd = audio->recordPipe[0];
    sleepMs(30);
    TearDown();   // the release hook stops both queues before the state goes
    EXPECT_EQ(fcntl(readEnd, F_GETFD), -1);
}

// Ring state as playback sets it, without a device: block, format, ring.
void ringOnly(HostAudio* audio, int block, int blocks)
{
    audio->playChannels = 1;
    audio->playBits = 8;
    audio->blockSize = block;
    audio->ringSize = block * blocks;
    audio->ring = (unsigned char*)calloc(1, (size_t)audio->ringSize);
    audio->writePosition = audio->readPosition = 0;
    memset(audio->lastFrame, 127, 4);
    audio->playing = 1;
}

TEST_F(MacAudioFixture, RingCrossesThreadsIntactUnderLoad)
{
    const int block = 7, blocks = 5;
    run(countingProgram(block));
    ringOnly(audio, block, blocks);
    std::atomic<bool> done{false};
    std::string got;
    // The device side: reads as fast as it can, so it often finds the ring
    // short and holds the last frame.
    std::thread reader([&] {
        unsigned char out[block];
        int emptyRun = 0;
        while (!done.load(std::memory_order_acquire)) {
            int32_t before = audio->readPosition;   // this thread's own position
            haudioPlayNextIntern(audio, out);
            // Long runs of wholly held blocks say nothing new: keep two.
            emptyRun = audio->readPosition == before ? emptyRun + 1 : 0;
            if (emptyRun <= 2) got.append((const char*)out, block);
        }
    });
    int64_t made = 0;
    int32_t w = 0;
    Clock::time_point start = Clock::now();
    while (made < 4000 && msSince(start) < 3000) {
        ASSERT_EQ(haudioPlayTimer(0, audio), 0);
        int32_t now = __atomic_load_n(&audio->writePosition, __ATOMIC_ACQUIRE);
        made += ((now - w + audio->ringSize) % audio->ringSize) / block;
        w = now;
    }
    done.store(true, std::memory_order_release);
    reader.join();
    // What is still in the ring comes out next, then the held frame.
    for (int i = 0; i < blocks; i++) {
        unsigned char out[block];
        haudioPlayNextIntern(audio, out);
        got.append((const char*)out, block);
    }
    free(audio->ring);
    audio->ring = nullptr;
    audio->ringSize = 0;
    audio->playing = 0;
    int64_t held = 0;
    int64_t stream = checkCountingStream(got, block, blocks, &held);
    EXPECT_EQ(stream, made * block);
    EXPECT_GT(made, 50);
    EXPECT_GT(held, 0);
}

TEST_F(MacAudioFixture, QueueThreadPlaysTheRingIntactUnderLoad)
{
    const int block = 50, blocks = 8;
    run(countingProgram(block));
    // Half a millisecond a block: the queue's thread reads the ring as the
    // VM thread fills it.
    ASSERT_EQ(haudioPlayStart(audio, 100000, 1, block, 8, blocks), 1);
    Clock::time_point start = Clock::now();
    while (msSince(start) < 400) {
        ASSERT_EQ(haudioPlayTimer(0, audio), 0);
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    haudioPlayStop(audio);
    std::lock_guard<std::mutex> hold(tape.lock);
    // The queued silence, then the stream with held frames where the feed
    // was late.
    int64_t held = 0;
    int64_t stream = checkCountingStream(tape.bytes, block, blocks, &held);
    EXPECT_GT(stream, 20 * block);
    for (UInt32 size : tape.sizes) EXPECT_EQ(size, (UInt32)block);
}

}  // namespace
