// Sound buffers: the abstract type B (a bytes block, like a string) and the
// in-place mixing, measuring and fading natives. Sample arithmetic is
// signed 32-bit and wraps, so it is done in unsigned arithmetic; every
// range is cut to whole frames inside both buffers before anything moves.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "stdlib/stdlib.h"

// Little-endian samples, assembled byte by byte.
static inline int32_t rd16(const uint8_t* p)
{
    // Low byte first, then the 16 bits reinterpreted as signed: the bytes ff ff give -1 and the
    // bytes 00 80 give -32768.
    return (int16_t)(uint16_t)(p[0] | p[1] << 8);
}
static inline void wr16(uint8_t* p, uint32_t v)
{
    // Only the low 16 bits are kept, so mixing wraps: 32767 + 1 is written as 00 80 and read back
    // as -32768.
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
static inline int32_t bufRd32(const uint8_t* p)
{
    return (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
}
static inline void wr32(uint8_t* p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

// Arithmetic shift right of a signed 32-bit value (k from 0 to 31).
static inline int32_t sar(int32_t v, int k)
{
    return v >> k;   // arithmetic on every compiler we build with
}
// Signed 32-bit wrapping product and sum.
static inline int32_t mul32(int32_t a, int32_t b)
{
    // Both operands go through unsigned so that the overflow wraps to the low 32 bits and stays
    // defined.
    return (int32_t)((uint32_t)a * (uint32_t)b);
}
static inline int32_t add32(int32_t a, int32_t b)
{
    return (int32_t)((uint32_t)a + (uint32_t)b);
}

static inline uint8_t* bufBytes(Value v)
{
    return (uint8_t*)valStrStart(v);
}

static int stdlibBufNew(VmThread* thread, void*)
{
    // A negative size gives nil; otherwise the new block of n bytes is filled with zeros.
    int32_t n = valToInt(stackGet(thread, 0));
    if (n < 0) return nativeReturn(thread, 1, NIL);
    Value v = stackPushnosrc(thread, n);
    if (v != NIL) memset(valStrStart(v), 0, (size_t)n);
    return nativeReturnTop(thread, 1);
}

static int stdlibBufClear(VmThread* thread, void*)
{
    Value b = stackGet(thread, 0);
    // Clears in place; returning 0 leaves the same buffer as the result.
    if (b != NIL) memset(valStrStart(b), 0, (size_t)valStrLength(b));
    return 0;
}

static int stdlibBufToS(VmThread*, void*)
{
    return 0;   // the same block, typed as a string
}

static int stdlibBufSet(VmThread* thread, void*)
{
    Value b = stackGet(thread, 2);
    int32_t index = valToInt(stackGet(thread, 1));
    int32_t value = valToInt(stackGet(thread, 0));
    // An index outside the buffer is ignored, and only the low byte of value is stored, so 300 is
    // stored as 44.
    if (b != NIL && index >= 0 && index < valStrLength(b)) bufBytes(b)[index] = (uint8_t)value;
    return nativeReturn(thread, 3, b);
}

// ---------------------------------------------------------------------------
// Mixers.

enum MixKind {
    // The order indexes mixFormats and is the magic value of each mixer row in the table.
    MIX_STEREO16,
    MIX_MONO16,
    MIX_STEREO16TO32,
    MIX_MONO16TO32,
    MIX_STEREO32TO16,
    MIX_STEREO32TO32
};

struct MixFormat {
    int srcFrame;   // bytes per source frame
    int dstFrame;   // bytes per destination frame
    int ramped;     // nine-argument form
};

// Mono sources have 2-byte frames and become both channels of a 4-byte stereo frame; the 32-bit
// forms use 8-byte stereo frames.
static const MixFormat mixFormats[] = {
    {4, 4, 0}, {2, 4, 0}, {4, 8, 1}, {2, 8, 1}, {8, 4, 1}, {8, 8, 1},
};

// Frames that fit from a frame index to the end of a block of `length` bytes.
static int64_t framesFrom(int64_t length, int64_t index, int frame)
{
    // With length 10, index 2 and frame 4, the offset is 8 and (10 - 8) / 4 gives 0 frames. The
    // product is done in 64 bits, so an index near 2^31 cannot overflow.
    int64_t offset = index * frame;
    if (offset >= length) return 0;
    return (length - offset) / frame;
}

// One channel's running 16.16 volume: multiplier = value >> 16; after each
// frame value += step, clamped to 0 .. 4096 << 16.
struct Ramp {
    int32_t value;
    int32_t step;
};

static inline int32_t rampMultiplier(const Ramp* r)
{
    return sar(r->value, 16);
}

static inline void rampStep(Ramp* r)
{
    // add32 wraps, then the clamp holds the value in 0 .. 0x10000000: 0x0FFFF000 plus a step of
    // 0x2000 gives 0x10001000, clamped to 0x10000000, which is a multiplier of 4096.
    int32_t v = add32(r->value, r->step);
    if (v < 0) v = 0;
    if (v > 0x10000000) v = 0x10000000;
    r->value = v;
}

static int32_t clamp16(int32_t t)
{
    // The clamp is symmetric, so this path never writes -32768.
    if (t > 32767) return 32767;
    if (t < -32767) return -32767;
    return t;
}

static int bufMix(VmThread* thread, void*)
{
    // The magic value selects the format. The arguments are dst, dstIndex, src, srcIndex and
    // count, then either a shift or the left start, left step, right start and right step.
    MixKind kind = (MixKind)nativeMagic(thread);
    const MixFormat* f = &mixFormats[kind];
    int32_t nargs = f->ramped ? 9 : 6;
    int32_t a = nargs - 1;   // depth of the first argument
    Value dst = stackGet(thread, a);
    int32_t dstIndex = valToInt(stackGet(thread, a - 1));
    Value src = stackGet(thread, a - 2);
    int32_t srcIndex = valToInt(stackGet(thread, a - 3));
    int32_t count = valToInt(stackGet(thread, a - 4));
    int shift = 0;
    Ramp left = {0, 0}, right = {0, 0};
    if (f->ramped) {
        // The start volume goes into the 16.16 integer part through unsigned, which keeps a
        // negative start defined: a start of 256 becomes 0x01000000, a multiplier of 256.
        left.value = (int32_t)((uint32_t)valToInt(stackGet(thread, 3)) << 16);
        left.step = valToInt(stackGet(thread, 2));
        right.value = (int32_t)((uint32_t)valToInt(stackGet(thread, 1)) << 16);
        right.step = valToInt(stackGet(thread, 0));
    } else {
        // Masking keeps the shift within 0..31, the range sar accepts.
        shift = valToInt(stackGet(thread, 0)) & 31;
    }
    // Any unusable argument leaves dst untouched and returns it in place of all nargs arguments.
    if (count <= 0 || dst == NIL || src == NIL || dstIndex < 0 || srcIndex < 0)
        return nativeReturn(thread, nargs, dst);

    // The frame count is the least of count and the frames left in each buffer: count 100, 50
    // source frames and 80 destination frames mix 50.
    int64_t n = count;
    int64_t srcFrames = framesFrom(valStrLength(src), srcIndex, f->srcFrame);
    int64_t dstFrames = framesFrom(valStrLength(dst), dstIndex, f->dstFrame);
    if (srcFrames < n) n = srcFrames;
    if (dstFrames < n) n = dstFrames;
    if (n <= 0) return nativeReturn(thread, nargs, dst);

    const uint8_t* s = bufBytes(src) + (int64_t)srcIndex * f->srcFrame;
    uint8_t* d = bufBytes(dst) + (int64_t)dstIndex * f->dstFrame;
    for (int64_t i = 0; i < n; i++, s += f->srcFrame, d += f->dstFrame) {
        // The multipliers are read before the frame is mixed and stepped after it, so the first
        // frame uses the start volumes; the plain forms leave them at zero and never use them.
        int32_t mL = rampMultiplier(&left), mR = rampMultiplier(&right);
        switch (kind) {
        case MIX_STEREO16:
            // The plain 16-bit forms add with wrapping, not saturation, after an arithmetic shift
            // of the source.
            wr16(d, (uint32_t)add32(rd16(d), sar(rd16(s), shift)));
            wr16(d + 2, (uint32_t)add32(rd16(d + 2), sar(rd16(s + 2), shift)));
            break;
        // The single mono sample is added to both channels.
        case MIX_MONO16: {
            int32_t m = sar(rd16(s), shift);
            wr16(d, (uint32_t)add32(rd16(d), m));
            wr16(d + 2, (uint32_t)add32(rd16(d + 2), m));
            break;
        }
        case MIX_STEREO16TO32:
            // The 16-bit sample is scaled by the multiplier into the 32-bit sum: 1000 at a
            // multiplier of 256 adds 256000.
            wr32(d, (uint32_t)add32(bufRd32(d), mul32(rd16(s), mL)));
            wr32(d + 4, (uint32_t)add32(bufRd32(d + 4), mul32(rd16(s + 2), mR)));
            break;
        case MIX_MONO16TO32:
            wr32(d, (uint32_t)add32(bufRd32(d), mul32(rd16(s), mL)));
            wr32(d + 4, (uint32_t)add32(bufRd32(d + 4), mul32(rd16(s), mR)));
            break;
        case MIX_STEREO32TO16:
            // The source is shifted down 8 bits, scaled, and shifted down 8 more before the
            // clamped add. A source of 256000 at multiplier 256 gives 1000 then 256000 then 1000,
            // so 256 passes a 16to32 sum back at its original level.
            wr16(d, (uint32_t)clamp16(add32(sar(mul32(sar(bufRd32(s), 8), mL), 8), rd16(d))));
            wr16(d + 2,
                  (uint32_t)clamp16(add32(sar(mul32(sar(bufRd32(s + 4), 8), mR), 8), rd16(d + 2))));
            break;
        case MIX_STEREO32TO32:
            // Only one shift of 8 here, so at multiplier 256 the 32-bit source is added back at
            // about its own level.
            wr32(d, (uint32_t)add32(bufRd32(d), mul32(sar(bufRd32(s), 8), mL)));
            wr32(d + 4, (uint32_t)add32(bufRd32(d + 4), mul32(sar(bufRd32(s + 4), 8), mR)));
            break;
        }
        if (f->ramped) {
            rampStep(&left);
            rampStep(&right);
        }
    }
    return nativeReturn(thread, nargs, dst);
}

// ---------------------------------------------------------------------------
// Measures: level sqrt(sum x^2) / n, or peak, of one channel.

struct MeasureFormat {
    int frame;     // bytes per frame
    int sample;    // bytes per sample: 2 or 4
    int stereo;    // takes a channel argument
    int peak;      // Amp rather than Volume
};

// The order indexes measureFormats and is the magic value of each measuring row.
enum { MEASURE_S32_VOLUME, MEASURE_S16_VOLUME, MEASURE_M16_VOLUME, MEASURE_S32_AMP, MEASURE_S16_AMP };

static const MeasureFormat measureFormats[] = {
    {8, 4, 1, 0}, {4, 2, 1, 0}, {2, 2, 0, 0}, {8, 4, 1, 1}, {4, 2, 1, 1},
};

static int bufMeasure(VmThread* thread, void*)
{
    int which = nativeMagic(thread);
    const MeasureFormat* f = &measureFormats[which];
    int32_t nargs = f->stereo ? 4 : 3;
    int32_t a = nargs - 1;
    Value b = stackGet(thread, a);
    int32_t index = valToInt(stackGet(thread, a - 1));
    int32_t count = valToInt(stackGet(thread, a - 2));
    // The channel argument exists only in the stereo forms; any non-zero value selects the right
    // channel, and the mono form reads channel 0.
    int channel = f->stereo && valToInt(stackGet(thread, 0)) != 0 ? 1 : 0;
    if (count <= 0 || b == NIL || index < 0) return nativeReturn(thread, nargs, NIL);
    // The frame count is the least of count and the frames left after index.
    int64_t n = framesFrom(valStrLength(b), index, f->frame);
    if (count < n) n = count;
    if (n <= 0) return nativeReturn(thread, nargs, NIL);

    // The channel moves the start by one sample: the right channel of a stereo 16 frame starts at
    // byte 2.
    const uint8_t* p = bufBytes(b) + (int64_t)index * f->frame + channel * f->sample;
    Value result;
    if (f->peak) {
        int64_t peak = 0;
        for (int64_t i = 0; i < n; i++, p += f->frame) {
            // Held in 64 bits, so negating the lowest 32-bit sample cannot overflow.
            int64_t x = f->sample == 4 ? bufRd32(p) : rd16(p);
            if (x > peak) peak = x;
            if (-x > peak) peak = -x;
        }
        result = valInt((int32_t)(uint32_t)(uint64_t)peak);
    } else {
        // Single precision throughout, as the level has always been computed.
        volatile float sum = 0.0f;
        for (int64_t i = 0; i < n; i++, p += f->frame) {
            volatile float x = (float)(f->sample == 4 ? bufRd32(p) : rd16(p));
            volatile float sq = x * x;
            sum = sum + sq;
        }
        volatile float level = (float)(sqrt((double)sum) / (double)n);
        // The level is truncated toward zero.
        result = valInt((int32_t)(uint32_t)(uint64_t)(int64_t)level);
    }
    return nativeReturn(thread, nargs, result);
}

// ---------------------------------------------------------------------------

static int stdlibBufSubstr(VmThread* thread, void*)
{
    Value src = stackGet(thread, 2);
    Value startv = stackGet(thread, 1);
    Value lengthv = stackGet(thread, 0);
    // A nil source or start gives nil; a nil length means up to the end.
    if (src == NIL || startv == NIL) return nativeReturn(thread, 3, NIL);
    int64_t size = valStrLength(src);
    int64_t start = valToInt(startv);
    int64_t length = lengthv == NIL ? size - start : valToInt(lengthv);
    // A negative start cuts the length by the bytes before the buffer: start -3 with length 5
    // becomes start 0 with length 2.
    if (start < 0) {
        length += start;
        start = 0;
    }
    // An empty or fully outside range gives nil; otherwise the length is cut to the end of the
    // source.
    if (length <= 0 || start >= size) return nativeReturn(thread, 3, NIL);
    if (length > size - start) length = size - start;
    Value v = stackPushnosrc(thread, (int32_t)length);
    // The source is re-read at depth 3 because the push moved it one place down.
    if (v != NIL) memcpy(valStrStart(v), valStrStart(stackGet(thread, 3)) + start, (size_t)length);
    return nativeReturnTop(thread, 3);
}

// Resamples the bytes at start, start + step, and so on, into count output bytes. Each byte has
// bias subtracted and is read as a signed 8-bit value.
static int stdlibStrfusion(VmThread* thread, void*)
{
    Value src = stackGet(thread, 5);
    int32_t start = valToInt(stackGet(thread, 4));
    int32_t step = valToInt(stackGet(thread, 3));
    int32_t count = valToInt(stackGet(thread, 2));
    int32_t mode = valToInt(stackGet(thread, 1));
    int32_t bias = valToInt(stackGet(thread, 0));
    // Positions before the first byte do not exist: a negative start is refused.
    if (count <= 0 || step <= 0 || src == NIL || start < 0) return nativeReturn(thread, 6, NIL);
    int64_t length = valStrLength(src);
    // avail rounds up: length 10, start 1 and step 3 give (9 + 2) / 3 = 3 positions, 1, 4 and 7.
    int64_t avail = (length - start + step - 1) / step;
    if (avail <= 0) return nativeReturn(thread, 6, NIL);

    Value out = stackPushnosrc(thread, count);
    if (out == NIL) {
        return nativeReturnTop(thread, 6);
    }
    // The source is re-read at depth 6 because the push moved it.
    const uint8_t* s = bufBytes(stackGet(thread, 6));
    uint8_t* o = bufBytes(out);
    auto sample = [&](int64_t p) -> int32_t {
        if (p < 0 || p >= length) return 0;   // unreachable: avail bounds every read
        return (int8_t)(uint8_t)((uint32_t)s[p] - (uint32_t)bias);
    };
    int64_t acc = 0, p = start;
    // Each source sample is repeated. With count 5 and avail 2, acc runs 2, 4, 6 to 1, 3, 5 to 0,
    // so the output is s0 s0 s0 s1 s1.
    if (count > avail) {   // stretching
        for (int32_t i = 0; i < count; i++) {
            int32_t x = sample(p);
            // Any non-zero mode gives the absolute value; mode 0 keeps the sign.
            o[i] = (uint8_t)(mode != 0 && x < 0 ? -x : x);
            acc += avail;
            if (acc >= count) {
                acc -= count;
                p += step;
            }
        }
    } else {   // reducing: batches that together read exactly avail samples
        // With count 2 and avail 5, the first batch reads 3 samples, leaving acc at 1, and the
        // second reads 2. Equal count and avail read one sample per output.
        for (int32_t i = 0; i < count; i++) {
            int64_t sum = 0, size = 0;
            int32_t largest = 0;
            do {
                int32_t x = sample(p);
                int32_t ax = x < 0 ? -x : x;
                sum += mode == 0 ? x : ax;
                if (ax > largest) largest = ax;
                size++;
                p += step;
                acc += count;
            } while (acc < avail);
            acc -= avail;
            // Mode 2 keeps the largest absolute value. Mode 0 averages the signed values and other
            // modes the absolute ones, with the division truncating toward zero.
            o[i] = (uint8_t)(mode == 2 ? largest : sum / size);
        }
    }
    return nativeReturnTop(thread, 6);
}

static int stdlibBufFade(VmThread* thread, void*)
{
    Value b = stackGet(thread, 2);
    int32_t d = valToInt(stackGet(thread, 1));
    int32_t c = valToInt(stackGet(thread, 0));
    // A positive d fades from the first sample forward, a negative d from the last sample
    // backward.
    int32_t ad = d < 0 ? -d : d;   // |d| <= 2^30: no overflow
    // c must lie in 0 .. |d| - 1; the fade covers |d| - c samples, cut to the buffer.
    if (b == NIL || c < 0 || c >= ad) return nativeReturn(thread, 3, b);
    int64_t samples = valStrLength(b) / 2;
    int64_t count = (int64_t)ad - c;
    if (count > samples) count = samples;
    int s = 0;
    while ((ad >> s) > 32767) s++;
    int32_t den = ad >> s;
    uint8_t* p = bufBytes(b);
    for (int64_t i = 0; i < count; i++) {
        int64_t index = d > 0 ? i : samples - 1 - i;
        int32_t x = rd16(p + 2 * index);
        int32_t gain = (int32_t)((c + i) >> s);
        // The division truncates toward zero; with c = 0 the first faded sample gets gain 0 and
        // becomes silent.
        wr16(p + 2 * index, (uint32_t)(mul32(x, gain) / den));
    }
    return nativeReturn(thread, 3, b);
}

// Magic rows pass their MixKind or measure index to the shared native through nativeMagic; each
// argument count must match the depths that native reads.
static const NativeRow stdlibbuf[] = {
    NATIVE_ROW_TYPE("B", 0),
    NATIVE_ROW_FUN("bufNew", stdlibBufNew, 1, "fun[I]B"),
    NATIVE_ROW_FUN("bufClear", stdlibBufClear, 1, "fun[B]B"),
    NATIVE_ROW_FUN("bufToS", stdlibBufToS, 1, "fun[B]S"),
    NATIVE_ROW_FUN("bufSet", stdlibBufSet, 3, "fun[B I I]B"),
    NATIVE_ROW_MAGIC("bufMixStereo16", bufMix, 6, "fun[B I S I I I] B", MIX_STEREO16),
    NATIVE_ROW_MAGIC("bufMixMono16", bufMix, 6, "fun[B I S I I I]B", MIX_MONO16),
    NATIVE_ROW_FUN("bufSubstr", stdlibBufSubstr, 3, "fun[S I I]B"),
    NATIVE_ROW_MAGIC("bufMixStereo16to32", bufMix, 9, "fun[B I S I I I I I I]B", MIX_STEREO16TO32),
    NATIVE_ROW_MAGIC("bufMixMono16to32", bufMix, 9, "fun[B I S I I I I I I]B", MIX_MONO16TO32),
    NATIVE_ROW_MAGIC("bufMixStereo32to16", bufMix, 9, "fun[B I S I I I I I I]B", MIX_STEREO32TO16),
    NATIVE_ROW_MAGIC("bufMixStereo32to32", bufMix, 9, "fun[B I S I I I I I I]B", MIX_STEREO32TO32),
    NATIVE_ROW_MAGIC("bufMixStereo32Volume", bufMeasure, 4, "fun[S I I I]I", MEASURE_S32_VOLUME),
    NATIVE_ROW_MAGIC("bufMixStereo16Volume", bufMeasure, 4, "fun[S I I I]I", MEASURE_S16_VOLUME),
    NATIVE_ROW_MAGIC("bufMixMono16Volume", bufMeasure, 3, "fun[S I I]I", MEASURE_M16_VOLUME),
    NATIVE_ROW_MAGIC("bufMixStereo32Amp", bufMeasure, 4, "fun[S I I I]I", MEASURE_S32_AMP),
    NATIVE_ROW_MAGIC("bufMixStereo16Amp", bufMeasure, 4, "fun[S I I I]I", MEASURE_S16_AMP),
    NATIVE_ROW_FUN("strfusion", stdlibStrfusion, 6, "fun[S I I I I I]S"),
    NATIVE_ROW_FUN("bufFade", stdlibBufFade, 3, "fun[B I I]B"),
};

static const NativeTable bufTable = NATIVE_TABLE("stdlibbuf", stdlibbuf);

// Adds the table to the context and returns memoryAddNative's result.
int stdlibBuf(VmContext* context)
{
    return memoryAddNative(context, &bufTable, context, nullptr);
}
