// Audio-queue backend of the sound natives. The queues call back on their
// own threads, which never run language code: playback reads the ring that
// a hook timer fills on the VM thread, capture writes each recorded buffer
// into a pipe that a descriptor hook drains on the VM thread. No lock: the
// ring positions are exchanged with release and acquire ordering, and a
// queue is stopped and disposed (synchronously) before the ring is freed or
// the pipe closed.
//
// The same text serves the macOS build, over the system's audio queues, and
// the Linux builds, over the stand-in queues of aqueue.h that run without a
// sound card.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#ifdef __APPLE__
#include <AudioToolbox/AudioToolbox.h>
#else
#include "mac/aqueue.h"
#endif

#include "host/host.h"
#include "sound/host_audio.h"

// How long a recording thread waits at a full pipe before it looks again
// whether its queue is being stopped.
static const int MAC_PIPE_WAIT_MS = 10;

static void macFormat(AudioStreamBasicDescription* format, int rate, int channels, int bits)
{
    UInt32 frameBytes = (UInt32)(channels * (bits / 8));
    memset(format, 0, sizeof *format);
    format->mSampleRate = (Float64)rate;
    format->mFormatID = kAudioFormatLinearPCM;
    // 8-bit samples are unsigned.
    format->mFormatFlags = bits == 16 ? (AudioFormatFlags)kAudioFormatFlagIsSignedInteger : 0;
    format->mBytesPerPacket = frameBytes;
    format->mFramesPerPacket = 1;
    format->mBytesPerFrame = frameBytes;
    format->mChannelsPerFrame = (UInt32)channels;
    format->mBitsPerChannel = (UInt32)bits;
    format->mReserved = 0;
}

static void sysAudioInit(HostAudio* audio)
{
    (void)audio;
}

static void macAudioRelease(void)
{
}

static void sysPlayVolume(HostAudio* audio)
{
    // Without a queue the volume waits in the state for the next one.
    if (!audio->playDevice) return;
    AudioQueueSetParameter((AudioQueueRef)audio->playDevice, kAudioQueueParam_Volume,
                           (Float32)audio->volume / 65536.0f);
}

// On the output queue's thread: one block from the ring, the last frame held
// when the program fell behind.
static void sysPlayCb(void* user, AudioQueueRef queue, AudioQueueBufferRef buffer)
{
    HostAudio* audio = (HostAudio*)user;
    haudioPlayNextIntern(audio, (unsigned char*)buffer->mAudioData);
    buffer->mAudioDataByteSize = (UInt32)audio->blockSize;
    AudioQueueEnqueueBuffer(queue, buffer, 0, nullptr);
}

static void macDispose(void** device)
{
    AudioQueueRef queue = (AudioQueueRef)*device;
    if (!queue) return;
    AudioQueueStop(queue, 1);
    AudioQueueDispose(queue, 1);
    *device = nullptr;
}

static int sysPlayStart(HostAudio* audio, int rate, int channels, int blockBytes, int bits, int bufferCount)
{
    AudioStreamBasicDescription format;
    macFormat(&format, rate, channels, bits);
    AudioQueueRef queue = nullptr;
    // A queue that could not be made or started is a failed start, not a
    // playback that silently never runs.
    if (AudioQueueNewOutput(&format, sysPlayCb, audio, nullptr, kCFRunLoopCommonModes, 0, &queue) || !queue)
        return -1;
    audio->playDevice = queue;
    sysPlayVolume(audio);
    int silence = haudioPlayDefaultFill(audio);
    for (int i = 0; i < bufferCount; i++) {
        AudioQueueBufferRef buffer = nullptr;
        if (AudioQueueAllocateBuffer(queue, (UInt32)blockBytes, &buffer) || !buffer) break;
        memset(buffer->mAudioData, silence, (size_t)blockBytes);
        buffer->mAudioDataByteSize = (UInt32)blockBytes;
        AudioQueueEnqueueBuffer(queue, buffer, 0, nullptr);
    }
    if (AudioQueueStart(queue, nullptr)) {
        macDispose(&audio->playDevice);
        return -1;
    }
    return 0;
}

static void sysPlayStop(HostAudio* audio)
{
    macDispose(&audio->playDevice);
}

// Whether capture is being stopped: the recording thread then stops waiting
// at a full pipe, so the stop never waits for the event loop to read it. Our
// own flag, set before the queue is stopped: the queue's running state may
// change only once this callback has returned.
static int macRecClosing(HostAudio* audio)
{
    return __atomic_load_n(&audio->recordClosing, __ATOMIC_ACQUIRE);
}

// On the input queue's thread: the recorded bytes into the pipe, then the
// buffer back to the queue. The pipe is written without loss while the
// queue runs; a stop does not wait for the event loop to make room.
static void sysRecCb(void* user, AudioQueueRef queue, AudioQueueBufferRef buffer, const AudioTimeStamp* start,
                     UInt32 packets, const AudioStreamPacketDescription* descriptions)
{
    (void)start;
    (void)packets;
    (void)descriptions;
    HostAudio* audio = (HostAudio*)user;
    int fd = audio->recordPipe[1];
    const unsigned char* data = (const unsigned char*)buffer->mAudioData;
    size_t left = buffer->mAudioDataByteSize;
    while (left > 0) {
        ssize_t n = write(fd, data, left);
        if (n > 0) {
            data += n;
            left -= (size_t)n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            if (macRecClosing(audio)) return;
            struct pollfd room = {fd, POLLOUT, 0};
            poll(&room, 1, MAC_PIPE_WAIT_MS);
            continue;
        }
        break;
    }
    buffer->mAudioDataByteSize = 0;
    AudioQueueEnqueueBuffer(queue, buffer, 0, nullptr);
}

static void macClosePipe(HostAudio* audio)
{
    for (int i = 0; i < 2; i++) {
        if (audio->recordPipe[i] >= 0) close(audio->recordPipe[i]);
        audio->recordPipe[i] = -1;
    }
}

// The pipe exists before the queue starts, so the queue's thread never sees
// its descriptors change.
static int macOpenPipe(HostAudio* audio)
{
    int fds[2];
    if (pipe(fds) != 0) return -1;
    audio->recordPipe[0] = fds[0];
    audio->recordPipe[1] = fds[1];
    for (int i = 0; i < 2; i++) {
        int flags = fcntl(fds[i], F_GETFL);
        if (flags < 0 || fcntl(fds[i], F_SETFL, flags | O_NONBLOCK) < 0 || fcntl(fds[i], F_SETFD, FD_CLOEXEC) < 0) {
            macClosePipe(audio);
            return -1;
        }
    }
    return 0;
}

static int sysRecStart(HostAudio* audio, int rate, int channels, int blockBytes, int bits, int bufferCount)
{
    (void)blockBytes;
    if (macOpenPipe(audio)) return -1;
    __atomic_store_n(&audio->recordClosing, 0, __ATOMIC_RELEASE);
    AudioStreamBasicDescription format;
    macFormat(&format, rate, channels, bits);
    AudioQueueRef queue = nullptr;
    if (AudioQueueNewInput(&format, sysRecCb, audio, nullptr, kCFRunLoopCommonModes, 0, &queue) || !queue) {
        macClosePipe(audio);
        return -1;
    }
    audio->recordDevice = queue;
    for (int i = 0; i < bufferCount; i++) {
        AudioQueueBufferRef buffer = nullptr;
        if (AudioQueueAllocateBuffer(queue, (UInt32)audio->recordBlockSize, &buffer) || !buffer) break;
        AudioQueueEnqueueBuffer(queue, buffer, 0, nullptr);
    }
    if (AudioQueueStart(queue, nullptr)) {
        macDispose(&audio->recordDevice);
        macClosePipe(audio);
        return -1;
    }
    return 0;
}

static void sysRecStop(HostAudio* audio)
{
    __atomic_store_n(&audio->recordClosing, 1, __ATOMIC_RELEASE);
    macDispose(&audio->recordDevice);
}

// The pipe's reader on the VM thread. A failed record callback keeps its
// block full, and no further block is delivered: the pipe is then no longer
// watched, or every turn of the loop would find it readable and return at
// once. The recording thread waits at the full pipe until capture stops.
static int macRecEvent(int fd, void* user, int kind)
{
    HostAudio* audio = (HostAudio*)user;
    uint32_t generation = audio->recordGeneration;
    int status = haudioRecEvent(fd, user, kind);
    // A callback that stopped or restarted capture left no full block here.
    if (status && audio->recording && audio->recordGeneration == generation) unixhookFd_update(audio->context, fd, 0);
    return status;
}

static int sysRecWatch(HostAudio* audio, int period)
{
    (void)period;
    if (audio->recordPipe[0] < 0) return -1;
    return unixhookFd_create(audio->context, audio->recordPipe[0], audio, macRecEvent, HOOK_READ) < 0 ? -1 : 0;
}

// After the queue is gone: the hook, then both ends of the pipe.
static void sysRecUnwatch(HostAudio* audio)
{
    if (audio->recordPipe[0] >= 0) unixhookFd_delete(audio->context, audio->recordPipe[0]);
    macClosePipe(audio);
}

const AudioBackend audioqueueBackend = {
    sysAudioInit, sysPlayStart, sysPlayStop, sysPlayVolume, sysRecStart, sysRecStop,
    haudioPlayTimer, sysRecWatch, sysRecUnwatch, macAudioRelease,
};
