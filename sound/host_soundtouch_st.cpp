// The only file that speaks to the time-stretching library: every call is
// fenced, so its exceptions (refused settings, failed allocations) become
// status codes.
#include "sound/host_soundtouch_st.h"

#include <new>

#include <soundtouch/BPMDetect.h>
#include <soundtouch/SoundTouch.h>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

// The library is built for fast maths: loading it switches the whole
// process to flushing subnormal floats to zero, which the language's float
// natives must not do. Shared libraries start before the program's own
// constructors, so this one puts the IEEE behaviour back.
__attribute__((constructor)) static void _STkeepSubnormals()
{
#if defined(__SSE__)
    _mm_setcsr(_mm_getcsr() & ~0x8040u);   // flush-to-zero and denormals-are-zero
#endif
}

static soundtouch::SoundTouch* _st(STinstance* st) { return reinterpret_cast<soundtouch::SoundTouch*>(st); }
static soundtouch::BPMDetect* _bpm(BPMinstance* b) { return reinterpret_cast<soundtouch::BPMDetect*>(b); }

STinstance* STcreate()
{
    try {
        return reinterpret_cast<STinstance*>(new soundtouch::SoundTouch());
    } catch (...) {
        return nullptr;
    }
}

int STsetSampleRate(STinstance* st, unsigned rate)
{
    try {
        _st(st)->setSampleRate(rate);
        return 0;
    } catch (...) {
        return -1;
    }
}

int STsetChannels(STinstance* st, unsigned channels)
{
    try {
        _st(st)->setChannels(channels);
        return 0;
    } catch (...) {
        return -1;
    }
}

int STsetTempoChange(STinstance* st, float percent)
{
    try {
        _st(st)->setTempoChange((double)percent);
        return 0;
    } catch (...) {
        return -1;
    }
}

int STsetPitchSemiTones(STinstance* st, float semitones)
{
    try {
        _st(st)->setPitchSemiTones((double)semitones);
        return 0;
    } catch (...) {
        return -1;
    }
}

int STsetRateChange(STinstance* st, float percent)
{
    try {
        _st(st)->setRateChange((double)percent);
        return 0;
    } catch (...) {
        return -1;
    }
}

int STsetSetting(STinstance* st, int id, int value)
{
    try {
        return _st(st)->setSetting(id, value) ? 0 : -1;
    } catch (...) {
        return -1;
    }
}

int STputSamples(STinstance* st, const float* samples, unsigned frames)
{
    try {
        _st(st)->putSamples(samples, frames);
        return 0;
    } catch (...) {
        return -1;
    }
}

unsigned STreceiveSamples(STinstance* st, float* samples, unsigned maxFrames)
{
    try {
        return _st(st)->receiveSamples(samples, maxFrames);
    } catch (...) {
        return 0;
    }
}

int STflush(STinstance* st)
{
    try {
        _st(st)->flush();
        return 0;
    } catch (...) {
        return -1;
    }
}

void STrelease(STinstance* st)
{
    try {
        delete _st(st);
    } catch (...) {
    }
}

BPMinstance* BPMcreate(int channels, int rate)
{
    try {
        return reinterpret_cast<BPMinstance*>(new soundtouch::BPMDetect(channels, rate));
    } catch (...) {
        return nullptr;
    }
}

int BPMinputSamples(BPMinstance* bpm, const float* samples, int frames)
{
    try {
        _bpm(bpm)->inputSamples(samples, frames);
        return 0;
    } catch (...) {
        return -1;
    }
}

float BPMgetBpm(BPMinstance* bpm)
{
    try {
        return _bpm(bpm)->getBpm();
    } catch (...) {
        return 0;
    }
}

void BPMrelease(BPMinstance* bpm)
{
    try {
        delete _bpm(bpm);
    } catch (...) {
    }
}
