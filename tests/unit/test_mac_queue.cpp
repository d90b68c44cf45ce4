// Audio queues of our own: formats they take, buffers played in order at the
// stream's rate on the queue's thread, recorded buffers from the simulated
// device, the volume, and stops that leave no callback running.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "mac/aqueue.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t msSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

AudioStreamBasicDescription pcm(double rate, UInt32 channels, UInt32 bits)
{
    AudioStreamBasicDescription f;
    // The memset zeroes every byte, padding included, so the stream description read back can be
    // compared with memcmp.
    memset(&f, 0, sizeof f);
    f.mSampleRate = rate;
    f.mFormatID = kAudioFormatLinearPCM;
    // 16-bit samples are flagged as signed integers, and 8-bit ones get no flags, which is the
    // unsigned 8-bit form. The frame size follows from the format: 2 channels of 16 bits give 4
    // bytes, and 1 channel of 8 bits gives 1.
    f.mFormatFlags = bits == 16 ? (UInt32)kAudioFormatFlagIsSignedInteger : 0;
    f.mBytesPerPacket = f.mBytesPerFrame = channels * bits / 8;
    f.mFramesPerPacket = 1;
    f.mChannelsPerFrame = channels;
    f.mBitsPerChannel = bits;
    return f;
}

// A do-nothing callback. It is enough to get past the null-callback check when the test is only
// about the format or the arguments.
void ignoreOutput(void*, AudioQueueRef, AudioQueueBufferRef) {}
void ignoreInput(void*, AudioQueueRef, AudioQueueBufferRef, const AudioTimeStamp*, UInt32,
                 const AudioStreamPacketDescription*)
{
}

// Restores the silent device whatever a test installed.
struct DeviceGuard {
    // Resets the device when the scope ends, even after a failed ASSERT. Later tests then record
    // silence and never reach a Player or Recorder that has gone out of scope.
    ~DeviceGuard() { aqueueSetDevice(nullptr); }
};

TEST(MacQueue, FormatsAndRunLoopsItCannotServeAreRefused)
{
    // Each case breaks one field of an otherwise valid 44.1 kHz stereo 16-bit format.
    struct Case {
        const char* what;
        void (*change)(AudioStreamBasicDescription*);
    };
    const Case cases[] = {
        {"rate 0", [](AudioStreamBasicDescription* f) { f->mSampleRate = 0; }},
        {"NaN rate", [](AudioStreamBasicDescription* f) { f->mSampleRate = std::nan(""); }},
        {"not PCM", [](AudioStreamBasicDescription* f) { f->mFormatID = YRL_FOURCC('a', 'a', 'c', ' '); }},
        {"float", [](AudioStreamBasicDescription* f) { f->mFormatFlags |= kAudioFormatFlagIsFloat; }},
        {"big-endian", [](AudioStreamBasicDescription* f) { f->mFormatFlags |= kAudioFormatFlagIsBigEndian; }},
        {"24 bits", [](AudioStreamBasicDescription* f) { f->mBitsPerChannel = 24; }},
        {"no channel", [](AudioStreamBasicDescription* f) { f->mChannelsPerFrame = 0; }},
        {"frame size", [](AudioStreamBasicDescription* f) { f->mBytesPerFrame = 3; }},
        {"packet size", [](AudioStreamBasicDescription* f) { f->mBytesPerPacket = 8; }},
        {"two frames a packet", [](AudioStreamBasicDescription* f) { f->mFramesPerPacket = 2; }},
    };
    // Each broken format must be refused with AQUEUE_ERR_FORMAT, both for output and for input.
    for (const Case& c : cases) {
        AudioStreamBasicDescription f = pcm(44100, 2, 16);
        c.change(&f);
        AudioQueueRef q = (AudioQueueRef)&f;   // must be overwritten
        EXPECT_EQ(AudioQueueNewOutput(&f, ignoreOutput, nullptr, nullptr, kCFRunLoopCommonModes, 0, &q),
                  AQUEUE_ERR_FORMAT)
            << c.what;
        // A refused call writes null to the out pointer, even though q held a non-null junk value
        // beforehand.
        EXPECT_EQ(q, nullptr) << c.what;
        EXPECT_EQ(AudioQueueNewInput(&f, ignoreInput, nullptr, nullptr, kCFRunLoopCommonModes, 0, &q),
                  AQUEUE_ERR_FORMAT)
            << c.what;
        EXPECT_EQ(q, nullptr) << c.what;
    }
    AudioStreamBasicDescription f = pcm(44100, 2, 16);
    AudioQueueRef q = nullptr;
    // Any run loop other than null is refused, even with a valid format and callback.
    EXPECT_EQ(AudioQueueNewOutput(&f, ignoreOutput, nullptr, (CFRunLoopRef)&f, kCFRunLoopCommonModes, 0, &q),
              AQUEUE_ERR_RUN_LOOP);
    // A bogus mode string is refused. kCFRunLoopCommonModes is accepted, and the silent-device
    // test also passes a null mode successfully.
    EXPECT_EQ(AudioQueueNewOutput(&f, ignoreOutput, nullptr, nullptr, (CFStringRef)&f, 0, &q), AQUEUE_ERR_RUN_LOOP);
    // A null callback is a parameter error rather than a format error.
    EXPECT_EQ(AudioQueueNewOutput(&f, nullptr, nullptr, nullptr, kCFRunLoopCommonModes, 0, &q),
              AQUEUE_ERR_PARAMETER);
    EXPECT_EQ(q, nullptr);
    // The 8-bit unsigned and 16-bit signed formats of the sound natives.
    for (UInt32 bits : {8u, 16u}) {
        // 8000 Hz mono in each sample width that the queue accepts.
        AudioStreamBasicDescription g = pcm(8000, 1, bits);
        ASSERT_EQ(AudioQueueNewOutput(&g, ignoreOutput, nullptr, nullptr, kCFRunLoopCommonModes, 0, &q), 0);
        AudioStreamBasicDescription got;
        UInt32 size = sizeof got;
        ASSERT_EQ(AudioQueueGetProperty(q, kAudioQueueProperty_StreamDescription, &got, &size), 0);
        EXPECT_EQ(size, sizeof got);
        // The description read back matches the one given, byte for byte.
        EXPECT_EQ(memcmp(&got, &g, sizeof g), 0);
        UInt32 running = 7;
        // A 2-byte size is too small for the UInt32 flag, so the call is refused instead of
        // writing past the buffer.
        size = 2;
        EXPECT_EQ(AudioQueueGetProperty(q, kAudioQueueProperty_IsRunning, &running, &size), AQUEUE_ERR_PARAMETER);
        size = sizeof running;
        ASSERT_EQ(AudioQueueGetProperty(q, kAudioQueueProperty_IsRunning, &running, &size), 0);
        // A new queue does not run until it is started.
        EXPECT_EQ(running, 0u);
        EXPECT_EQ(AudioQueueGetProperty(q, YRL_FOURCC('x', 'x', 'x', 'x'), &running, &size), AQUEUE_ERR_PROPERTY);
        EXPECT_EQ(AudioQueueDispose(q, 1), 0);
    }
}

TEST(MacQueue, BuffersAreCheckedWhenQueued)
{
    AudioStreamBasicDescription f = pcm(8000, 1, 8);
    AudioQueueRef a = nullptr, b = nullptr;
    ASSERT_EQ(AudioQueueNewOutput(&f, ignoreOutput, nullptr, nullptr, kCFRunLoopCommonModes, 0, &a), 0);
    ASSERT_EQ(AudioQueueNewInput(&f, ignoreInput, nullptr, nullptr, kCFRunLoopCommonModes, 0, &b), 0);
    AudioQueueBufferRef buffer = nullptr;
    // A zero-byte capacity is refused.
    EXPECT_EQ(AudioQueueAllocateBuffer(a, 0, &buffer), AQUEUE_ERR_PARAMETER);
    ASSERT_EQ(AudioQueueAllocateBuffer(a, 16, &buffer), 0);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->mAudioDataBytesCapacity, 16u);
    EXPECT_EQ(buffer->mAudioDataByteSize, 0u);
    EXPECT_EQ(AudioQueueEnqueueBuffer(a, buffer, 0, nullptr), AQUEUE_ERR_BUFFER);   // nothing to play
    buffer->mAudioDataByteSize = 17;
    EXPECT_EQ(AudioQueueEnqueueBuffer(a, buffer, 0, nullptr), AQUEUE_ERR_BUFFER);   // more than it holds
    buffer->mAudioDataByteSize = 16;
    EXPECT_EQ(AudioQueueEnqueueBuffer(b, buffer, 0, nullptr), AQUEUE_ERR_BUFFER);   // another queue's
    EXPECT_EQ(AudioQueueEnqueueBuffer(a, buffer, 0, nullptr), 0);
    EXPECT_EQ(AudioQueueEnqueueBuffer(a, buffer, 0, nullptr), AQUEUE_ERR_BUFFER);   // queued twice
    EXPECT_EQ(AudioQueueFreeBuffer(a, buffer), AQUEUE_ERR_BUFFER);                  // still queued
    AudioQueueBufferRef spare = nullptr;
    // A buffer can be freed only through the queue that allocated it.
    ASSERT_EQ(AudioQueueAllocateBuffer(a, 4, &spare), 0);
    EXPECT_EQ(AudioQueueFreeBuffer(b, spare), AQUEUE_ERR_BUFFER);
    EXPECT_EQ(AudioQueueFreeBuffer(a, spare), 0);
    // An input buffer is queued empty.
    AudioQueueBufferRef in = nullptr;
    ASSERT_EQ(AudioQueueAllocateBuffer(b, 8, &in), 0);
    // Unlike an output buffer, an input buffer is accepted with a byte size of 0, since the device
    // fills it.
    EXPECT_EQ(AudioQueueEnqueueBuffer(b, in, 0, nullptr), 0);
    // Only a null start time is supported. The buffer pointer is cast here just to get a non-null
    // value.
    EXPECT_EQ(AudioQueueStart(a, (const AudioTimeStamp*)buffer), AQUEUE_ERR_PARAMETER);   // no start times
    // Disposing frees the buffers, queued or not.
    EXPECT_EQ(AudioQueueDispose(a, 1), 0);
    EXPECT_EQ(AudioQueueDispose(b, 1), 0);
}

// An output queue whose callback fills each returned buffer with the next
// number and queues it again; the device tap writes down what it played.
struct Player {
    // Guards played, sizes and volumes: the tap appends to them from the playing side while the
    // test thread reads them.
    std::mutex lock;
    std::vector<int> played;        // the number each played buffer held
    // The byte count the tap received for each played buffer.
    std::vector<UInt32> sizes;
    // The gain that was handed to the tap with each buffer.
    std::vector<Float32> volumes;
    // Counts finished refill calls. It is atomic so the test thread can poll it.
    std::atomic<int> callbacks{0};
    // Set to 1 while refill runs. After a blocking stop returns, it must read 0.
    std::atomic<int> inCallback{0};
    int next = 0;                   // queue thread only
    int stopAt = -1;                // a callback that stops its own queue
    std::atomic<bool> requeue{true};
    // Each status starts at 1, so a 0 shows that the call was made and succeeded.
    OSStatus stopStatus = 1, disposeStatus = 1, freeStatus = 1;

    // Each buffer holds one repeated number, so its first byte alone tells which buffer played.
    static void tap(void* user, AudioQueueRef, const void* data, UInt32 bytes, Float32 volume)
    {
        Player* p = (Player*)user;
        std::lock_guard<std::mutex> hold(p->lock);
        p->played.push_back(((const unsigned char*)data)[0]);
        p->sizes.push_back(bytes);
        p->volumes.push_back(volume);
    }
    // Refills the returned buffer with the next number, modulo 256, and queues it again. Because
    // open numbered the first buffers 0 to count-1, the played sequence should read 0, 1, 2, and
    // so on.
    static void refill(void* user, AudioQueueRef q, AudioQueueBufferRef buffer)
    {
        Player* p = (Player*)user;
        p->inCallback = 1;
        // n is stored into callbacks only at the end. callbacks therefore counts finished
        // callbacks, and stopAt matches the nth call.
        int n = p->callbacks + 1;
        memset(buffer->mAudioData, p->next++ & 0xFF, buffer->mAudioDataByteSize);
        // On the stopAt call the callback tries all three calls on its own queue. The test expects
        // the free to be refused because the buffer still belongs to the queue, the stop to
        // succeed, and the dispose to return AQUEUE_ERR_CALLBACK.
        if (n == p->stopAt) {
            p->freeStatus = AudioQueueFreeBuffer(q, buffer);   // still the queue's
            p->stopStatus = AudioQueueStop(q, 1);
            p->disposeStatus = AudioQueueDispose(q, 1);
        } else if (p->requeue) {
            AudioQueueEnqueueBuffer(q, buffer, 0, nullptr);
        }
        p->callbacks = n;
        p->inCallback = 0;
    }
    size_t playedCount()
    {
        std::lock_guard<std::mutex> hold(lock);
        return played.size();
    }

    // A queue at the rate with count buffers of bytes each, numbered from 0.
    AudioQueueRef open(double rate, UInt32 bytes, int count)
    {
        // An output-only device: the tap records played buffers and no input source is set.
        AqueueDevice device = {tap, this, nullptr, nullptr};
        aqueueSetDevice(&device);
        AudioStreamBasicDescription f = pcm(rate, 1, 8);
        AudioQueueRef q = nullptr;
        EXPECT_EQ(AudioQueueNewOutput(&f, refill, this, nullptr, kCFRunLoopCommonModes, 0, &q), 0);
        // The loop also ends if creation failed, so a null queue is returned without touching
        // buffers.
        for (int i = 0; q && i < count; i++) {
            AudioQueueBufferRef b = nullptr;
            EXPECT_EQ(AudioQueueAllocateBuffer(q, bytes, &b), 0);
            if (!b) break;
            // The initial buffers take the numbers 0 to count-1, and refill goes on from count.
            memset(b->mAudioData, next++, bytes);
            b->mAudioDataByteSize = bytes;
            EXPECT_EQ(AudioQueueEnqueueBuffer(q, b, 0, nullptr), 0);
        }
        return q;
    }
};

TEST(MacQueue, OutputPlaysInOrderAtTheRealRateAndStopsForGood)
{
    DeviceGuard guard;
    Player p;
    // 80 one-byte frames at 8000 Hz last 80/8000 s, which is 10 ms.
    AudioQueueRef q = p.open(8000, 80, 3);   // 10 ms a buffer
    ASSERT_NE(q, nullptr);
    sleepMs(30);
    EXPECT_EQ(p.playedCount(), 0u);          // nothing plays before the start
    Clock::time_point start = Clock::now();
    ASSERT_EQ(AudioQueueStart(q, nullptr), 0);
    // Starting a running queue succeeds and changes nothing.
    EXPECT_EQ(AudioQueueStart(q, nullptr), 0);   // already running: nothing changes
    UInt32 running = 0, size = sizeof running;
    ASSERT_EQ(AudioQueueGetProperty(q, kAudioQueueProperty_IsRunning, &running, &size), 0);
    EXPECT_EQ(running, 1u);
    sleepMs(300);
    ASSERT_EQ(AudioQueueStop(q, 1), 0);
    // Elapsed time is measured after the stop, so it covers every buffer that could have played.
    int64_t elapsed = msSince(start);
    // Stopped means stopped: no callback runs now or later.
    EXPECT_EQ(p.inCallback.load(), 0);
    int callbacks = p.callbacks;
    size_t played = p.playedCount();
    sleepMs(50);
    EXPECT_EQ(p.callbacks.load(), callbacks);
    EXPECT_EQ(p.playedCount(), played);
    size = sizeof running;
    ASSERT_EQ(AudioQueueGetProperty(q, kAudioQueueProperty_IsRunning, &running, &size), 0);
    EXPECT_EQ(running, 0u);

    // Never faster than the format's rate: a buffer is done 10 ms after the
    // one before it. Slow machines may play fewer.
    EXPECT_LE((int64_t)played, elapsed / 10 + 1);
    EXPECT_GE((int64_t)played, 5);
    // Each played buffer went back to refill exactly once.
    EXPECT_EQ(callbacks, (int)played);
    std::lock_guard<std::mutex> hold(p.lock);
    for (size_t i = 0; i < p.played.size(); i++) {
        // The numbers come back in order across every requeue.
        EXPECT_EQ(p.played[i], (int)(i & 0xFF)) << i;
        EXPECT_EQ(p.sizes[i], 80u);
        // The default gain is 1.
        EXPECT_EQ(p.volumes[i], 1.0f);
    }
    EXPECT_EQ(AudioQueueDispose(q, 1), 0);
}

TEST(MacQueue, RestartAfterAStopGoesOnWithTheQueuedBuffers)
{
    DeviceGuard guard;
    Player p;
    // 80 bytes at 16000 Hz make 5 ms per buffer.
    AudioQueueRef q = p.open(16000, 80, 2);   // 5 ms a buffer
    ASSERT_NE(q, nullptr);
    ASSERT_EQ(AudioQueueStart(q, nullptr), 0);
    sleepMs(40);
    ASSERT_EQ(AudioQueueStop(q, 1), 0);
    size_t first = p.playedCount();
    ASSERT_EQ(AudioQueueStart(q, nullptr), 0);
    sleepMs(40);
    // Disposing a running queue stops it first. The unchanged callback count confirms that nothing
    // runs afterwards.
    ASSERT_EQ(AudioQueueDispose(q, 1), 0);   // stops at once, then frees
    int callbacks = p.callbacks;
    sleepMs(20);
    EXPECT_EQ(p.callbacks.load(), callbacks);
    std::lock_guard<std::mutex> hold(p.lock);
    EXPECT_GT(p.played.size(), first);
    // The numbering goes on without a gap or repeat across the stop and the restart, so the
    // buffers queued at the stop were kept.
    for (size_t i = 0; i < p.played.size(); i++) EXPECT_EQ(p.played[i], (int)(i & 0xFF)) << i;
}

TEST(MacQueue, ACallbackMayStopItsQueueButNotDisposeIt)
{
    DeviceGuard guard;
    Player p;
    // The third refill stops its own queue.
    p.stopAt = 3;
    AudioQueueRef q = p.open(16000, 80, 2);
    ASSERT_NE(q, nullptr);
    ASSERT_EQ(AudioQueueStart(q, nullptr), 0);
    // Polls for up to 200 × 5 ms, which is 1 s.
    for (int i = 0; i < 200 && p.callbacks < 3; i++) sleepMs(5);
    // Exactly 3: no callback runs after the one that stopped the queue.
    ASSERT_EQ(p.callbacks.load(), 3);
    EXPECT_EQ(p.stopStatus, 0);
    EXPECT_EQ(p.disposeStatus, AQUEUE_ERR_CALLBACK);
    EXPECT_EQ(p.freeStatus, AQUEUE_ERR_BUFFER);
    sleepMs(30);
    EXPECT_EQ(p.callbacks.load(), 3);
    UInt32 running = 1, size = sizeof running;
    ASSERT_EQ(AudioQueueGetProperty(q, kAudioQueueProperty_IsRunning, &running, &size), 0);
    EXPECT_EQ(running, 0u);
    // Disposing from outside a callback succeeds.
    EXPECT_EQ(AudioQueueDispose(q, 1), 0);
}

TEST(MacQueue, StopThatIsNotImmediatePlaysWhatIsQueued)
{
    DeviceGuard guard;
    Player p;
    // Only the 4 initial buffers exist, since refill does not requeue them.
    p.requeue = false;
    AudioQueueRef q = p.open(16000, 80, 4);
    ASSERT_NE(q, nullptr);
    ASSERT_EQ(AudioQueueStart(q, nullptr), 0);
    // A non-immediate stop right after the start still plays everything queued before the queue
    // ends.
    ASSERT_EQ(AudioQueueStop(q, 0), 0);
    UInt32 running = 1, size = sizeof running;
    // Polls for up to 400 × 5 ms, which is 2 s.
    for (int i = 0; i < 400 && running; i++) {
        sleepMs(5);
        size = sizeof running;
        ASSERT_EQ(AudioQueueGetProperty(q, kAudioQueueProperty_IsRunning, &running, &size), 0);
    }
    EXPECT_EQ(running, 0u);   // ended by itself once the queue was empty
    EXPECT_EQ(p.playedCount(), 4u);
    EXPECT_EQ(AudioQueueDispose(q, 1), 0);
}

TEST(MacQueue, VolumeIsAGainFromZeroToOne)
{
    DeviceGuard guard;
    Player p;
    AudioQueueRef q = p.open(16000, 80, 2);
    ASSERT_NE(q, nullptr);
    Float32 v = -1;
    // A new queue has a gain of 1.
    ASSERT_EQ(AudioQueueGetParameter(q, kAudioQueueParam_Volume, &v), 0);
    EXPECT_EQ(v, 1.0f);
    struct Case { Float32 set, got; };
    // Set values are clamped to the range 0 to 1: 2.0 becomes 1, and -0.25 becomes 0.
    const Case cases[] = {{0.5f, 0.5f}, {2.0f, 1.0f}, {-0.25f, 0.0f}, {0.0f, 0.0f}, {0.25f, 0.25f}};
    for (const Case& c : cases) {
        EXPECT_EQ(AudioQueueSetParameter(q, kAudioQueueParam_Volume, c.set), 0);
        ASSERT_EQ(AudioQueueGetParameter(q, kAudioQueueParam_Volume, &v), 0);
        EXPECT_EQ(v, c.got) << c.set;
    }
    // NaN is refused, and the earlier 0.25 is kept, as the read below confirms.
    EXPECT_EQ(AudioQueueSetParameter(q, kAudioQueueParam_Volume, std::nanf("")), AQUEUE_ERR_PARAMETER);
    // 99 is not a known parameter, for setting or getting.
    EXPECT_EQ(AudioQueueSetParameter(q, 99, 0.5f), AQUEUE_ERR_PROPERTY);
    EXPECT_EQ(AudioQueueGetParameter(q, 99, &v), AQUEUE_ERR_PROPERTY);
    ASSERT_EQ(AudioQueueGetParameter(q, kAudioQueueParam_Volume, &v), 0);
    EXPECT_EQ(v, 0.25f);
    ASSERT_EQ(AudioQueueStart(q, nullptr), 0);
    for (int i = 0; i < 200 && p.playedCount() < 3; i++) sleepMs(5);
    ASSERT_EQ(AudioQueueDispose(q, 1), 0);
    std::lock_guard<std::mutex> hold(p.lock);
    ASSERT_GE(p.volumes.size(), 3u);
    // Every played buffer reached the device with the gain of 0.25.
    for (Float32 played : p.volumes) EXPECT_EQ(played, 0.25f);
}

// An input queue fed by a source that counts bytes and delivers, in turn,
// a whole buffer and a short one.
struct Recorder {
    // Guards bytes, sizes and sampleTimes, which the callback fills while the test polls.
    std::mutex lock;
    std::vector<unsigned char> bytes;
    std::vector<UInt32> sizes;
    std::vector<double> sampleTimes;
    // The value of the next byte to record. It advances only by the whole 4-byte frames that the
    // queue keeps.
    unsigned counter = 0;   // source side
    // The parity of calls picks a full fill or a short one.
    int calls = 0;

    // Writes bytes numbered counter+i. For a capacity of 402 it writes 402 bytes but advances
    // counter by 400, since the 2 trailing bytes are not a whole frame and the queue drops them.
    static UInt32 source(void* user, AudioQueueRef, void* data, UInt32 capacity)
    {
        Recorder* r = (Recorder*)user;
        UInt32 n = (r->calls++ % 2) ? 101 : capacity;   // 101: cut to whole frames
        if (n > capacity) n = capacity;
        for (UInt32 i = 0; i < n; i++) ((unsigned char*)data)[i] = (unsigned char)(r->counter + i);
        r->counter += n / 4 * 4;
        return n;
    }
    static void recorded(void* user, AudioQueueRef q, AudioQueueBufferRef buffer, const AudioTimeStamp* stamp,
                         UInt32 packets, const AudioStreamPacketDescription* descriptions)
    {
        Recorder* r = (Recorder*)user;
        // Linear PCM input comes with no packet descriptions.
        EXPECT_EQ(packets, 0u);
        EXPECT_EQ(descriptions, nullptr);
        {
            std::lock_guard<std::mutex> hold(r->lock);
            const unsigned char* p = (const unsigned char*)buffer->mAudioData;
            r->bytes.insert(r->bytes.end(), p, p + buffer->mAudioDataByteSize);
            r->sizes.push_back(buffer->mAudioDataByteSize);
            // -1 marks a missing time stamp, which can never match a frame count.
            r->sampleTimes.push_back(stamp ? stamp->mSampleTime : -1);
        }
        // Queuing the buffer again keeps the recording going.
        AudioQueueEnqueueBuffer(q, buffer, 0, nullptr);
    }
};

TEST(MacQueue, InputDeliversWhatTheDeviceRecordedInWholeFrames)
{
    DeviceGuard guard;
    Recorder r;
    AqueueDevice device = {nullptr, nullptr, Recorder::source, &r};
    aqueueSetDevice(&device);
    // 2 channels of 16 bits make 4-byte frames.
    AudioStreamBasicDescription f = pcm(16000, 2, 16);   // 4-byte frames
    AudioQueueRef q = nullptr;
    ASSERT_EQ(AudioQueueNewInput(&f, Recorder::recorded, &r, nullptr, kCFRunLoopCommonModes, 0, &q), 0);
    for (int i = 0; i < 3; i++) {
        AudioQueueBufferRef b = nullptr;
        ASSERT_EQ(AudioQueueAllocateBuffer(q, 402, &b), 0);   // holds 100 frames and 2 bytes
        ASSERT_EQ(AudioQueueEnqueueBuffer(q, b, 0, nullptr), 0);
    }
    ASSERT_EQ(AudioQueueStart(q, nullptr), 0);
    // Polls for up to 2 s until six buffers have arrived.
    for (int i = 0; i < 400; i++) {
        sleepMs(5);
        std::lock_guard<std::mutex> hold(r.lock);
        if (r.sizes.size() >= 6) break;
    }
    ASSERT_EQ(AudioQueueDispose(q, 1), 0);
    std::lock_guard<std::mutex> hold(r.lock);
    ASSERT_GE(r.sizes.size(), 6u);
    double frames = 0;
    for (size_t i = 0; i < r.sizes.size(); i++) {
        // Sizes alternate between full and short fills, cut to whole frames: 402 becomes 400 (100
        // frames), and 101 becomes 100 (25 frames).
        EXPECT_EQ(r.sizes[i], i % 2 ? 100u : 400u) << i;
        // The sample time is the number of frames recorded before this buffer: 0, 100, 125, 225,
        // and so on.
        EXPECT_EQ(r.sampleTimes[i], frames) << i;
        frames += r.sizes[i] / 4;
    }
    // The bytes run on with no gap, so the bytes cut off were never delivered.
    for (size_t i = 0; i < r.bytes.size(); i++) ASSERT_EQ(r.bytes[i], (unsigned char)i) << i;
}

TEST(MacQueue, SilentDeviceRecordsTheFormatsSilence)
{
    // Unsigned 8-bit audio is silent at 128, and signed 16-bit audio at 0.
    struct Case { UInt32 bits; unsigned char silence; };
    for (Case c : {Case{8, 128}, Case{16, 0}}) {
        Recorder r;
        AudioStreamBasicDescription f = pcm(16000, 1, c.bits);
        AudioQueueRef q = nullptr;
        ASSERT_EQ(AudioQueueNewInput(&f, Recorder::recorded, &r, nullptr, nullptr, 0, &q), 0);
        AudioQueueBufferRef b = nullptr;
        // With 2-byte frames, 33 bytes hold 16 frames, so 32 bytes are recorded. At 8 bits all 33
        // are recorded.
        ASSERT_EQ(AudioQueueAllocateBuffer(q, 33, &b), 0);
        // The 0x55 fill shows that the silence was written rather than left over.
        memset(b->mAudioData, 0x55, 33);
        ASSERT_EQ(AudioQueueEnqueueBuffer(q, b, 0, nullptr), 0);
        ASSERT_EQ(AudioQueueStart(q, nullptr), 0);
        for (int i = 0; i < 400; i++) {
            sleepMs(2);
            std::lock_guard<std::mutex> hold(r.lock);
            if (!r.sizes.empty()) break;
        }
        ASSERT_EQ(AudioQueueDispose(q, 1), 0);
        ASSERT_FALSE(r.sizes.empty());
        EXPECT_EQ(r.sizes[0], c.bits == 8 ? 33u : 32u);
        for (UInt32 i = 0; i < r.sizes[0]; i++) EXPECT_EQ(r.bytes[i], c.silence) << c.bits;
    }
}

}  // namespace
