// IMA-ADPCM coder of the "ADPs" stream: a 12-byte header (magic, then the
// first predictor and step index of each channel), then one byte per frame
// holding a 4-bit code per channel (a mono stream repeats its code).
#ifndef YRL_SOUND_HOST_ADPCM_H
#define YRL_SOUND_HOST_ADPCM_H

#include <cstdint>

#include "core/memory.h"
#include "util/buffer.h"

extern const int32_t IMA_ADPCMStepTable[89];
extern const int32_t IMA_ADPCMIndexTable[8];
extern const int32_t IMA_ADPCMSign[2];

struct ADPencode {
    int32_t state;        // 1 waiting for the two header frames, 2 encoding
    int32_t predictor1;
    int32_t index1;
    int32_t predictor2;
    int32_t index2;
    uint8_t pending[8];
    int32_t pendingCount;
    int32_t channels;     // 1 or 2
    ByteBuffer* output;
};

struct ADPdecode {
    int32_t state;        // 0 looking for the magic, 1 reading the header, 2 decoding
    int32_t predictor1;
    int32_t index1;
    int32_t predictor2;
    int32_t index2;
    uint8_t pending[8];
    int32_t pendingCount;
    ByteBuffer* output;
};

// One code: updates the predictor and step index, returns the new predictor
// (decoding) or the code (encoding).
int32_t apcmdecode_once(int32_t* predictor, int32_t* index, int32_t code);
int32_t apcmencode_once(int32_t* predictor, int32_t* index, int32_t sample);
// The smallest step index whose step reaches |b - a|.
int32_t apcmencode_stepindex(int32_t a, int32_t b);

// Null when out of memory. The output starts with the magic.
ADPencode* ADPencodeCreate(int stereo);
void ADPencodeDelete(ADPencode* e);
// Null bytes flush the last partial frame; returns the bytes taken.
int32_t ADPencodeProcess(ADPencode* e, const char* bytes, int32_t length);

ADPdecode* ADPdecodeCreate();
void ADPdecodeDelete(ADPdecode* d);
// Output is interleaved stereo 16-bit PCM; returns the bytes taken.
int32_t ADPdecodeProcess(ADPdecode* d, const char* bytes, int32_t length);

int adpcmInit(VmContext* context);

#endif
