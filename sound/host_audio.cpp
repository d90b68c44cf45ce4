// Sound natives and the device-independent half of playback and capture.
// Nothing of it is an external root: sound alone never keeps the program in
// the event loop.
#include "sound/host_audio.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "host/host.h"

static int haudioFrameBytes(int channels, int bits) { return channels * (bits / 8); }

static Value haudioCallback(HostAudio* audio, int slot)
{
    return audio->callbacks ? audio->callbacks->slots[slot] : NIL;
}

int haudioPlayDefaultFill(HostAudio* audio)
{
    return audio->playBits == 8 ? 127 : 0;
}

int haudioFeedPeriod(int rate, int channels, int bits, int blockBytes)
{
    int frameBytes = haudioFrameBytes(channels, bits);
    if (rate <= 0 || frameBytes <= 0 || blockBytes <= 0) return 0;
    int64_t frames = blockBytes / frameBytes;
    int64_t period = frames * 1000 / ((int64_t)rate * 4);
    // A block shorter than 4 ms is fed as often as the timers allow: a
    // period of 0 would make no timer, and the device would never be fed.
    if (period < 1) period = 1;
    // Deadlines are compared by 32-bit differences.
    if (period > 0x3FFFFFFF) period = 0x3FFFFFFF;
    return (int)period;
}

// The last frame as one word: the ring reader holds it on the device thread
// while the VM thread replaces it.
typedef uint32_t __attribute__((may_alias)) FrameWord;

// The last four bytes of everything the program has given, oldest first:
// a block shorter than four bytes shifts in behind the earlier ones.
static void haudioKeepLastFrame(HostAudio* audio, const unsigned char* block, int length)
{
    if (length <= 0) return;
    unsigned char frame[4];
    if (length >= 4) {
        memcpy(frame, block + length - 4, 4);
    } else {
        // Only this thread writes the frame, so the plain read is no race.
        memcpy(frame, audio->lastFrame + length, (size_t)(4 - length));
        memcpy(frame + 4 - length, block, (size_t)length);
    }
    FrameWord word;
    memcpy(&word, frame, 4);
    __atomic_store_n((FrameWord*)audio->lastFrame, word, __ATOMIC_RELAXED);
}

int haudioPlayNextBuffer(HostAudio* audio, unsigned char* destination)
{
    int size = audio->blockSize;
    int silence = haudioPlayDefaultFill(audio);
    VmThread* thread = audio->context->mainThread;
    Value callback = haudioCallback(audio, AUDIO_CB_PLAYDATA);
    if (callback == NIL || !thread) {
        memset(destination, silence, (size_t)size);
    } else {
        uint32_t generation = audio->playGeneration;
        stackPush(thread, valInt(0));
        Value result;
        int status = hostRunCallback(thread, callback, 1, &result);
        if (status) return status;
        // The callback stopped playback: this block is gone.
        if (generation != audio->playGeneration) return 0;
        // Nothing allocates until the bytes are copied: the result holds.
        if (!valIsRef(result) || blockType(valToBlock(result)) != BLOCK_BYTES) {
            memset(destination, silence, (size_t)size);
        } else {
            int32_t length = valStrLength(result);
            if (length < size) {
                memset(destination + length, silence, (size_t)(size - length));
                memcpy(destination, valStrStart(result), (size_t)length);
            } else {
                memcpy(destination, valStrStart(result), (size_t)size);
            }
        }
    }
    haudioKeepLastFrame(audio, destination, size);
    return 0;
}

void haudioPlayFillBlank(HostAudio* audio, unsigned char* destination, int length)
{
    int n;
    if (audio->playBits == 8)
        n = audio->playChannels == 1 ? 1 : 2;
    else
        n = audio->playChannels == 1 ? 2 : 4;
    FrameWord word = __atomic_load_n((FrameWord*)audio->lastFrame, __ATOMIC_RELAXED);
    unsigned char last[4];
    memcpy(last, &word, 4);
    const unsigned char* frame = last + 4 - n;
    for (int i = 0; i < length; i++) destination[i] = frame[i % n];
}

// A scaled sample, truncated toward zero and held within [low, high]: a
// volume above unity (or a negative one at the most negative sample) clips
// rather than wrapping round to the other sign. The product stays far inside
// 64 bits (|sample| <= 32768, |factor| <= 2^15), so the cast is defined.
static int32_t haudioSaturate(float x, int32_t low, int32_t high)
{
    int64_t v = (int64_t)x;
    return v < low ? low : v > high ? high : (int32_t)v;
}

void haudioPlayScale(HostAudio* audio, unsigned char* block, int length)
{
    if (audio->volume == 65536 || length <= 0) return;
    float factor = (float)audio->volume / 65536.0f;
    if (audio->playBits == 8) {
        for (int i = 0; i < length; i++)
            block[i] = (unsigned char)(haudioSaturate((float)((int)block[i] - 128) * factor, -128, 127) + 128);
        return;
    }
    for (int i = 0; i + 1 < length; i += 2) {
        int16_t s = (int16_t)(uint16_t)(block[i] | block[i + 1] << 8);
        uint32_t v = (uint32_t)haudioSaturate((float)s * factor, -32768, 32767);
        block[i] = (unsigned char)v;
        block[i + 1] = (unsigned char)(v >> 8);
    }
}

// Bits other than 8 play as 16, channels other than 1 as stereo.
static void haudioNormalise(int* channels, int* bits)
{
    if (*bits != 8) *bits = 16;
    if (*channels != 1) *channels = 2;
}

// Sizes from the program (in the normalised format): a block holds whole
// frames, at least one (a cut frame would lose or add a byte at the device
// in every block), the rate and the buffer count are positive, and the
// whole buffer fits an int.
static bool haudioSizesFit(int rate, int channels, int bits, int blockBytes, int bufferCount)
{
    if (rate <= 0 || bufferCount <= 0) return false;
    int frameBytes = haudioFrameBytes(channels, bits);
    if (blockBytes < frameBytes || blockBytes % frameBytes != 0) return false;
    return (int64_t)blockBytes * bufferCount <= INT32_MAX;
}

static void haudioPlayFree(HostAudio* audio)
{
    free(audio->staging);
    free(audio->ring);
    audio->staging = nullptr;
    audio->ring = nullptr;
    audio->ringSize = 0;
}

int haudioPlayStart(HostAudio* audio, int rate, int channels, int blockBytes, int bits, int bufferCount)
{
    if (audio->playing) return 0;
    haudioNormalise(&channels, &bits);
    if (!haudioSizesFit(rate, channels, bits, blockBytes, bufferCount)) return 0;
    audio->blockSize = blockBytes;
    audio->playChannels = channels;
    audio->playBits = bits;
    audio->ringSize = blockBytes * bufferCount;
    audio->staging = (unsigned char*)malloc((size_t)blockBytes);
    audio->ring = (unsigned char*)malloc((size_t)audio->ringSize);
    audio->writePosition = 0;
    audio->readPosition = 0;
    int silence = haudioPlayDefaultFill(audio);
    if (audio->staging) memset(audio->staging, silence, (size_t)blockBytes);
    memset(audio->lastFrame, silence, sizeof audio->lastFrame);
    if (!audio->staging || !audio->ring ||
        audio->backend->playStart(audio, rate, channels, blockBytes, bits, bufferCount)) {
        haudioPlayFree(audio);
        return 0;
    }
    int period = haudioFeedPeriod(rate, channels, bits, blockBytes);
    audio->playTimer = unixhookTimer_create(audio->context, period, audio, audio->backend->playFeeder);
    if (audio->playTimer < 0) {
        // No timer left: nothing would ever feed the device.
        audio->backend->playStop(audio);
        haudioPlayFree(audio);
        return 0;
    }
    audio->playGeneration++;
    audio->playing = 1;
    return 1;
}

void haudioPlayStop(HostAudio* audio)
{
    if (!audio->playing) return;
    audio->backend->playStop(audio);
    if (audio->playTimer >= 0) unixhookTimer_delete(audio->context, audio->playTimer);
    audio->playTimer = -1;
    haudioPlayFree(audio);
    audio->playGeneration++;
    audio->playing = 0;
}

int haudioRecStart(HostAudio* audio, int rate, int channels, int blockBytes, int bits, int bufferCount)
{
    if (audio->recording) return 0;
    haudioNormalise(&channels, &bits);
    if (!haudioSizesFit(rate, channels, bits, blockBytes, bufferCount)) return 0;
    audio->recordChannels = channels;
    audio->recordBits = bits;
    audio->recordBlockSize = blockBytes;
    // Zeroed: bytes after the last whole frame are never recorded into.
    audio->recordBlock = (unsigned char*)calloc(1, (size_t)blockBytes);
    audio->recordFill = 0;
    if (!audio->recordBlock || audio->backend->recStart(audio, rate, channels, blockBytes, bits, bufferCount)) {
        free(audio->recordBlock);
        audio->recordBlock = nullptr;
        return 0;
    }
    if (audio->backend->recWatch(audio, haudioFeedPeriod(rate, channels, bits, blockBytes))) {
        audio->backend->recStop(audio);
        audio->backend->recUnwatch(audio);
        free(audio->recordBlock);
        audio->recordBlock = nullptr;
        return 0;
    }
    audio->recordGeneration++;
    audio->recording = 1;
    return 1;
}

void haudioRecStop(HostAudio* audio)
{
    if (!audio->recording) return;
    audio->backend->recStop(audio);
    audio->backend->recUnwatch(audio);
    free(audio->recordBlock);
    audio->recordBlock = nullptr;
    audio->recordFill = 0;
    audio->recordGeneration++;
    audio->recording = 0;
}

void haudioPlayVolume(HostAudio* audio, int32_t volume, int32_t ignored)
{
    (void)ignored;
    audio->volume = volume;
    audio->backend->playVolume(audio);
}

int haudioPlayTimer(int id, void* user)
{
    (void)id;
    HostAudio* audio = (HostAudio*)user;
    if (!audio->playing || audio->ringSize <= 0) return 0;
    int32_t read = __atomic_load_n(&audio->readPosition, __ATOMIC_ACQUIRE);
    uint32_t generation = audio->playGeneration;
    for (;;) {
        int32_t w = audio->writePosition;
        int64_t end = w < read ? read : (int64_t)read + audio->ringSize;
        if ((int64_t)w + audio->blockSize >= end) return 0;
        int status = haudioPlayNextBuffer(audio, audio->ring + w);
        if (generation != audio->playGeneration) return 0;
        w += audio->blockSize;
        if (w >= audio->ringSize) w = 0;
        __atomic_store_n(&audio->writePosition, w, __ATOMIC_RELEASE);
        if (status) return status;
        if (audio->context->exitState) return 0;
    }
}

void haudioPlayNextIntern(HostAudio* audio, unsigned char* destination)
{
    int size = audio->blockSize;
    int32_t w = __atomic_load_n(&audio->writePosition, __ATOMIC_ACQUIRE);
    int32_t r = audio->readPosition;
    int done = 0;
    for (int part = 0; part < 2 && done < size && audio->ringSize > 0; part++) {
        int32_t limit = w < r ? audio->ringSize : w;
        int n = limit - r;
        if (n > size - done) n = size - done;
        if (n <= 0) break;
        memcpy(destination + done, audio->ring + r, (size_t)n);
        done += n;
        r += n;
        if (r >= audio->ringSize) r = 0;
    }
    __atomic_store_n(&audio->readPosition, r, __ATOMIC_RELEASE);
    // The program fell behind: hold the last frame rather than play noise.
    if (done < size) haudioPlayFillBlank(audio, destination + done, size - done);
}

// A block is full at its last whole frame: bytes after it are never recorded.
static int haudioRecWhole(HostAudio* audio)
{
    int frameBytes = haudioFrameBytes(audio->recordChannels, audio->recordBits);
    return frameBytes > 0 ? audio->recordBlockSize / frameBytes * frameBytes : audio->recordBlockSize;
}

int haudioRecAdvance(HostAudio* audio, int bytes)
{
    audio->recordFill += bytes;
    if (audio->recordFill < haudioRecWhole(audio)) return 0;
    Value callback = haudioCallback(audio, AUDIO_CB_RECORD);
    VmThread* thread = audio->context->mainThread;
    if (callback != NIL && thread) {
        uint32_t generation = audio->recordGeneration;
        stackPushbinary(thread, audio->recordBlock, audio->recordBlockSize);
        stackPush(thread, valInt(0));
        int status = hostRunCallback(thread, callback, 2, nullptr);
        if (status) return status;
        if (generation != audio->recordGeneration) return 0;
    }
    audio->recordFill = 0;
    return 0;
}

int haudioRecEvent(int fd, void* user, int kind)
{
    (void)kind;
    HostAudio* audio = (HostAudio*)user;
    if (!audio->recording || !audio->recordBlock) return 0;
    int missing = haudioRecWhole(audio) - audio->recordFill;
    if (missing <= 0) return 0;
    ssize_t n = read(fd, audio->recordBlock + audio->recordFill, (size_t)missing);
    if (n <= 0) return 0;
    return haudioRecAdvance(audio, (int)n);
}

// ---------------------------------------------------------------------------
// Natives.

static HostAudio* haudioOf(void* userData) { return (HostAudio*)userData; }

// fun[I I I I I]I: channels, rate, bits, buffer count, block bytes
static int soundPlayStart(VmThread* thread, void* userData)
{
    int channels = valToInt(stackGet(thread, 4));
    int rate = valToInt(stackGet(thread, 3));
    int bits = valToInt(stackGet(thread, 2));
    int count = valToInt(stackGet(thread, 1));
    int block = valToInt(stackGet(thread, 0));
    int started = haudioPlayStart(haudioOf(userData), rate, channels, block, bits, count);
    return nativeReturn(thread, 5, started ? valInt(0) : NIL);
}

static int soundPlayStop(VmThread* thread, void* userData)
{
    haudioPlayStop(haudioOf(userData));
    return nativeReturn(thread, 0, valInt(0));
}

static int haudioSetCallback(VmThread* thread, void* userData)
{
    int slot = nativeMagic(thread);
    HostAudio* audio = haudioOf(userData);
    if (audio->callbacks) memorySet(thread->context, audio->callbacks, slot, stackGet(thread, 0));
    return nativeReturn(thread, 1, valInt(0));
}

static int soundRecStart(VmThread* thread, void* userData)
{
    int channels = valToInt(stackGet(thread, 4));
    int rate = valToInt(stackGet(thread, 3));
    int bits = valToInt(stackGet(thread, 2));
    int count = valToInt(stackGet(thread, 1));
    int block = valToInt(stackGet(thread, 0));
    int started = haudioRecStart(haudioOf(userData), rate, channels, block, bits, count);
    return nativeReturn(thread, 5, started ? valInt(0) : NIL);
}

static int soundRecStop(VmThread* thread, void* userData)
{
    haudioRecStop(haudioOf(userData));
    return nativeReturn(thread, 0, valInt(0));
}

// fun[I I]I: volume, ignored -> the volume argument
static int soundPlayVolume(VmThread* thread, void* userData)
{
    Value volume = stackGet(thread, 1);
    haudioPlayVolume(haudioOf(userData), valToInt(volume), valToInt(stackGet(thread, 0)));
    return nativeReturn(thread, 2, volume);
}

static const NativeRow soundRows[] = {
    NATIVE_ROW_FUN("soundPlayStart", soundPlayStart, 5, "fun[I I I I I]I"),
    NATIVE_ROW_FUN("soundPlayStop", soundPlayStop, 0, "fun[]I"),
    NATIVE_ROW_MAGIC("soundPlayCbData", haudioSetCallback, 1, "fun[fun[I]S]I", AUDIO_CB_PLAYDATA),
    NATIVE_ROW_MAGIC("soundPlayCbClose", haudioSetCallback, 1, "fun[fun[]I]I", AUDIO_CB_PLAYCLOSE),
    NATIVE_ROW_MAGIC("soundRecCbData", haudioSetCallback, 1, "fun[fun[S I]I]I", AUDIO_CB_RECORD),
    NATIVE_ROW_FUN("soundRecStart", soundRecStart, 5, "fun[I I I I I]I"),
    NATIVE_ROW_FUN("soundRecStop", soundRecStop, 0, "fun[]I"),
    NATIVE_ROW_FUN("soundPlayVolume", soundPlayVolume, 2, "fun[I I]I"),
};

static const NativeTable soundTable = NATIVE_TABLE("sound", soundRows);

void audioRelease(void* user)
{
    HostAudio* audio = (HostAudio*)user;
    if (!audio) return;
    haudioPlayStop(audio);
    // Capture too: its device and block would outlive the machine otherwise.
    haudioRecStop(audio);
    const AudioBackend* backend = audio->backend;
    free(audio);
    backend->audioRelease();
}

// ALSA unless the macOS layer gives its own (none on macOS until it does).
#ifdef __APPLE__
static const AudioBackend* audioPlatform = nullptr;
#else
static const AudioBackend* audioPlatform = &alsaAudioBackend;
#endif

void audioSetPlatformBackend(const AudioBackend* backend)
{
    audioPlatform = backend;
}

const AudioBackend* audioPlatformBackend(void)
{
    return audioPlatform;
}

int audioInit(VmContext* context)
{
    HostAudio* audio = (HostAudio*)calloc(1, sizeof(HostAudio));
    if (!audio) return YRL_ERR_MEMORY;
    audio->context = context;
    audio->volume = 65536;
    audio->playTimer = -1;
    audio->recordTimer = -1;
    audio->recordPipe[0] = audio->recordPipe[1] = -1;
    audio->backend = audioPlatformBackend();
    audio->backend->audioInit(audio);
    HeapBlock* callbacks = memoryMalloc(context, 3, BLOCK_TAB);
    if (!callbacks || memoryAddroot(context, callbacks)) {
        free(audio);
        return YRL_ERR_MEMORY;
    }
    audio->callbacks = callbacks;
    return memoryAddNative(context, &soundTable, audio, audioRelease);
}
