// Time stretching and pitch shifting of 16-bit PCM (type SNDT), and tempo
// detection of a whole piece.
#ifndef YRL_SOUND_HOST_SOUNDTOUCH_H
#define YRL_SOUND_HOST_SOUNDTOUCH_H

#include <cstdint>

#include "core/memory.h"
#include "sound/host_soundtouch_st.h"
#include "util/buffer.h"

enum { SNDTOUCH_AREA = 2048 };   // samples

struct SNDtouch {
    int32_t stereo;
    float floats[SNDTOUCH_AREA];
    char pcm[2 * SNDTOUCH_AREA];
    STinstance* st;
    ByteBuffer* output;
};

// The settings the library runs without hanging or crashing: a tempo change
// from -95 % (twenty times slower) to +5000 %, a pitch change of at most
// five octaves either way. NaN counts as no change.
float SNDtouchTempo(float percent);
float SNDtouchPitch(float semitones);

// A library sample back to 16 bits: times 32767, truncated, wrapped.
int32_t SNDtouchSample(float f);

// Null when out of memory.
SNDtouch* SNDtouchCreate(int stereo, float tempo, float pitch, int quickSeek, int antiAlias);
void SNDtouchDelete(SNDtouch* s);
// Null bytes flush; returns the bytes taken (0 when none can be).
int32_t SNDtouchProcess(SNDtouch* s, const char* bytes, int32_t length);

// Beats per minute of the PCM, or 0 when none is found (or the rate is refused).
float SNDtouchBpm(const char* bytes, int32_t length, int stereo, int32_t rate);

int soundtouchInit(VmContext* context);

#endif
