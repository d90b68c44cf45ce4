// The only file that speaks to the time-stretching library. It is reached
// through the library's C interface, opened at the first use: a program that
// never stretches sound neither maps it nor the C++ runtime it brings. That
// interface catches the library's exceptions and reports failures in its
// results.
#include "sound/host_soundtouch_st.h"

#include "host/host_dl.h"

// The C interface of the library (its handles are opaque pointers; counts
// are frames).
typedef void* StHandle;
extern "C" {
StHandle soundtouch_createInstance();
void soundtouch_destroyInstance(StHandle h);
void soundtouch_setTempoChange(StHandle h, float newTempo);
void soundtouch_setPitchSemiTones(StHandle h, float newPitch);
void soundtouch_setRateChange(StHandle h, float newRate);
int soundtouch_setChannels(StHandle h, unsigned int numChannels);
int soundtouch_setSampleRate(StHandle h, unsigned int srate);
int soundtouch_setSetting(StHandle h, int settingId, int value);
int soundtouch_putSamples(StHandle h, const float* samples, unsigned int numSamples);
unsigned int soundtouch_receiveSamples(StHandle h, float* outBuffer, unsigned int maxSamples);
int soundtouch_flush(StHandle h);
StHandle bpm_createInstance(int numChannels, int sampleRate);
void bpm_destroyInstance(StHandle h);
void bpm_putSamples(StHandle h, const float* samples, unsigned int numSamples);
float bpm_getBpm(StHandle h);
}

#define SOUNDTOUCH_API(F)                                                                                   \
    F(soundtouch_createInstance) F(soundtouch_destroyInstance) F(soundtouch_setTempoChange)                 \
    F(soundtouch_setPitchSemiTones) F(soundtouch_setRateChange) F(soundtouch_setChannels)                   \
    F(soundtouch_setSampleRate) F(soundtouch_setSetting) F(soundtouch_putSamples)                           \
    F(soundtouch_receiveSamples) F(soundtouch_flush) F(bpm_createInstance) F(bpm_destroyInstance)           \
    F(bpm_putSamples) F(bpm_getBpm)

static struct SoundtouchApi {
    SOUNDTOUCH_API(HOST_DL_SLOT)
} st;

static const char* const stNames[] = {SOUNDTOUCH_API(HOST_DL_NAME) nullptr};
static HostDlLibrary stLibrary = {hostDlFilesSoundtouch, stNames, (void**)&st, 0};

// The library is built for fast maths; hostDlLoad keeps the process's IEEE
// handling of subnormal floats when it opens it.
static bool stOpen() { return hostDlLoad(&stLibrary) == 0; }

static StHandle stHandle(STinstance* s) { return (StHandle)s; }

STinstance* STcreate()
{
    return stOpen() ? (STinstance*)st.soundtouch_createInstance() : nullptr;
}

int STsetSampleRate(STinstance* s, unsigned rate) { return st.soundtouch_setSampleRate(stHandle(s), rate) ? 0 : -1; }

int STsetChannels(STinstance* s, unsigned channels) { return st.soundtouch_setChannels(stHandle(s), channels) ? 0 : -1; }

int STsetTempoChange(STinstance* s, float percent)
{
    st.soundtouch_setTempoChange(stHandle(s), percent);
    return 0;
}

int STsetPitchSemiTones(STinstance* s, float semitones)
{
    st.soundtouch_setPitchSemiTones(stHandle(s), semitones);
    return 0;
}

int STsetRateChange(STinstance* s, float percent)
{
    st.soundtouch_setRateChange(stHandle(s), percent);
    return 0;
}

int STsetSetting(STinstance* s, int id, int value) { return st.soundtouch_setSetting(stHandle(s), id, value) ? 0 : -1; }

int STputSamples(STinstance* s, const float* samples, unsigned frames)
{
    return st.soundtouch_putSamples(stHandle(s), samples, frames) ? 0 : -1;
}

unsigned STreceiveSamples(STinstance* s, float* samples, unsigned maxFrames)
{
    return st.soundtouch_receiveSamples(stHandle(s), samples, maxFrames);
}

int STflush(STinstance* s) { return st.soundtouch_flush(stHandle(s)) ? 0 : -1; }

void STrelease(STinstance* s)
{
    if (s) st.soundtouch_destroyInstance(stHandle(s));
}

BPMinstance* BPMcreate(int channels, int rate)
{
    return stOpen() ? (BPMinstance*)st.bpm_createInstance(channels, rate) : nullptr;
}

int BPMinputSamples(BPMinstance* bpm, const float* samples, int frames)
{
    if (frames < 0) return -1;
    st.bpm_putSamples((StHandle)bpm, samples, (unsigned)frames);
    return 0;
}

float BPMgetBpm(BPMinstance* bpm) { return st.bpm_getBpm((StHandle)bpm); }

void BPMrelease(BPMinstance* bpm)
{
    if (bpm) st.bpm_destroyInstance((StHandle)bpm);
}
