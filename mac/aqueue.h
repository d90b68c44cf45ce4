// Audio queues: the calls, types and constants of the macOS audio-queue
// interface that the sound backend uses, with an implementation of our own
// that runs anywhere. The Linux builds use it in the system's stead (the
// macOS build uses the system's own), so its declarations follow the
// system's calls: the same names, arguments and types. Each started queue has a thread of its own that calls
// the queue's callback with each buffer once it has been played (output) or
// recorded (input), at the real rate of the stream format; there is no sound
// card behind it: a simulated device, set with aqueueSetDevice, receives the
// played bytes and supplies the recorded ones.
//
// Only what the backend needs is offered: linear PCM of 8 or 16 bits, no run
// loop of the caller (callbacks run on the queue's own thread), the volume
// parameter, and the running and format properties.
#ifndef YRL_MAC_AQUEUE_H
#define YRL_MAC_AQUEUE_H

#include <cstdint>

typedef int32_t OSStatus;
typedef uint32_t UInt32;
typedef int64_t SInt64;
typedef uint64_t UInt64;
typedef float Float32;
typedef double Float64;
typedef unsigned char Boolean;

typedef UInt32 AudioFormatID;
typedef UInt32 AudioFormatFlags;
typedef UInt32 AudioQueueParameterID;
typedef Float32 AudioQueueParameterValue;
typedef UInt32 AudioQueuePropertyID;

#define YRL_FOURCC(a, b, c, d) (((UInt32)(a) << 24) | ((UInt32)(b) << 16) | ((UInt32)(c) << 8) | (UInt32)(d))

enum : UInt32 {
    kAudioFormatLinearPCM = YRL_FOURCC('l', 'p', 'c', 'm'),
};
enum : UInt32 {
    kAudioFormatFlagIsFloat = 1u << 0,
    kAudioFormatFlagIsBigEndian = 1u << 1,
    kAudioFormatFlagIsSignedInteger = 1u << 2,
};
enum : UInt32 {
    kAudioQueueParam_Volume = 1,   // gain from 0 to 1
};
enum : UInt32 {
    kAudioQueueProperty_IsRunning = YRL_FOURCC('a', 'q', 'r', 'n'),          // UInt32
    kAudioQueueProperty_StreamDescription = YRL_FOURCC('a', 'q', 'f', 't'),  // AudioStreamBasicDescription
};

// Failures of the calls (0 is success).
enum : OSStatus {
    AQUEUE_ERR_PARAMETER = -66701,   // a null or out-of-range argument
    AQUEUE_ERR_FORMAT = -66702,      // a stream format this layer cannot play
    AQUEUE_ERR_BUFFER = -66703,      // a buffer of another queue, already queued, or sized wrongly
    AQUEUE_ERR_MEMORY = -66704,
    AQUEUE_ERR_THREAD = -66705,      // no thread could be started
    AQUEUE_ERR_RUN_LOOP = -66706,    // only the queue's own thread calls back
    AQUEUE_ERR_CALLBACK = -66707,    // asked of a queue from its own callback
    AQUEUE_ERR_PROPERTY = -66708,    // a parameter or property this layer does not know
};

struct AudioStreamBasicDescription {
    Float64 mSampleRate;
    AudioFormatID mFormatID;
    AudioFormatFlags mFormatFlags;
    UInt32 mBytesPerPacket;
    UInt32 mFramesPerPacket;
    UInt32 mBytesPerFrame;
    UInt32 mChannelsPerFrame;
    UInt32 mBitsPerChannel;
    UInt32 mReserved;
};

struct AudioTimeStamp {
    Float64 mSampleTime;   // frames of the stream before this buffer
    UInt64 mHostTime;      // nanoseconds on the monotonic clock
    UInt32 mFlags;
};

struct AudioStreamPacketDescription {
    SInt64 mStartOffset;
    UInt32 mVariableFramesInPacket;
    UInt32 mDataByteSize;
};

// A buffer belongs to the queue that allocated it and dies with it.
struct AudioQueueBuffer {
    UInt32 mAudioDataBytesCapacity;   // set by the queue
    void* mAudioData;                 // set by the queue
    UInt32 mAudioDataByteSize;        // bytes to play, or bytes recorded
    void* mUserData;
};

struct AudioQueueRecord;
typedef AudioQueueRecord* AudioQueueRef;
typedef AudioQueueBuffer* AudioQueueBufferRef;

// Run loops: the queue calls back on its own thread, so the only run loop
// accepted is none; the mode is then not used.
struct CFRunLoopRecord;
typedef CFRunLoopRecord* CFRunLoopRef;
struct CFStringRecord;
typedef const CFStringRecord* CFStringRef;
extern const CFStringRef kCFRunLoopCommonModes;

// Output: the buffer has been played and is the callback's again.
typedef void (*AudioQueueOutputCallback)(void* inUserData, AudioQueueRef inAQ, AudioQueueBufferRef inBuffer);
// Input: the buffer holds mAudioDataByteSize recorded bytes.
typedef void (*AudioQueueInputCallback)(void* inUserData, AudioQueueRef inAQ, AudioQueueBufferRef inBuffer,
                                        const AudioTimeStamp* inStartTime, UInt32 inNumberPacketDescriptions,
                                        const AudioStreamPacketDescription* inPacketDescs);

OSStatus AudioQueueNewOutput(const AudioStreamBasicDescription* inFormat, AudioQueueOutputCallback inCallbackProc,
                             void* inUserData, CFRunLoopRef inCallbackRunLoop, CFStringRef inCallbackRunLoopMode,
                             UInt32 inFlags, AudioQueueRef* outAQ);
OSStatus AudioQueueNewInput(const AudioStreamBasicDescription* inFormat, AudioQueueInputCallback inCallbackProc,
                            void* inUserData, CFRunLoopRef inCallbackRunLoop, CFStringRef inCallbackRunLoopMode,
                            UInt32 inFlags, AudioQueueRef* outAQ);
OSStatus AudioQueueAllocateBuffer(AudioQueueRef inAQ, UInt32 inBufferByteSize, AudioQueueBufferRef* outBuffer);
OSStatus AudioQueueFreeBuffer(AudioQueueRef inAQ, AudioQueueBufferRef inBuffer);
OSStatus AudioQueueEnqueueBuffer(AudioQueueRef inAQ, AudioQueueBufferRef inBuffer, UInt32 inNumPacketDescs,
                                 const AudioStreamPacketDescription* inPacketDescs);
// Starts at once; a start time is not supported (null only).
OSStatus AudioQueueStart(AudioQueueRef inAQ, const AudioTimeStamp* inStartTime);
// Immediate: when it returns, no callback runs or will run (called from the
// queue's own callback it only marks the queue stopped). Otherwise the
// buffers already queued are played first and the queue stops by itself.
OSStatus AudioQueueStop(AudioQueueRef inAQ, Boolean inImmediate);
// Stops at once and frees the queue with its buffers.
OSStatus AudioQueueDispose(AudioQueueRef inAQ, Boolean inImmediate);
OSStatus AudioQueueSetParameter(AudioQueueRef inAQ, AudioQueueParameterID inParamID,
                                AudioQueueParameterValue inValue);
OSStatus AudioQueueGetParameter(AudioQueueRef inAQ, AudioQueueParameterID inParamID,
                                AudioQueueParameterValue* outValue);
OSStatus AudioQueueGetProperty(AudioQueueRef inAQ, AudioQueuePropertyID inID, void* outData, UInt32* ioDataSize);

// The simulated device. The tap sees every played buffer with the volume in
// force; the source fills a recording buffer of capacity bytes and returns
// how many it filled (cut to whole frames; a device may deliver less than a
// buffer holds). Both run on the queue's thread. Queues take the device in
// force when they are created; null restores the silent device.
typedef void (*AqueueOutputTap)(void* user, AudioQueueRef queue, const void* data, UInt32 bytes, Float32 volume);
typedef UInt32 (*AqueueInputSource)(void* user, AudioQueueRef queue, void* data, UInt32 capacity);
struct AqueueDevice {
    AqueueOutputTap tap;
    void* tapUser;
    AqueueInputSource source;
    void* sourceUser;
};
void aqueueSetDevice(const AqueueDevice* device);

#endif
