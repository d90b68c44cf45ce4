// IMA-ADPCM natives (types ADPe and ADP) over the "ADPs" stream. Input comes
// in slices cut anywhere: partial samples and frames wait in a small pending
// area until the next slice.
#include "sound/host_adpcm.h"

#include <cstdlib>
#include <cstring>

#include "sound/codec.h"

// Step sizes for step indexes 0 to 88; the encoder and the decoder both scale a 3-bit magnitude by
// the entry at the current index.
const int32_t IMA_ADPCMStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,   253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,   876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749,  3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// Index change for each magnitude (code & 7): magnitudes 0 to 3 lower the index by 1, and 4 to 7
// raise it by 2, 4, 6 or 8.
const int32_t IMA_ADPCMIndexTable[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

// Sign for bit 3 of a code: 0 adds the difference to the predictor, 1 subtracts it.
const int32_t IMA_ADPCMSign[2] = {1, -1};

// The step index after an adjustment, clamped to 0..88: entry i + 1 for a
// sum i from -1 (index 0, smallest adjustment) to 96 (index 88 plus 8).
static const uint8_t IMA_ADPCMIndexLimit[98] = {
    0,  0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18,
    19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38,
    39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58,
    59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78,
    79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 88, 88, 88, 88, 88, 88, 88, 88};

// The encoder writes these bytes first, and the decoder waits for them before reading a header.
static const char ADP_MAGIC[4] = {'A', 'D', 'P', 's'};

// Keeps a step index read from outside (a header) inside the table.
static int32_t adpcmIndex(int32_t index)
{
    if (index < 0) return 0;
    if (index > 88) return 88;
    return index;
}

static int32_t adpcmClamp16(int32_t p)
{
    if (p > 32767) return 32767;
    if (p < -32768) return -32768;
    return p;
}

// Decodes one code. Example: index 0 (step 7), code 5: diff = (7 * 11) >> 3 = 9, so the predictor
// rises by 9 and the index becomes IMA_ADPCMIndexLimit[0 + 4 + 1] = 4. With code 13, the same
// magnitude has bit 3 set, so the predictor falls by 9.
int32_t apcmdecode_once(int32_t* predictor, int32_t* index, int32_t code)
{
    int32_t i = adpcmIndex(*index);
    int32_t m = code & 7;
    int32_t step = IMA_ADPCMStepTable[i];
    *index = IMA_ADPCMIndexLimit[i + IMA_ADPCMIndexTable[m] + 1];
    // (2m + 1) * step / 8 exactly, not the sum of shifted steps.
    int32_t diff = (step * (2 * m + 1)) >> 3;
    *predictor = adpcmClamp16(*predictor + IMA_ADPCMSign[(code >> 3) & 1] * diff);
    return *predictor;
}

// Encodes one sample and moves the predictor and index exactly as apcmdecode_once will for the
// returned code, so both sides keep the same reconstruction. Example: predictor 0, index 0, sample
// 20: m = 80 / 7 = 11, capped to 7; diff = 105 >> 3 = 13, so the predictor becomes 13, the index
// 8, and the result is 7 (15 for sample -20).
int32_t apcmencode_once(int32_t* predictor, int32_t* index, int32_t sample)
{
    int32_t i = adpcmIndex(*index);
    // Only the low 16 bits of the sample count, read as signed.
    int32_t d = (int32_t)(int16_t)sample - *predictor;
    int negative = d < 0;
    int32_t step = IMA_ADPCMStepTable[i];
    // The magnitude is 4|d|/step, truncated, so m ends up between 0 and 7.
    int32_t m = ((negative ? -d : d) * 4) / step;
    if (m > 7) m = 7;
    int32_t diff = (step * (2 * m + 1)) >> 3;
    *predictor = adpcmClamp16(*predictor + IMA_ADPCMSign[negative] * diff);
    *index = IMA_ADPCMIndexLimit[i + IMA_ADPCMIndexTable[m] + 1];
    return m + (negative ? 8 : 0);
}

// Example: a = 0, b = 20 gives 11, the first index whose step (21) reaches 20. A gap above 32767
// stops at 88.
int32_t apcmencode_stepindex(int32_t a, int32_t b)
{
    int32_t e = (int32_t)(int16_t)b - (int32_t)(int16_t)a;
    if (e < 0) e = -e;
    if (e > 32767) e = 32767;
    int32_t i = 0;
    while (i < 88 && IMA_ADPCMStepTable[i] < e) i++;
    return i;
}

// ---------------------------------------------------------------------------
// Encoder.

ADPencode* ADPencodeCreate(int stereo)
{
    ADPencode* e = (ADPencode*)calloc(1, sizeof(ADPencode));
    if (!e) return nullptr;
    e->output = bufferCreate();
    // The magic goes into the output at creation, so even a stream with no samples starts with it.
    if (!e->output || bufferAddstr(e->output, ADP_MAGIC, 4)) {
        bufferDelete(e->output);
        free(e);
        return nullptr;
    }
    // State 1: the first two frames must arrive before anything is coded.
    e->state = 1;
    e->channels = stereo ? 2 : 1;
    return e;
}

void ADPencodeDelete(ADPencode* e)
{
    if (!e) return;
    bufferDelete(e->output);
    free(e);
}

// Low byte first.
static void adpAdd16(ByteBuffer* b, int32_t v)
{
    bufferAddchar(b, v & 255);
    bufferAddchar(b, (v >> 8) & 255);
}

// Header from the two frames pending: frame 1 is the predictor, the gap to
// frame 2 chooses the first step.
static void ADPencodeBoot(ADPencode* e)
{
    const char* p = (const char*)e->pending;
    int32_t frame = 2 * e->channels;
    e->predictor1 = codecGet16(p);
    e->index1 = apcmencode_stepindex(codecGet16(p), codecGet16(p + frame));
    if (e->channels == 2) {
        e->predictor2 = codecGet16(p + 2);
        e->index2 = apcmencode_stepindex(codecGet16(p + 2), codecGet16(p + frame + 2));
    } else {
        e->predictor2 = e->predictor1;
        e->index2 = e->index1;
    }
    adpAdd16(e->output, e->predictor1);
    adpAdd16(e->output, e->index1);
    adpAdd16(e->output, e->predictor2);
    adpAdd16(e->output, e->index2);
}

// Codes the one frame pending.
static void ADPencodeEncode(ADPencode* e)
{
    const char* p = (const char*)e->pending;
    int32_t c1 = apcmencode_once(&e->predictor1, &e->index1, codecGet16(p));
    if (e->channels == 2) {
        int32_t c2 = apcmencode_once(&e->predictor2, &e->index2, codecGet16(p + 2));
        bufferAddchar(e->output, c1 * 16 + c2);
    } else {
        bufferAddchar(e->output, c1 * 17);
    }
}

// Bytes are collected one at a time, so a slice may end inside a frame. Null bytes pad a partial
// frame with zeros and code it, but only once the header has been written; before that, the
// pending bytes are dropped. The result is always length.
int32_t ADPencodeProcess(ADPencode* e, const char* bytes, int32_t length)
{
    int32_t frame = 2 * e->channels;
    if (!bytes) {
        if (e->state == 2 && e->pendingCount > 0) {
            memset(e->pending + e->pendingCount, 0, (size_t)(frame - e->pendingCount));
            ADPencodeEncode(e);
            e->pendingCount = 0;
        }
        return 0;
    }
    for (int32_t k = 0; k < length; k++) {
        e->pending[e->pendingCount++] = (uint8_t)bytes[k];
        if (e->state == 1) {
            // Two frames: 8 bytes in stereo, 4 in mono.
            if (e->pendingCount == 2 * frame) {
                ADPencodeBoot(e);
                e->pendingCount = 0;
                e->state = 2;
            }
        } else if (e->pendingCount == frame) {
            ADPencodeEncode(e);
            e->pendingCount = 0;
        }
    }
    return length;
}

// ---------------------------------------------------------------------------
// Decoder.

ADPdecode* ADPdecodeCreate()
{
    // Zeroed, so the decoder starts in state 0, looking for the magic.
    ADPdecode* d = (ADPdecode*)calloc(1, sizeof(ADPdecode));
    if (!d) return nullptr;
    d->output = bufferCreate();
    if (!d->output) {
        free(d);
        return nullptr;
    }
    return d;
}

void ADPdecodeDelete(ADPdecode* d)
{
    if (!d) return;
    bufferDelete(d->output);
    free(d);
}

// Header read: the two predictors are the first frame of the sound.
static void ADPdecodeBoot(ADPdecode* d)
{
    // The pending bytes hold predictor1, index1, predictor2, index2. Each index is read unsigned
    // and held to 0..88, so a stored 65535 becomes 88.
    const char* p = (const char*)d->pending;
    d->predictor1 = codecGet16(p);
    d->index1 = adpcmIndex((int32_t)(uint16_t)codecGet16(p + 2));
    d->predictor2 = codecGet16(p + 4);
    d->index2 = adpcmIndex((int32_t)(uint16_t)codecGet16(p + 6));
    // The header predictors are the first output frame.
    adpAdd16(d->output, d->predictor1);
    adpAdd16(d->output, d->predictor2);
}

static void ADPdecodeDecode(ADPdecode* d, int32_t byte)
{
    // Each input byte gives one stereo frame of 4 output bytes, channel 1 from the high nibble.
    adpAdd16(d->output, apcmdecode_once(&d->predictor1, &d->index1, (byte >> 4) & 15));
    adpAdd16(d->output, apcmdecode_once(&d->predictor2, &d->index2, byte & 15));
}

// Once decoding (state 2), bytes skip the pending area. The magic is checked in fixed groups of 4:
// a group that does not match is dropped, and the next 4 bytes are tested.
int32_t ADPdecodeProcess(ADPdecode* d, const char* bytes, int32_t length)
{
    for (int32_t k = 0; k < length; k++) {
        uint8_t b = (uint8_t)bytes[k];
        if (d->state == 2) {
            ADPdecodeDecode(d, b);
            continue;
        }
        d->pending[d->pendingCount++] = b;
        if (d->state == 0 && d->pendingCount == 4) {
            if (!memcmp(d->pending, ADP_MAGIC, 4)) d->state = 1;
            d->pendingCount = 0;
        } else if (d->state == 1 && d->pendingCount == 8) {
            ADPdecodeBoot(d);
            d->pendingCount = 0;
            d->state = 2;
        }
    }
    return length;
}

// ---------------------------------------------------------------------------
// Natives.

static void adpeRelease(VmContext*, void* record) { ADPencodeDelete((ADPencode*)record); }

static const ExternalType adpeType = {"adpe", adpeRelease, nullptr};

static void adpRelease(VmContext*, void* record) { ADPdecodeDelete((ADPdecode*)record); }

static const ExternalType adpType = {"adp", adpRelease, nullptr};

// These getters may give null; the natives then pass a null output on.
static ADPencode* _adpencodeGet(Value v) { return (ADPencode*)nativeRecord(v, &adpeType); }
static ADPdecode* _adpdecodeGet(Value v) { return (ADPdecode*)nativeRecord(v, &adpType); }

static int32_t adpeFeed(void* record, const char* bytes, int32_t length)
{
    return ADPencodeProcess((ADPencode*)record, bytes, length);
}

static int32_t adpFeed(void* record, const char* bytes, int32_t length)
{
    return ADPdecodeProcess((ADPdecode*)record, bytes, length);
}

// Flushing is a call with null bytes: it codes the last partial frame.
static void adpeFlush(void* record) { ADPencodeProcess((ADPencode*)record, nullptr, 0); }

static int adpeCreate(VmThread* thread, void*)
{
    // A nonzero argument selects stereo.
    ADPencode* e = ADPencodeCreate(valToInt(stackGet(thread, 0)) != 0);
    nativePushRecord(thread, &adpeType, e, sizeof(ADPencode));
    return nativeReturnTop(thread, 1);
}

static int adpeProcess(VmThread* thread, void*)
{
    // Index 3 is the first of the four arguments, the ADPe record.
    ADPencode* e = _adpencodeGet(stackGet(thread, 3));
    return codecProcess(thread, e, adpeFeed, e ? e->output : nullptr);
}

static int adpeDestroy(VmThread* thread, void*)
{
    ADPencode* e = _adpencodeGet(stackGet(thread, 0));
    return codecDestroy(thread, e, adpeFlush, e ? e->output : nullptr, 0);
}

static int adpCreate(VmThread* thread, void*)
{
    // The integer argument is not read; the decoder always produces stereo.
    ADPdecode* d = ADPdecodeCreate();
    nativePushRecord(thread, &adpType, d, sizeof(ADPdecode));
    return nativeReturnTop(thread, 1);
}

static int adpProcess(VmThread* thread, void*)
{
    ADPdecode* d = _adpdecodeGet(stackGet(thread, 3));
    return codecProcess(thread, d, adpFeed, d ? d->output : nullptr);
}

// Releases the block only when it holds an ADP record; the decoder has no flush step, and the
// result is nil.
static int adpDestroy(VmThread* thread, void*)
{
    Value v = stackGet(thread, 0);
    if (_adpdecodeGet(v)) memoryExternalRelease(thread->context, valToBlock(v));
    stackSet(thread, 0, NIL);
    return 0;
}

// Each function row gives the language name, the handler, its argument count and its type.
static const NativeRow adpRows[] = {
    NATIVE_ROW_TYPE("ADPe", 0),
    NATIVE_ROW_FUN("adpeCreate", adpeCreate, 1, "fun[I]ADPe"),
    NATIVE_ROW_FUN("adpeProcess", adpeProcess, 4, "fun[ADPe S I I]S"),
    NATIVE_ROW_FUN("adpeDestroy", adpeDestroy, 1, "fun[ADPe]S"),
    NATIVE_ROW_TYPE("ADP", 0),
    NATIVE_ROW_FUN("adpCreate", adpCreate, 1, "fun[I]ADP"),
    NATIVE_ROW_FUN("adpProcess", adpProcess, 4, "fun[ADP S I I]S"),
    NATIVE_ROW_FUN("adpDestroy", adpDestroy, 1, "fun[ADP]ADP"),
};

static const NativeTable adpTable = NATIVE_TABLE("adpcm", adpRows);

int adpcmInit(VmContext* context)
{
    // Registers the table with the context as its user data and no release hook.
    return memoryAddNative(context, &adpTable, context, nullptr);
}
