// Dynamic-range compressor: 32-bit stereo mix in, 16-bit stereo out, gain
// computed per window of 2^k frames in fixed point (levels in dB * 256,
// gains in Q15).
#ifndef YRL_SOUND_HOST_COMPRESSOR_H
#define YRL_SOUND_HOST_COMPRESSOR_H

#include <cstdint>

#include "core/memory.h"

enum {
    COMPRESSOR_PREPROC = 1,
    COMPRESSOR_PEAK = 2,
    COMPRESSOR_AVERAGE = 4,
    COMPRESSOR_RMS = 8
};

struct CompressorState {
    VmContext* context;
    int32_t flags;
    int32_t windowLog2;
    int32_t windowLength;
    int32_t gain;             // Q15, reached at the end of the last window
    int32_t maxGain;          // Q15
    int32_t envelope;         // dB * 256 above the threshold, smoothed
    int32_t lastExcess;       // dB * 256
    int32_t attack;           // Q15 per window
    int32_t attackCorrection; // Q15
    int32_t release;          // Q15 per window
    int32_t threshold;        // dB * 256, at most 0
    int32_t makeup;           // linear * 256
    // Coarse steps of 1 dB at 0..255, fine steps of 1/256 dB at 256..511.
    uint16_t gainTable[512];
};

// Settings as the native takes them; previous may be null.
CompressorState* CompressorCreate(VmContext* context, float threshold, float slope, float attack,
                                  float release, int32_t rate, float makeup, float maxGain,
                                  int32_t windowLog2, const CompressorState* previous, int32_t flags);
int32_t CompressorSampletodb(int32_t level, int rms);
int32_t CompressorEToGain(const CompressorState* state, int32_t envelope);
// One window of windowLength frames: src 32-bit stereo, dst 16-bit stereo.
void CompressorProcesswindow(CompressorState* state, uint8_t* dst, const uint8_t* src);

// Registers the compressor table (type Compressor and its natives).
int compressorInit(VmContext* context);

#endif
