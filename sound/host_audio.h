// Sound natives: playback and capture of interleaved PCM, block by block,
// with language callbacks that supply and receive the blocks. The
// device-independent layer (haudio*) owns the state, the blocks and the
// callbacks; a device backend (sys*) talks to the sound system.
#ifndef YRL_SOUND_HOST_AUDIO_H
#define YRL_SOUND_HOST_AUDIO_H

#include <cstdint>

#include "core/memory.h"
#include "host/host.h"

// Slots of the rooted callback tab.
enum { AUDIO_CB_PLAYDATA = 0, AUDIO_CB_PLAYCLOSE = 1, AUDIO_CB_RECORD = 2 };

struct HostAudio {
    VmContext* context;
    void* playDevice;           // backend handle, null while idle
    void* recordDevice;
    int playing;
    int playTimer;              // hook timer id, -1 when none
    int blockSize;              // bytes per play block
    unsigned char* staging;     // the block handed to the device
    int ringSize;               // buffer count times block size
    unsigned char* ring;        // filled by haudioPlayTimer, read by haudioPlayNextIntern
    int32_t writePosition;      // changed by the feeding side only (release/acquire)
    int32_t readPosition;       // changed by the device side only (release/acquire)
    int32_t volume;             // 16.16, 65536 = unity
    int playChannels;           // 1 or 2
    int playBits;               // 8 or 16
    // The last four bytes the program gave; the device thread reads them
    // while the VM thread writes, so both move them as one aligned word.
    alignas(4) unsigned char lastFrame[4];
    int recording;
    int recordChannels;
    int recordBits;
    int recordBlockSize;
    unsigned char* recordBlock;
    int recordFill;
    int recordTimer;            // hook timer id, -1 when none
    int recordPipe[2];          // read end, write end; -1 when closed
    int recordClosing;          // set (release) before an input queue is stopped
    HeapBlock* callbacks;       // rooted tab of 3 slots
    // A start or stop bumps its side's generation: a callback that stopped or
    // restarted the side it was called for leaves the old blocks untouched.
    uint32_t playGeneration;
    uint32_t recordGeneration;
    int playBufferFrames;       // frames the device buffer holds, as granted
    int recordBufferFrames;
    const struct AudioBackend* backend;
};

// Registers the sound table; its release hook stops the device at shutdown.
int audioInit(VmContext* context);
void audioRelease(void* audio);

// Device-independent layer. Starts give 1 when started, 0 when refused or failed.
int haudioPlayStart(HostAudio* audio, int rate, int channels, int blockBytes, int bits, int bufferCount);
void haudioPlayStop(HostAudio* audio);
int haudioRecStart(HostAudio* audio, int rate, int channels, int blockBytes, int bits, int bufferCount);
void haudioRecStop(HostAudio* audio);
void haudioPlayVolume(HostAudio* audio, int32_t volume, int32_t ignored);
// One block from the play-data callback into destination (block size bytes);
// 0, or the status of a failed run (destination then untouched).
int haudioPlayNextBuffer(HostAudio* audio, unsigned char* destination);
int haudioPlayDefaultFill(HostAudio* audio);
void haudioPlayFillBlank(HostAudio* audio, unsigned char* destination, int length);
// Applies the software volume to a block of play samples in place.
void haudioPlayScale(HostAudio* audio, unsigned char* block, int length);
// Milliseconds between feeding ticks: a quarter of one block's playing time,
// at least 1 (0 only for sizes that make no block).
int haudioFeedPeriod(int rate, int channels, int bits, int blockBytes);
// Ring writer (a feeding timer handler), ring reader, record-pipe reader.
int haudioPlayTimer(int id, void* audio);
void haudioPlayNextIntern(HostAudio* audio, unsigned char* destination);
int haudioRecEvent(int fd, void* audio, int kind);
// Counts bytes just stored at the record fill; a full block goes to the
// record callback. 0, or the status of a failed run (the block stays full).
int haudioRecAdvance(HostAudio* audio, int bytes);

// Device backend: the device operations of one sound system, reached
// through a table so that several backends link side by side; audioInit
// takes the platform's (audioPlatformBackend), tests may set another.
struct AudioBackend {
    void (*audioInit)(HostAudio* audio);
    // 0, or -1 with nothing left open.
    int (*playStart)(HostAudio* audio, int rate, int channels, int blockBytes, int bits, int bufferCount);
    void (*playStop)(HostAudio* audio);
    void (*playVolume)(HostAudio* audio);
    int (*recStart)(HostAudio* audio, int rate, int channels, int blockBytes, int bits, int bufferCount);
    // Stops the device: after it, no device thread touches the state.
    void (*recStop)(HostAudio* audio);
    // How the event loop drives the device: the play feeding timer's handler,
    // and the capture side's watch (a timer or a pipe hook) and its removal,
    // called after recStop.
    TimerHandler playFeeder;
    int (*recWatch)(HostAudio* audio, int period);
    void (*recUnwatch)(HostAudio* audio);
    // Frees what the sound system keeps for the whole process.
    void (*audioRelease)(void);
};

#ifndef __APPLE__
// ALSA, driven by hook timers on the VM thread (Linux builds only).
extern const AudioBackend alsaAudioBackend;
int sysPlayTimer(int id, void* audio);
int sysRecTimer(int id, void* audio);
void sysAudioRelease(void);
#endif
// Audio queues, whose threads read the ring and write the record pipe
// (the macOS layer).
extern const AudioBackend audioqueueBackend;

// The backend that audioInit gives every new sound state: ALSA unless the
// macOS layer replaced it.
const AudioBackend* audioPlatformBackend(void);
void audioSetPlatformBackend(const AudioBackend* backend);

#endif
