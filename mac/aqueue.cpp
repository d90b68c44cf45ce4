// Audio queues over one thread per started queue. The thread plays (or
// records) one queued buffer at a time at the format's rate, then hands it
// to the callback; the queue's lock is never held during a callback, so the
// callback may queue the buffer again at once.
#include "mac/aqueue.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <time.h>

// Stands in for a string reference. Only its address matters: queue creation compares the run-loop
// mode by pointer.
struct CFStringRecord {
    const char* text;
};
static const CFStringRecord commonModes = {"kCFRunLoopCommonModes"};
// Only this exact object passes the mode check in aqueueNew. A different reference holding the
// same text is refused.
const CFStringRef kCFRunLoopCommonModes = &commonModes;

// The buffer as the queue keeps it; the caller sees the first member only.
struct AqueueBufferRecord {
    // Must stay the first member. aqueueRecord casts the caller's buffer pointer straight back to
    // the whole record.
    AudioQueueBuffer buffer;
    AudioQueueRef owner;
    AqueueBufferRecord* nextAllocated;
    AqueueBufferRecord* nextQueued;
    int queued;
    // Set while the buffer is being played, captured or handed to a callback. AudioQueueFreeBuffer
    // refuses it during that time.
    int inFlight;   // taken by the queue's thread, not yet back from the callback
};

// The state behind an AudioQueueRef. Everything from running down to frames is read and written
// under lock. The format, the callbacks, userData and the device are set once at creation and read
// without the lock.
struct AudioQueueRecord {
    int input;
    AudioStreamBasicDescription format;
    AudioQueueOutputCallback outputCallback;
    AudioQueueInputCallback inputCallback;
    void* userData;
    AqueueDevice device;
    pthread_mutex_t lock;
    pthread_cond_t wake;          // a buffer queued, a stop, a volume change
    pthread_t thread;
    // Stays 1 after the thread stops on its own, such as after a drain. The next start or stop
    // still joins it.
    int threadLive;               // started and not yet joined
    // Cleared by an immediate stop, or by the thread itself when a drain empties the queue.
    int running;
    int draining;                 // stops by itself once the queue is empty
    Float32 volume;
    AqueueBufferRecord* allocated;
    AqueueBufferRecord* head;     // queued buffers, oldest first
    AqueueBufferRecord* tail;
    UInt64 frames;                // frames played or recorded so far
};

// A device that lags further than this behind its clock starts afresh rather
// than playing the backlog in a burst.
static const int64_t AQUEUE_MAX_LAG_NS = 200000000;

// Guards currentDevice. Each queue copies the device when it is created, so a later
// aqueueSetDevice leaves existing queues on their old device.
static pthread_mutex_t deviceLock = PTHREAD_MUTEX_INITIALIZER;
static AqueueDevice currentDevice = {nullptr, nullptr, nullptr, nullptr};

// A null device clears every hook, so new queues get no tap and capture silence.
void aqueueSetDevice(const AqueueDevice* device)
{
    pthread_mutex_lock(&deviceLock);
    if (device)
        currentDevice = *device;
    else
        memset(&currentDevice, 0, sizeof currentDevice);
    pthread_mutex_unlock(&deviceLock);
}

// Monotonic time in nanoseconds, the unit of every deadline in this file.
static int64_t aqueueNow(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (int64_t)now.tv_sec * 1000000000 + now.tv_nsec;
}

static struct timespec aqueueTimespec(int64_t ns)
{
    struct timespec t;
    t.tv_sec = (time_t)(ns / 1000000000);
    t.tv_nsec = (long)(ns % 1000000000);
    return t;
}

// The wake condition waits on the monotonic clock. macOS has no clock
// attribute for conditions; its waits are relative instead.
#ifdef __APPLE__
static int aqueueCondInit(pthread_cond_t* cond)
{
    return pthread_cond_init(cond, nullptr);
}

// Sleeps for the time remaining until the deadline. A wake-up before the deadline is harmless
// because aqueueRun re-reads the clock and waits again.
static void aqueueWaitUntil(pthread_cond_t* cond, pthread_mutex_t* lock, int64_t deadline)
{
    int64_t left = deadline - aqueueNow();
    if (left <= 0) return;
    struct timespec span = aqueueTimespec(left);
    pthread_cond_timedwait_relative_np(cond, lock, &span);
}
#else
static int aqueueCondInit(pthread_cond_t* cond)
{
    pthread_condattr_t attr;
    if (pthread_condattr_init(&attr) != 0) return -1;
    // With the monotonic clock, absolute deadlines built from aqueueNow can be passed straight to
    // pthread_cond_timedwait.
    int status = pthread_condattr_setclock(&attr, CLOCK_MONOTONIC) == 0 ? pthread_cond_init(cond, &attr) : -1;
    pthread_condattr_destroy(&attr);
    return status;
}

static void aqueueWaitUntil(pthread_cond_t* cond, pthread_mutex_t* lock, int64_t deadline)
{
    struct timespec until = aqueueTimespec(deadline);
    pthread_cond_timedwait(cond, lock, &until);
}
#endif

// Linear PCM, interleaved, little-endian integers of 8 or 16 bits, one frame
// a packet, at a rate the clock can follow.
static int aqueueFormatOk(const AudioStreamBasicDescription* f)
{
    if (!f || f->mFormatID != kAudioFormatLinearPCM) return 0;
    if (f->mFormatFlags & (kAudioFormatFlagIsFloat | kAudioFormatFlagIsBigEndian)) return 0;
    // Written as a negated range, so a NaN rate is refused too.
    if (!(f->mSampleRate >= 1.0 && f->mSampleRate <= 1e7)) return 0;
    if (f->mBitsPerChannel != 8 && f->mBitsPerChannel != 16) return 0;
    if (f->mChannelsPerFrame < 1 || f->mChannelsPerFrame > 8) return 0;
    // For example, 16-bit stereo gives 2 × 2 = 4. The frame size and the packet size must both be
    // 4.
    UInt32 frameBytes = f->mChannelsPerFrame * (f->mBitsPerChannel / 8);
    return f->mBytesPerFrame == frameBytes && f->mFramesPerPacket == 1 && f->mBytesPerPacket == frameBytes;
}

static OSStatus aqueueNew(const AudioStreamBasicDescription* format, int input, AudioQueueOutputCallback output,
                           AudioQueueInputCallback record, void* userData, CFRunLoopRef runLoop,
                           CFStringRef mode, AudioQueueRef* out)
{
    if (!out) return AQUEUE_ERR_PARAMETER;
    *out = nullptr;
    // The callback that matches the direction is required. The other one is ignored.
    if (!(input ? (void*)record : (void*)output)) return AQUEUE_ERR_PARAMETER;
    // Callbacks only ever run on the queue's own thread, so a run loop cannot be honoured.
    if (runLoop) return AQUEUE_ERR_RUN_LOOP;
    if (mode && mode != kCFRunLoopCommonModes) return AQUEUE_ERR_RUN_LOOP;
    if (!aqueueFormatOk(format)) return AQUEUE_ERR_FORMAT;
    // calloc starts the queue stopped, with no thread, empty lists and a frame count of zero.
    AudioQueueRecord* q = (AudioQueueRecord*)calloc(1, sizeof(AudioQueueRecord));
    if (!q) return AQUEUE_ERR_MEMORY;
    q->input = input;
    q->format = *format;
    q->outputCallback = output;
    q->inputCallback = record;
    q->userData = userData;
    q->volume = 1.0f;
    // The device is fixed for the queue's lifetime from this point on.
    pthread_mutex_lock(&deviceLock);
    q->device = currentDevice;
    pthread_mutex_unlock(&deviceLock);
    if (aqueueCondInit(&q->wake) != 0) {
        free(q);
        return AQUEUE_ERR_MEMORY;
    }
    // Each failure undoes what was set up before it, so nothing leaks.
    if (pthread_mutex_init(&q->lock, nullptr) != 0) {
        pthread_cond_destroy(&q->wake);
        free(q);
        return AQUEUE_ERR_MEMORY;
    }
    *out = q;
    return 0;
}

OSStatus AudioQueueNewOutput(const AudioStreamBasicDescription* inFormat, AudioQueueOutputCallback inCallbackProc,
                             void* inUserData, CFRunLoopRef inCallbackRunLoop, CFStringRef inCallbackRunLoopMode,
                             UInt32 inFlags, AudioQueueRef* outAQ)
{
    (void)inFlags;
    // Flags are ignored. The two constructors differ only in which callback slot they fill.
    return aqueueNew(inFormat, 0, inCallbackProc, nullptr, inUserData, inCallbackRunLoop, inCallbackRunLoopMode,
                      outAQ);
}

OSStatus AudioQueueNewInput(const AudioStreamBasicDescription* inFormat, AudioQueueInputCallback inCallbackProc,
                            void* inUserData, CFRunLoopRef inCallbackRunLoop, CFStringRef inCallbackRunLoopMode,
                            UInt32 inFlags, AudioQueueRef* outAQ)
{
    (void)inFlags;
    return aqueueNew(inFormat, 1, nullptr, inCallbackProc, inUserData, inCallbackRunLoop, inCallbackRunLoopMode,
                      outAQ);
}

OSStatus AudioQueueAllocateBuffer(AudioQueueRef inAQ, UInt32 inBufferByteSize, AudioQueueBufferRef* outBuffer)
{
    if (!outBuffer) return AQUEUE_ERR_PARAMETER;
    *outBuffer = nullptr;
    if (!inAQ || inBufferByteSize == 0) return AQUEUE_ERR_PARAMETER;
    // Prevents the header-plus-data size from overflowing size_t.
    if ((uint64_t)inBufferByteSize > (uint64_t)SIZE_MAX - sizeof(AqueueBufferRecord)) return AQUEUE_ERR_MEMORY;
    // One allocation holds the record with the audio bytes right behind it. calloc leaves
    // mAudioDataByteSize at zero.
    AqueueBufferRecord* rec = (AqueueBufferRecord*)calloc(1, sizeof(AqueueBufferRecord) + inBufferByteSize);
    if (!rec) return AQUEUE_ERR_MEMORY;
    rec->buffer.mAudioDataBytesCapacity = inBufferByteSize;
    rec->buffer.mAudioData = (unsigned char*)rec + sizeof(AqueueBufferRecord);
    rec->owner = inAQ;
    pthread_mutex_lock(&inAQ->lock);
    rec->nextAllocated = inAQ->allocated;
    // The allocated list is what AudioQueueDispose frees, including buffers still queued.
    inAQ->allocated = rec;
    pthread_mutex_unlock(&inAQ->lock);
    *outBuffer = &rec->buffer;
    return 0;
}

static AqueueBufferRecord* aqueueRecord(AudioQueueBufferRef buffer)
{
    return (AqueueBufferRecord*)buffer;
}

OSStatus AudioQueueFreeBuffer(AudioQueueRef inAQ, AudioQueueBufferRef inBuffer)
{
    if (!inAQ || !inBuffer) return AQUEUE_ERR_PARAMETER;
    AqueueBufferRecord* rec = aqueueRecord(inBuffer);
    pthread_mutex_lock(&inAQ->lock);
    // A buffer that is queued, or that the thread holds, cannot be freed. That includes the buffer
    // currently inside its own callback.
    if (rec->owner != inAQ || rec->queued || rec->inFlight) {
        pthread_mutex_unlock(&inAQ->lock);
        return AQUEUE_ERR_BUFFER;
    }
    for (AqueueBufferRecord** p = &inAQ->allocated; *p; p = &(*p)->nextAllocated) {
        if (*p == rec) {
            *p = rec->nextAllocated;
            break;
        }
    }
    pthread_mutex_unlock(&inAQ->lock);
    // Freed after the unlock. Once it is unlinked, no other path can reach it.
    free(rec);
    return 0;
}

OSStatus AudioQueueEnqueueBuffer(AudioQueueRef inAQ, AudioQueueBufferRef inBuffer, UInt32 inNumPacketDescs,
                                 const AudioStreamPacketDescription* inPacketDescs)
{
    (void)inNumPacketDescs;
    (void)inPacketDescs;
    if (!inAQ || !inBuffer) return AQUEUE_ERR_PARAMETER;
    AqueueBufferRecord* rec = aqueueRecord(inBuffer);
    pthread_mutex_lock(&inAQ->lock);
    OSStatus status = 0;
    // Only membership in the queue is checked, not inFlight. A callback can therefore re-enqueue
    // the buffer it was just handed.
    if (rec->owner != inAQ || rec->queued)
        status = AQUEUE_ERR_BUFFER;
    else if (!inAQ->input && (inBuffer->mAudioDataByteSize == 0 ||
                              inBuffer->mAudioDataByteSize > inBuffer->mAudioDataBytesCapacity))
        status = AQUEUE_ERR_BUFFER;
    if (status == 0) {
        rec->queued = 1;
        rec->nextQueued = nullptr;
        if (inAQ->tail)
            inAQ->tail->nextQueued = rec;
        else
            inAQ->head = rec;
        inAQ->tail = rec;
        // Wakes the thread, whether it is idle at its untimed wait or inside a timed wait.
        pthread_cond_broadcast(&inAQ->wake);
    }
    pthread_mutex_unlock(&inAQ->lock);
    return status;
}

// Queue and unqueue under the lock.
static AqueueBufferRecord* aqueuePop(AudioQueueRef q)
{
    // Takes the oldest buffer, in FIFO order.
    AqueueBufferRecord* rec = q->head;
    if (!rec) return nullptr;
    q->head = rec->nextQueued;
    if (!q->head) q->tail = nullptr;
    rec->nextQueued = nullptr;
    rec->queued = 0;
    return rec;
}

// Puts an unplayed buffer back at the head, so after a restart it plays before the rest.
static void aqueuePushFront(AudioQueueRef q, AqueueBufferRecord* rec)
{
    rec->queued = 1;
    rec->nextQueued = q->head;
    q->head = rec;
    if (!q->tail) q->tail = rec;
}

// What a recording buffer receives: the source's bytes, or the silence of
// the format (unsigned samples are silent at their middle value).
static UInt32 aqueueCapture(AudioQueueRef q, AudioQueueBufferRef buffer)
{
    UInt32 frameBytes = q->format.mBytesPerFrame;
    // Rounds down to whole frames. For example, 1023 bytes with 4-byte frames becomes 1020.
    UInt32 capacity = buffer->mAudioDataBytesCapacity / frameBytes * frameBytes;
    UInt32 bytes;
    if (q->device.source) {
        bytes = q->device.source(q->device.sourceUser, q, buffer->mAudioData, capacity);
        // A source that claims more than it was given is clipped, then rounded down to whole
        // frames.
        if (bytes > capacity) bytes = capacity;
        bytes = bytes / frameBytes * frameBytes;
    } else {
        int silence = (q->format.mFormatFlags & kAudioFormatFlagIsSignedInteger) ? 0 : 128;
        if (q->format.mBitsPerChannel != 8) silence = 0;
        memset(buffer->mAudioData, silence, capacity);
        bytes = capacity;
    }
    return bytes;
}

static void* aqueueRun(void* arg)
{
    // Holds the lock except during capture and callbacks.
    AudioQueueRef q = (AudioQueueRef)arg;
    UInt32 frameBytes = q->format.mBytesPerFrame;
    double rate = q->format.mSampleRate;
    int64_t clock = 0;
    int clockValid = 0;
    pthread_mutex_lock(&q->lock);
    while (q->running) {
        AqueueBufferRecord* rec = aqueuePop(q);
        // Marked before the lock is ever released, so a concurrent free cannot take the buffer.
        if (rec) rec->inFlight = 1;
        if (!rec) {
            if (q->draining) {
                // A drain ends once the queue is empty. threadLive stays set so the thread can be
                // joined later.
                q->running = 0;
                break;
            }
            // Waits with no timeout until a buffer arrives or a stop is requested.
            pthread_cond_wait(&q->wake, &q->lock);
            // The device idled: time starts again with the next buffer.
            clockValid = 0;
            continue;
        }
        UInt32 bytes = rec->buffer.mAudioDataByteSize;
        if (q->input) {
            // Capture runs without the lock so a blocking source does not stall enqueue or stop.
            pthread_mutex_unlock(&q->lock);
            bytes = aqueueCapture(q, &rec->buffer);
            pthread_mutex_lock(&q->lock);
        }
        int64_t now = aqueueNow();
        // Each buffer's deadline follows on from the last one, so back-to-back buffers keep pace
        // without drift. The clock restarts after idling or after a lag beyond 200 ms.
        if (!clockValid || now - clock > AQUEUE_MAX_LAG_NS) clock = now;
        clockValid = 1;
        UInt64 frames = bytes / frameBytes;
        // For example, 4410 frames at 44100 Hz gives a deadline 100 ms after the clock.
        int64_t deadline = clock + (int64_t)((double)frames * 1e9 / rate);
        while (q->running && now < deadline) {
            aqueueWaitUntil(&q->wake, &q->lock, deadline);
            now = aqueueNow();
        }
        // On an immediate stop, the buffer goes back unplayed and no callback is made.
        if (!q->running) {
            rec->inFlight = 0;
            aqueuePushFront(q, rec);
            break;
        }
        clock = deadline;
        AudioTimeStamp stamp;
        memset(&stamp, 0, sizeof stamp);
        // The stamp gives the count of frames before this buffer, and the deadline in monotonic
        // nanoseconds.
        stamp.mSampleTime = (Float64)q->frames;
        stamp.mHostTime = (UInt64)deadline;
        stamp.mFlags = 3;
        q->frames += frames;
        // The volume is copied under the lock because the tap runs after the unlock.
        Float32 volume = q->volume;
        pthread_mutex_unlock(&q->lock);
        // Callbacks run without the lock, so they may enqueue, set the volume or stop the queue
        // without deadlocking.
        if (q->input) {
            rec->buffer.mAudioDataByteSize = bytes;
            q->inputCallback(q->userData, q, &rec->buffer, &stamp, 0, nullptr);
        } else {
            // The tap receives the buffer's bytes along with the volume that applies to them.
            if (q->device.tap) q->device.tap(q->device.tapUser, q, rec->buffer.mAudioData, bytes, volume);
            q->outputCallback(q->userData, q, &rec->buffer);
        }
        // The buffer stays marked in flight until its callback returns.
        pthread_mutex_lock(&q->lock);
        rec->inFlight = 0;
    }
    pthread_mutex_unlock(&q->lock);
    return nullptr;
}

// Waits for the queue's thread to end (it has been told to). From the
// thread itself nothing can be waited for.
static void aqueueJoin(AudioQueueRef q)
{
    pthread_mutex_lock(&q->lock);
    // A thread that joined itself would deadlock. Callers in a callback skip the wait instead.
    if (!q->threadLive || pthread_equal(q->thread, pthread_self())) {
        pthread_mutex_unlock(&q->lock);
        return;
    }
    pthread_t thread = q->thread;
    // Cleared before the join, so only one caller ever joins a given thread.
    q->threadLive = 0;
    pthread_mutex_unlock(&q->lock);
    // Joined outside the lock, because the thread needs the lock to leave its loop.
    pthread_join(thread, nullptr);
}

static int aqueueOnOwnThread(AudioQueueRef q)
{
    pthread_mutex_lock(&q->lock);
    int own = q->threadLive && pthread_equal(q->thread, pthread_self());
    pthread_mutex_unlock(&q->lock);
    return own;
}

OSStatus AudioQueueStart(AudioQueueRef inAQ, const AudioTimeStamp* inStartTime)
{
    // Only an immediate start is supported. A start time is refused.
    if (!inAQ || inStartTime) return AQUEUE_ERR_PARAMETER;
    pthread_mutex_lock(&inAQ->lock);
    // Restarting a running queue only cancels a pending drain. The thread is kept.
    if (inAQ->running) {
        inAQ->draining = 0;
        pthread_mutex_unlock(&inAQ->lock);
        return 0;
    }
    pthread_mutex_unlock(&inAQ->lock);
    // A thread that stopped by itself or from its callback is still to be
    // joined; its own callback cannot wait for it.
    if (aqueueOnOwnThread(inAQ)) return AQUEUE_ERR_CALLBACK;
    aqueueJoin(inAQ);
    pthread_mutex_lock(&inAQ->lock);
    inAQ->running = 1;
    inAQ->draining = 0;
    OSStatus status = 0;
    // The new thread blocks on the lock until this call releases it, so it sees running set to 1.
    if (pthread_create(&inAQ->thread, nullptr, aqueueRun, inAQ) != 0) {
        inAQ->running = 0;
        status = AQUEUE_ERR_THREAD;
    } else {
        inAQ->threadLive = 1;
    }
    pthread_mutex_unlock(&inAQ->lock);
    return status;
}

OSStatus AudioQueueStop(AudioQueueRef inAQ, Boolean inImmediate)
{
    if (!inAQ) return AQUEUE_ERR_PARAMETER;
    pthread_mutex_lock(&inAQ->lock);
    // A gentle stop returns at once. The thread plays what is still queued and then stops itself.
    if (!inImmediate && inAQ->running) {
        inAQ->draining = 1;
        pthread_cond_broadcast(&inAQ->wake);
        pthread_mutex_unlock(&inAQ->lock);
        return 0;
    }
    inAQ->running = 0;
    inAQ->draining = 0;
    pthread_cond_broadcast(&inAQ->wake);
    pthread_mutex_unlock(&inAQ->lock);
    // Waits out any callback in progress, except when the caller is that callback.
    aqueueJoin(inAQ);
    return 0;
}

OSStatus AudioQueueDispose(AudioQueueRef inAQ, Boolean inImmediate)
{
    (void)inImmediate;
    if (!inAQ) return AQUEUE_ERR_PARAMETER;
    // Refused from a callback. The thread would otherwise free its own queue.
    if (aqueueOnOwnThread(inAQ)) return AQUEUE_ERR_CALLBACK;
    // Always stops immediately, whatever inImmediate says. After the join, no thread touches the
    // buffers.
    AudioQueueStop(inAQ, 1);
    AqueueBufferRecord* rec = inAQ->allocated;
    while (rec) {
        AqueueBufferRecord* next = rec->nextAllocated;
        free(rec);
        rec = next;
    }
    pthread_mutex_destroy(&inAQ->lock);
    pthread_cond_destroy(&inAQ->wake);
    free(inAQ);
    return 0;
}

OSStatus AudioQueueSetParameter(AudioQueueRef inAQ, AudioQueueParameterID inParamID,
                                AudioQueueParameterValue inValue)
{
    if (!inAQ) return AQUEUE_ERR_PARAMETER;
    if (inParamID != kAudioQueueParam_Volume) return AQUEUE_ERR_PROPERTY;
    if (std::isnan(inValue)) return AQUEUE_ERR_PARAMETER;
    // Clamps the volume to 0..1, so for example 1.5 is stored as 1.0.
    if (inValue < 0.0f) inValue = 0.0f;
    if (inValue > 1.0f) inValue = 1.0f;
    pthread_mutex_lock(&inAQ->lock);
    inAQ->volume = inValue;
    pthread_mutex_unlock(&inAQ->lock);
    return 0;
}

OSStatus AudioQueueGetParameter(AudioQueueRef inAQ, AudioQueueParameterID inParamID,
                                AudioQueueParameterValue* outValue)
{
    if (!inAQ || !outValue) return AQUEUE_ERR_PARAMETER;
    if (inParamID != kAudioQueueParam_Volume) return AQUEUE_ERR_PROPERTY;
    pthread_mutex_lock(&inAQ->lock);
    *outValue = inAQ->volume;
    pthread_mutex_unlock(&inAQ->lock);
    return 0;
}

OSStatus AudioQueueGetProperty(AudioQueueRef inAQ, AudioQueuePropertyID inID, void* outData, UInt32* ioDataSize)
{
    if (!inAQ || !outData || !ioDataSize) return AQUEUE_ERR_PARAMETER;
    if (inID == kAudioQueueProperty_IsRunning) {
        if (*ioDataSize < sizeof(UInt32)) return AQUEUE_ERR_PARAMETER;
        pthread_mutex_lock(&inAQ->lock);
        // A draining queue still reports 1 until its thread empties the queue.
        UInt32 running = inAQ->running ? 1 : 0;
        pthread_mutex_unlock(&inAQ->lock);
        memcpy(outData, &running, sizeof running);
        *ioDataSize = sizeof running;
        return 0;
    }
    if (inID == kAudioQueueProperty_StreamDescription) {
        if (*ioDataSize < sizeof(AudioStreamBasicDescription)) return AQUEUE_ERR_PARAMETER;
        // The format never changes after creation, so it is read without the lock.
        memcpy(outData, &inAQ->format, sizeof inAQ->format);
        *ioDataSize = sizeof inAQ->format;
        return 0;
    }
    return AQUEUE_ERR_PROPERTY;
}
