// Plain functions around the time-stretching library (a C++ library): its
// instances stay opaque here, and no exception of it leaves these calls.
// Samples are floats, interleaved for stereo; counts are in frames.
#ifndef YRL_SOUND_HOST_SOUNDTOUCH_ST_H
#define YRL_SOUND_HOST_SOUNDTOUCH_ST_H

struct STinstance;
struct BPMinstance;

// Null when the instance cannot be made. The setters return 0, or -1 when
// the library refuses.
STinstance* STcreate();
int STsetSampleRate(STinstance* st, unsigned rate);
int STsetChannels(STinstance* st, unsigned channels);
int STsetTempoChange(STinstance* st, float percent);
int STsetPitchSemiTones(STinstance* st, float semitones);
int STsetRateChange(STinstance* st, float percent);
int STsetSetting(STinstance* st, int id, int value);
int STputSamples(STinstance* st, const float* samples, unsigned frames);
// Frames copied out, at most maxFrames; 0 on failure.
unsigned STreceiveSamples(STinstance* st, float* samples, unsigned maxFrames);
int STflush(STinstance* st);
void STrelease(STinstance* st);   // null is ignored

// Null when the detector cannot be made (a rate it refuses among others).
BPMinstance* BPMcreate(int channels, int rate);
int BPMinputSamples(BPMinstance* bpm, const float* samples, int frames);
// Beats per minute; 0 when none is found or on failure.
float BPMgetBpm(BPMinstance* bpm);
void BPMrelease(BPMinstance* bpm);   // null is ignored

#endif
