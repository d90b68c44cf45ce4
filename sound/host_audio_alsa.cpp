// ALSA backend of the sound natives: "plughw:0,0" plays, "hw:0,0" records,
// each falling back on the devices after it in its list. Both are driven by
// hook timers of the event loop, so no thread is involved.
// Linux builds only: the macOS build leaves this file out.
#include <alsa/asoundlib.h>
#include <cerrno>

#include "host/host.h"
#include "host/host_dl.h"
#include "sound/host_audio.h"

// Tried in order until one opens and takes the format: the first card
// held by a sound server, or hw refusing a format that the card lacks,
// leaves the converting device and then the system's default.
static const char* const ALSA_PLAY_DEVICES[] = {"plughw:0,0", "default", nullptr};
static const char* const ALSA_RECORD_DEVICES[] = {"hw:0,0", "plughw:0,0", "default", nullptr};

// The ALSA library is opened when a program first starts a sound device: a
// program that never does neither maps it nor pays for loading it. Every
// function called is named once in this list.
#define ALSA_API(F) \
    F(snd_config_update_free_global) F(snd_pcm_avail) F(snd_pcm_close) F(snd_pcm_hw_params) \
    F(snd_pcm_hw_params_any) F(snd_pcm_hw_params_free) F(snd_pcm_hw_params_malloc) \
    F(snd_pcm_hw_params_set_access) F(snd_pcm_hw_params_set_buffer_size_near) \
    F(snd_pcm_hw_params_set_channels) F(snd_pcm_hw_params_set_format) F(snd_pcm_hw_params_set_periods) \
    F(snd_pcm_hw_params_set_rate_near) F(snd_pcm_open) F(snd_pcm_prepare) F(snd_pcm_readi) \
    F(snd_pcm_recover) F(snd_pcm_start) F(snd_pcm_writei) F(snd_strerror)

static struct AlsaApi {
    ALSA_API(HOST_DL_SLOT)
} alsa;

static const char* const alsaNames[] = {ALSA_API(HOST_DL_NAME) nullptr};
static HostDlLibrary alsaLibrary = {hostDlFilesAlsa, alsaNames, (void**)&alsa, 0};

// A failing write is retried after a prepare; a device that keeps failing
// (or is gone) gives up the tick instead of holding the event loop.
enum { ALSA_WRITE_ATTEMPTS = 4 };

static void sysAudioInit(HostAudio* audio)
{
    (void)audio;
}

void sysAudioRelease(void)
{
    if (alsaLibrary.state > 0) alsa.snd_config_update_free_global();
}

static void sysPlayVolume(HostAudio* audio)
{
    // Applied to the samples as they are fed.
    (void)audio;
}

// Opens, configures and prepares one stream (and starts it, for capture);
// the handle in *out and the frames of the buffer granted in *bufferFrames.
// 0, or -1 with the device closed.
static int alsaOpen(HostAudio* audio, const char* device, snd_pcm_stream_t stream, int mode,
                     const char* openMessage, int rate, int channels, int blockBytes, int bits,
                     int bufferCount, snd_pcm_t** out, int* bufferFrames)
{
    VmContext* context = audio->context;
    snd_pcm_t* handle = nullptr;
    snd_pcm_hw_params_t* params = nullptr;
    int err = alsa.snd_pcm_open(&handle, device, stream, mode);
    if (err < 0) {
        memoryPrintf(context, LOG_OPEN, openMessage, device, alsa.snd_strerror(err));
        return -1;
    }
    const char* failure = nullptr;
    unsigned int exactRate = (unsigned int)rate;
    int frameBytes = channels * (bits / 8);
    snd_pcm_uframes_t frames = (snd_pcm_uframes_t)((int64_t)bufferCount * blockBytes / frameBytes);
    if ((err = alsa.snd_pcm_hw_params_malloc(&params)) < 0) {
        params = nullptr;
        failure = "#ALSA : cannot allocate hardware parameter structure (%s)\n";
    } else if ((err = alsa.snd_pcm_hw_params_any(handle, params)) < 0) {
        failure = "#ALSA : cannot initialize hardware parameter structure (%s)\n";
    } else if ((err = alsa.snd_pcm_hw_params_set_access(handle, params, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0) {
        failure = "#ALSA : cannot set access type (%s)\n";
    } else if ((err = alsa.snd_pcm_hw_params_set_format(handle, params,
                                                   bits == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE)) < 0) {
        failure = "#ALSA : cannot set sample format (%s)\n";
    } else if ((err = alsa.snd_pcm_hw_params_set_rate_near(handle, params, &exactRate, nullptr)) < 0) {
        failure = "#ALSA : cannot set sample rate (%s)\n";
    } else {
        memoryPrintf(context, LOG_DIAG, "#ALSA : exact_rate=%d\n", (int)exactRate);
        if ((err = alsa.snd_pcm_hw_params_set_channels(handle, params, (unsigned int)channels)) < 0) {
            failure = "#ALSA : cannot set channel count (%s)\n";
        } else if ((err = alsa.snd_pcm_hw_params_set_periods(handle, params, (unsigned int)bufferCount, 0)) < 0) {
            failure = "#ALSA : cannot set periods (%s)\n";
        } else if ((err = alsa.snd_pcm_hw_params_set_buffer_size_near(handle, params, &frames)) < 0) {
            failure = "#ALSA : cannot set buffer size (%s)\n";
        } else {
            memoryPrintf(context, LOG_DIAG, "#ALSA : exact_buffersize=%d\n", (int)frames);
            if ((err = alsa.snd_pcm_hw_params(handle, params)) < 0) failure = "#ALSA : cannot set parameters (%s)\n";
        }
    }
    if (params) alsa.snd_pcm_hw_params_free(params);
    if (!failure && (err = alsa.snd_pcm_prepare(handle)) < 0)
        failure = "cannot prepare audio interface for use (%s)\n";
    if (!failure && stream == SND_PCM_STREAM_CAPTURE && (err = alsa.snd_pcm_start(handle)) < 0)
        failure = "Go error: %s\n";
    if (failure) {
        memoryPrintf(context, LOG_OPEN, failure, alsa.snd_strerror(err));
        alsa.snd_pcm_close(handle);
        return -1;
    }
    *out = handle;
    *bufferFrames = frames > (snd_pcm_uframes_t)INT32_MAX ? INT32_MAX : (int)frames;
    return 0;
}

// The first device of the list that opens with the format, named on the log.
static snd_pcm_t* alsaOpenFirst(HostAudio* audio, const char* const* devices, snd_pcm_stream_t stream,
                                int mode, const char* openMessage, const char* opened, int rate,
                                int channels, int blockBytes, int bits, int bufferCount, int* bufferFrames)
{
    if (hostDlLoad(&alsaLibrary)) {
        memoryPrintf(audio->context, LOG_OPEN, openMessage, devices[0], "no ALSA library");
        return nullptr;
    }
    for (; *devices; devices++) {
        snd_pcm_t* handle = nullptr;
        if (!alsaOpen(audio, *devices, stream, mode, openMessage, rate, channels, blockBytes, bits,
                      bufferCount, &handle, bufferFrames)) {
            memoryPrintf(audio->context, LOG_DIAG, opened, *devices);
            return handle;
        }
    }
    return nullptr;
}

static int sysPlayStart(HostAudio* audio, int rate, int channels, int blockBytes, int bits, int bufferCount)
{
    audio->playDevice = alsaOpenFirst(audio, ALSA_PLAY_DEVICES, SND_PCM_STREAM_PLAYBACK, 0,
                                      "#ALSA : cannot open audio device %s (%s)\n", "#ALSA : playing on %s\n",
                                      rate, channels, blockBytes, bits, bufferCount, &audio->playBufferFrames);
    return audio->playDevice ? 0 : -1;
}

static void sysPlayStop(HostAudio* audio)
{
    if (audio->playDevice) alsa.snd_pcm_close((snd_pcm_t*)audio->playDevice);
    audio->playDevice = nullptr;
}

static int sysRecStart(HostAudio* audio, int rate, int channels, int blockBytes, int bits, int bufferCount)
{
    audio->recordDevice = alsaOpenFirst(audio, ALSA_RECORD_DEVICES, SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK,
                                        "#ALSA : cannot open capture device %s (%s)\n",
                                        "#ALSA : recording on %s\n", rate, channels, blockBytes, bits,
                                        bufferCount, &audio->recordBufferFrames);
    return audio->recordDevice ? 0 : -1;
}

static void sysRecStop(HostAudio* audio)
{
    if (audio->recordDevice) alsa.snd_pcm_close((snd_pcm_t*)audio->recordDevice);
    audio->recordDevice = nullptr;
}

// Writes one block; a failure (an underrun) prepares the device and writes
// again, a bounded number of times.
static void alsaWriteBlock(HostAudio* audio, snd_pcm_t* handle, snd_pcm_uframes_t frames)
{
    for (int attempt = 0; attempt < ALSA_WRITE_ATTEMPTS; attempt++) {
        if (alsa.snd_pcm_writei(handle, audio->staging, frames) >= 0) return;
        int err = alsa.snd_pcm_prepare(handle);
        memoryPrintf(audio->context, LOG_OPEN, "#ALSA : Buffer Underrun\n");
        if (err < 0) return;
    }
}

int sysPlayTimer(int id, void* user)
{
    (void)id;
    HostAudio* audio = (HostAudio*)user;
    snd_pcm_t* handle = (snd_pcm_t*)audio->playDevice;
    if (!audio->playing || !handle) return 0;
    int frameBytes = audio->playChannels * (audio->playBits / 8);
    snd_pcm_sframes_t frames = audio->blockSize / frameBytes;
    // No device holds more than its buffer: a device that always claims room
    // (a null sink) gets one buffer's worth per tick, not an endless loop.
    int64_t limit = audio->playBufferFrames / frames;
    if (limit < 1) limit = 1;
    uint32_t generation = audio->playGeneration;
    for (int64_t i = 0; i < limit; i++) {
        snd_pcm_sframes_t avail = alsa.snd_pcm_avail(handle);
        if (avail < 0) {
            // An underrun left the device stopped: start it over next tick.
            if (avail == -EPIPE || avail == -ESTRPIPE) {
                if (alsa.snd_pcm_recover(handle, (int)avail, 1) >= 0)
                    memoryPrintf(audio->context, LOG_OPEN, "#ALSA : Buffer Underrun\n");
            }
            return 0;
        }
        if (avail < frames) return 0;
        int status = haudioPlayNextBuffer(audio, audio->staging);
        if (generation != audio->playGeneration) return 0;
        haudioPlayScale(audio, audio->staging, audio->blockSize);
        alsaWriteBlock(audio, handle, (snd_pcm_uframes_t)frames);
        if (status) return status;
        // The callback ended the run: no more of the program this tick.
        if (audio->context->exitState) return 0;
    }
    return 0;
}

static int sysPlayFeeder(int id, void* audio)
{
    return sysPlayTimer(id, audio);
}

int sysRecTimer(int id, void* user)
{
    (void)id;
    HostAudio* audio = (HostAudio*)user;
    snd_pcm_t* handle = (snd_pcm_t*)audio->recordDevice;
    if (!audio->recording || !handle || !audio->recordBlock) return 0;
    int frameBytes = audio->recordChannels * (audio->recordBits / 8);
    snd_pcm_sframes_t blockFrames = audio->recordBlockSize / frameBytes;
    snd_pcm_sframes_t missing = (audio->recordBlockSize - audio->recordFill) / frameBytes;
    // A full block whose callback failed stays full: nothing more is read.
    if (missing < 1) return 0;
    snd_pcm_sframes_t avail = alsa.snd_pcm_avail(handle);
    if (avail < 0) {
        // An overrun stops capture: prepare and start it again.
        if ((avail == -EPIPE || avail == -ESTRPIPE) && alsa.snd_pcm_recover(handle, (int)avail, 1) >= 0)
            alsa.snd_pcm_start(handle);
        return 0;
    }
    if (avail < blockFrames) return 0;
    snd_pcm_sframes_t got = alsa.snd_pcm_readi(handle, audio->recordBlock + audio->recordFill,
                                          (snd_pcm_uframes_t)missing);
    if (got < 1) {
        alsa.snd_pcm_prepare(handle);
        alsa.snd_pcm_start(handle);
        return 0;
    }
    return haudioRecAdvance(audio, (int)(got * frameBytes));
}

static int sysRecWatch(HostAudio* audio, int period)
{
    audio->recordTimer = -1;
    // Without a tick nothing would ever read the device.
    if (period <= 0) return -1;
    audio->recordTimer = unixhookTimer_create(audio->context, period, audio, sysRecTimer);
    return audio->recordTimer < 0 ? -1 : 0;
}

static void sysRecUnwatch(HostAudio* audio)
{
    if (audio->recordTimer >= 0) unixhookTimer_delete(audio->context, audio->recordTimer);
    audio->recordTimer = -1;
}

const AudioBackend alsaAudioBackend = {
    sysAudioInit, sysPlayStart, sysPlayStop, sysPlayVolume, sysRecStart, sysRecStop,
    sysPlayFeeder, sysRecWatch, sysRecUnwatch, sysAudioRelease,
};
