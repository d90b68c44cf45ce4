// Time-stretching natives (type SNDT) and tempo detection. The library works
// on floats: samples go in times 2^-15 and come back times 32767, wrapping
// to 16 bits past full scale.
#include "sound/host_soundtouch.h"

#include <cstdlib>

#include "sound/codec.h"

float SNDtouchTempo(float percent)
{
    // Only NaN fails percent == percent, and it becomes 0; other values are clamped to -95..5000
    // percent.
    if (!(percent == percent)) return 0;
    if (percent < -95.0f) return -95.0f;
    if (percent > 5000.0f) return 5000.0f;
    return percent;
}

float SNDtouchPitch(float semitones)
{
    // NaN becomes 0; other values are clamped to -60..60 semitones.
    if (!(semitones == semitones)) return 0;
    if (semitones < -60.0f) return -60.0f;
    if (semitones > 60.0f) return 60.0f;
    return semitones;
}

int32_t SNDtouchSample(float f)
{
    float v = f * 32767.0f;
    if (!(v == v)) return 0;
    // Far beyond any wrap that matters; keeps the conversion defined.
    if (v > 1e9f) v = 1e9f;
    if (v < -1e9f) v = -1e9f;
    // The value is truncated toward zero and keeps only its low 16 bits as a signed sample: 1.5
    // becomes 49150, which wraps to -16386.
    return (int32_t)(int16_t)(uint16_t)(uint32_t)(int32_t)v;
}

SNDtouch* SNDtouchCreate(int stereo, float tempo, float pitch, int quickSeek, int antiAlias)
{
    SNDtouch* s = (SNDtouch*)calloc(1, sizeof(SNDtouch));
    if (!s) return nullptr;
    s->stereo = stereo ? 1 : 0;
    s->st = STcreate();
    s->output = bufferCreate();
    // The rate is fixed at 44100; a nonzero result from either setter counts as failure, and the
    // half-built record is deleted.
    if (!s->st || !s->output || STsetSampleRate(s->st, 44100) || STsetChannels(s->st, s->stereo ? 2 : 1)) {
        SNDtouchDelete(s);
        return nullptr;
    }
    STsetTempoChange(s->st, SNDtouchTempo(tempo));
    STsetPitchSemiTones(s->st, SNDtouchPitch(pitch));
    // The rate change is kept at 0, leaving only tempo and pitch to change the sound.
    STsetRateChange(s->st, 0);
    STsetSetting(s->st, 2, quickSeek);
    STsetSetting(s->st, 0, antiAlias);
    return s;
}

void SNDtouchDelete(SNDtouch* s)
{
    // Also used by SNDtouchCreate on a record that was only partly built.
    if (!s) return;
    bufferDelete(s->output);
    STrelease(s->st);
    free(s);
}

// Moves whatever the library has ready into the output buffer.
static void SNDtouch_Process(SNDtouch* s)
{
    int channels = s->stereo ? 2 : 1;
    unsigned frames;
    // Asks for up to SNDTOUCH_AREA / 2 frames at a time and repeats until the library has none
    // ready; the frames received are capped at that same number.
    while ((frames = STreceiveSamples(s->st, s->floats, SNDTOUCH_AREA / 2)) > 0) {
        if (frames > SNDTOUCH_AREA / 2) frames = SNDTOUCH_AREA / 2;
        int32_t samples = (int32_t)frames * channels;
        // Each float goes through SNDtouchSample and is stored as 2 bytes in pcm.
        for (int32_t i = 0; i < samples; i++) codecPut16(s->pcm + 2 * i, SNDtouchSample(s->floats[i]));
        bufferAddstr(s->output, s->pcm, 2 * samples);
    }
}

int32_t SNDtouchProcess(SNDtouch* s, const char* bytes, int32_t length)
{
    // A null pointer is the flush: the library gives out what it still holds, and that goes into
    // the output.
    if (!bytes) {
        STflush(s->st);
        SNDtouch_Process(s);
        return 0;
    }
    int32_t samples = length / 2;
    // At most SNDTOUCH_AREA / 2 samples are taken per call; the returned byte count lets the
    // caller feed the rest again.
    if (samples > SNDTOUCH_AREA / 2) samples = SNDTOUCH_AREA / 2;
    if (samples <= 0) return 0;
    for (int32_t i = 0; i < samples; i++) s->floats[i] = (float)codecGet16(bytes + 2 * i) * (1.0f / 32768.0f);
    // An incomplete last stereo frame is not passed on.
    STputSamples(s->st, s->floats, (unsigned)(s->stereo ? samples / 2 : samples));
    SNDtouch_Process(s);
    // Counts whole samples only: a length of 7 gives 3 samples and returns 6, and in stereo that
    // sixth byte's unpaired sample is counted though not passed on.
    return 2 * samples;
}

float SNDtouchBpm(const char* bytes, int32_t length, int stereo, int32_t rate)
{
    int channels = stereo ? 2 : 1;
    // The detector's window arithmetic overflows past this rate.
    if (rate > INT32_MAX / 60) return 0;
    BPMinstance* bpm = BPMcreate(channels, rate);
    if (!bpm) return 0;
    float* area = (float*)malloc(4096 * sizeof(float));
    if (!area) {
        BPMrelease(bpm);
        return 0;
    }
    int32_t total = length / 2;
    // Samples go to the detector in chunks of 4096; in stereo only the final chunk can have an odd
    // sample, which chunk / channels leaves out.
    for (int32_t k = 0; k < total; k += 4096) {
        int32_t chunk = total - k < 4096 ? total - k : 4096;
        for (int32_t i = 0; i < chunk; i++) area[i] = (float)codecGet16(bytes + 2 * (k + i)) * (1.0f / 32768.0f);
        // A nonzero result from the detector stops the feeding, and the estimate is taken from
        // what it received.
        if (BPMinputSamples(bpm, area, chunk / channels)) break;
    }
    float result = BPMgetBpm(bpm);
    free(area);
    BPMrelease(bpm);
    return result;
}

// ---------------------------------------------------------------------------
// Natives.

static void sndtRelease(VmContext*, void* record) { SNDtouchDelete((SNDtouch*)record); }

static const ExternalType sndtType = {"sndt", sndtRelease, nullptr};

static SNDtouch* _sndtGet(Value v) { return (SNDtouch*)nativeRecord(v, &sndtType); }

// What the library allocates for one stretcher, about (as measured): the
// collector counts it with the record.
enum { SNDT_STATE = 24 << 10 };

static int sndtCreate(VmThread* thread, void*)
{
    // The arguments sit in slots 4 down to 0: stereo, tempo, pitch, quick seek and anti-alias.
    int stereo = valToInt(stackGet(thread, 4)) != 0;
    float tempo = valToFloat(stackGet(thread, 3));
    float pitch = valToFloat(stackGet(thread, 2));
    int quickSeek = valToInt(stackGet(thread, 1));
    int antiAlias = valToInt(stackGet(thread, 0));
    SNDtouch* s = SNDtouchCreate(stereo, tempo, pitch, quickSeek, antiAlias);
    nativePushRecord(thread, &sndtType, s, sizeof(SNDtouch) + SNDT_STATE);
    return nativeReturnTop(thread, 5);
}

static int32_t sndtFeed(void* record, const char* bytes, int32_t length)
{
    // Unlike the Ogg encoder, this returns only the bytes taken, which can be fewer than length.
    return SNDtouchProcess((SNDtouch*)record, bytes, length);
}

static void sndtFlush(void* record) { SNDtouchProcess((SNDtouch*)record, nullptr, 0); }

static int sndtProcess(VmThread* thread, void*)
{
    SNDtouch* s = _sndtGet(stackGet(thread, 3));
    return codecProcess(thread, s, sndtFeed, s ? s->output : nullptr);
}

static int sndtDestroy(VmThread* thread, void*)
{
    SNDtouch* s = _sndtGet(stackGet(thread, 0));
    return codecDestroy(thread, s, sndtFlush, s ? s->output : nullptr, 0);
}

static int sndtBpm(VmThread* thread, void*)
{
    Value data = stackGet(thread, 2);
    int stereo = valToInt(stackGet(thread, 1)) != 0;
    int32_t rate = valToInt(stackGet(thread, 0));
    Value result = NIL;
    if (data != NIL) {
        float bpm = SNDtouchBpm(valStrStart(data), valStrLength(data), stereo, rate);
        if (bpm > 0) result = valFloat(bpm);
    }
    // Nil when no string is given or the detector finds no positive tempo.
    return nativeReturn(thread, 3, result);
}

static int sndtTransp(VmThread* thread, void*)
{
    SNDtouch* s = _sndtGet(stackGet(thread, 1));
    // A value that holds no stretcher is ignored; the new pitch goes through the same clamp as at
    // creation.
    if (s) STsetPitchSemiTones(s->st, SNDtouchPitch(valToFloat(stackGet(thread, 0))));
    // Dropping the semitones leaves the SNDT value as the result, as the signature declares.
    stackDrop(thread, 1);
    return 0;
}

static int sndtStretch(VmThread* thread, void*)
{
    SNDtouch* s = _sndtGet(stackGet(thread, 1));
    // The new tempo goes through the same clamp as at creation, and the SNDT value is left as the
    // result.
    if (s) STsetTempoChange(s->st, SNDtouchTempo(valToFloat(stackGet(thread, 0))));
    stackDrop(thread, 1);
    return 0;
}

static const NativeRow sndtRows[] = {
    NATIVE_ROW_TYPE("SNDT", 0),
    NATIVE_ROW_FUN("sndtCreate", sndtCreate, 5, "fun[I F F I I]SNDT"),
    NATIVE_ROW_FUN("sndtProcess", sndtProcess, 4, "fun[SNDT S I I]S"),
    NATIVE_ROW_FUN("sndtDestroy", sndtDestroy, 1, "fun[SNDT]S"),
    NATIVE_ROW_FUN("sndtBpm", sndtBpm, 3, "fun[S I I]F"),
    NATIVE_ROW_FUN("sndtTransp", sndtTransp, 2, "fun[SNDT F]SNDT"),
    NATIVE_ROW_FUN("sndtStretch", sndtStretch, 2, "fun[SNDT F]SNDT"),
};

static const NativeTable sndtTable = NATIVE_TABLE("soundtouch", sndtRows);

int soundtouchInit(VmContext* context)
{
    return memoryAddNative(context, &sndtTable, context, nullptr);
}
