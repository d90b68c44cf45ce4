// Dynamic-range compressor natives (type Compressor). Levels are measured
// per window, turned into dB through a table, smoothed by attack and
// release, and the resulting gain is ramped across the window.
// Products that can outgrow 32 bits (squares of loud accumulators, large
// make-up gains) are formed in 64 bits; buffer ranges likewise.
#include "sound/host_compressor.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// tlog[x] = 5120 * log10(x): dB * 256 of 20 log10.
static const uint16_t* compressorTlog()
{
    // Built once, on the first call, as a function-local static. Slot 0 stays 0 because log10(0)
    // has no finite value. The largest entry, tlog[511] = 5120 * 2.7084 ≈ 13867, still fits 16
    // bits.
    static const struct Table {
        uint16_t v[512];
        Table()
        {
            v[0] = 0;
            for (int x = 1; x < 512; x++) v[x] = (uint16_t)(5120.0 * log10((double)x));
        }
    } table;
    return table.v;
}

// Truncation toward zero into 32 bits; NaN gives 0, out-of-range saturates.
static int32_t ftrunc(float f)
{
    // Only NaN compares unequal to itself. The float 2147483647.0f rounds to 2^31, so the two
    // range tests catch exactly the values that int32_t cannot hold.
    if (!(f == f)) return 0;
    if (f >= 2147483647.0f) return INT32_MAX;
    if (f <= -2147483648.0f) return INT32_MIN;
    return (int32_t)f;
}

static float clampf(float v, float lo, float hi)
{
    if (v < lo) return lo;
    if (v > hi) return hi;
    return v;
}

// Clamps each setting to its range and converts it to fixed point. Returns null only when the
// allocation fails. For example, a threshold of -20 dB becomes -5120 in dB * 256.
CompressorState* CompressorCreate(VmContext* context, float threshold, float slope, float attack,
                                  float release, int32_t rate, float makeup, float maxGain,
                                  int32_t windowLog2, const CompressorState* previous, int32_t flags)
{
    CompressorState* c = (CompressorState*)calloc(1, sizeof(CompressorState));
    if (!c) return nullptr;
    threshold = clampf(threshold, -128.0f, 0.0f);
    slope = clampf(slope, 0.0f, 1.0f);
    attack = clampf(attack, 0.0001f, 10.0f);
    release = clampf(release, 0.0001f, 10.0f);
    makeup = clampf(makeup, -144.0f, 100.0f);
    // A window is 2^k frames; k beyond 30 would not fit a frame count.
    if (windowLog2 < 0) windowLog2 = 0;
    if (windowLog2 > 30) windowLog2 = 30;

    c->context = context;
    c->flags = flags;
    c->windowLog2 = windowLog2;
    c->windowLength = (int32_t)1 << windowLog2;
    c->threshold = ftrunc(256.0f * threshold);

    // slope - 1 is at most 0, so every table gain is at most unity. For example, with slope 0.5
    // the entry for 20 dB is 32768 * 10^(-0.5) ≈ 10362. Entry 0 is 32768, which still fits
    // uint16_t.
    float l = slope - 1.0f;
    // Coarse steps past 127 dB are reachable with RMS near -128 dB: they use
    // the same formula, in the slots the fine table leaves free.
    for (int i = 0; i < 256; i++)
        c->gainTable[i] = (uint16_t)ftrunc(32768.0f * powf(10.0f, (float)i * l / 20.0f));
    // Same curve at 1/256-dB steps, since i / 5120 = (i / 256) / 20. Multiplying a coarse entry by
    // a fine entry gives any envelope's gain.
    for (int i = 0; i < 256; i++)
        c->gainTable[256 + i] = (uint16_t)ftrunc(powf(10.0f, (float)i * l / 5120.0f) * 32768.0f);

    float n = (float)c->windowLength;
    // Integer division, so this counts whole windows per second. With rate 44100 and 256-frame
    // windows it is 172.
    float perWindow = (float)(rate / c->windowLength);
    // m is the attack coefficient per sample, and o and t are the attack and release coefficients
    // per window. With the 172 windows per second above and attack 0.01, o = 10^(-2/1.72) ≈ 0.069,
    // so attack ≈ 2252.
    float m = powf(10.0f, -2.0f / ((float)rate * attack));
    float o = powf(10.0f, -2.0f / (perWindow * attack));
    float t = powf(10.0f, -2.0f / (perWindow * release));
    c->attack = ftrunc(32768.0f * o);
    c->attackCorrection = ftrunc(32768.0f * ((1.0f - o) * m / (1.0f - m)) / n);
    c->release = ftrunc(32768.0f * t);
    // The make-up gain is linear * 256. For example, +6 dB gives 10^0.3 * 256 ≈ 510.
    c->makeup = ftrunc(256.0f * powf(10.0f, makeup / 20.0f));
    c->maxGain = ftrunc(32768.0f * maxGain);

    // Carrying gain, envelope and last excess over from the old record lets new settings continue
    // the running state without a jump in gain.
    if (previous) {
        c->gain = previous->gain;
        c->envelope = previous->envelope;
        c->lastExcess = previous->lastExcess;
    } else {
        // 32767 is the largest Q15 value, just below unity.
        c->gain = 32767;
        c->envelope = 0;
        c->lastExcess = 0;
    }
    return c;
}

// Returns the level in dBFS * 256, near 0 at full scale. A value of 512 or more is looked up as a
// >> 6, and the constants differ by 20 log10(64) * 256 = 9248 to make up for that shift. In RMS
// mode the table is halved, which gives 10 log10 of a power.
int32_t CompressorSampletodb(int32_t a, int rms)
{
    const uint16_t* tlog = compressorTlog();
    if (a < 0) a = 0;
    if (a > 32767) a = 32767;
    if (rms) return a < 512 ? (tlog[a] >> 1) - 10788 : (tlog[a >> 6] >> 1) - 6165;
    return a < 512 ? tlog[a] - 23119 : tlog[a >> 6] - 13871;
}

// The high byte of the envelope picks whole dB in the coarse table and the low byte picks 1/256 dB
// in the fine table. Their Q15 product is scaled by makeup / 256 and capped at maxGain. For
// example, envelope 5120 with slope 0.5 and makeup 256 gives 10362.
int32_t CompressorEToGain(const CompressorState* c, int32_t envelope)
{
    // The table covers envelopes 0 to 65535; a negative one is no excess.
    if (envelope < 0) envelope = 0;
    if (envelope > 65535) envelope = 65535;
    int64_t g = ((int64_t)c->gainTable[envelope >> 8] * c->gainTable[256 + (envelope & 255)]) >> 15;
    g = (g * c->makeup) >> 8;
    if (g > c->maxGain) g = c->maxGain;
    return (int32_t)g;
}

// Reads little-endian whatever the byte order of the host.
static inline int32_t bufRd32(const uint8_t* p)
{
    return (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
}

// src holds windowLength frames of two 32-bit samples (8 bytes per frame), and dst receives 4
// bytes per frame. Each sample is shifted down by 8 bits. The level is the mean of squares with
// RMS, the maximum with PEAK, and otherwise the mean of each frame's louder channel.
void CompressorProcesswindow(CompressorState* c, uint8_t* dst, const uint8_t* src)
{
    int64_t frames = c->windowLength;
    int rms = (c->flags & COMPRESSOR_RMS) != 0;
    int peak = (c->flags & COMPRESSOR_PEAK) != 0;
    int64_t acc = 0;
    for (int64_t i = 0; i < frames; i++) {
        int64_t l = bufRd32(src + 8 * i) >> 8;
        int64_t r = bufRd32(src + 8 * i + 4) >> 8;
        if (l < 0) l = -l;
        if (r < 0) r = -r;
        int64_t m = l > r ? l : r;
        if (rms) {
            int64_t h = m >> 1;
            acc += (h * h) >> 14;
        } else if (peak) {
            if (m > acc) acc = m;
        } else {
            acc += m;
        }
    }
    // windowLength is a power of two, so the shift takes the mean.
    if (!peak) acc >>= c->windowLog2;
    if (acc > 32767) acc = 32767;

    int32_t level = CompressorSampletodb((int32_t)acc, rms);
    // The excess is how far the level lies above the threshold, and 0 when the level is below it.
    int32_t excess = level > c->threshold ? level - c->threshold : 0;
    int64_t env = c->envelope;
    if (env < excess) {
        // The attack pulls the envelope up toward the new excess with the per-window coefficient.
        // The correction term adds the change in excess since the last window.
        env = excess + (((int64_t)c->attack * (env - c->lastExcess) +
                         (int64_t)c->attackCorrection * ((int64_t)c->lastExcess - excess)) >> 15);
    } else {
        // Toward the excess, not toward 0 dB: a steady level above the
        // threshold keeps its gain instead of pumping window by window.
        env = excess + (((env - excess) * c->release) >> 15);
    }
    if (env > INT32_MAX) env = INT32_MAX;
    if (env < INT32_MIN) env = INT32_MIN;
    c->envelope = (int32_t)env;
    c->lastExcess = excess;

    // The smoothed envelope sets the gain this window must reach by its end.
    int64_t target = CompressorEToGain(c, c->envelope);
    int64_t gain = c->gain;
    int64_t samples = 2 * frames;
    // Spreads the change linearly over both interleaved channels' samples. Because the division
    // truncates, the last sample can fall short, so c->gain is set to target exactly afterwards.
    int64_t step = (target - gain) / samples;   // toward zero
    for (int64_t i = 0; i < samples; i++) {
        int64_t v = bufRd32(src + 4 * i) >> 8;
        // Splits v into bits 15 and up, bits 8 to 14, and bits 0 to 7, so the sum equals v * gain
        // >> 15 in parts.
        int64_t out = ((((v >> 8) & 127) * gain) >> 7) + (((v & 255) * gain) >> 15) + (v >> 15) * gain;
        if (out > 32767) out = 32767;
        if (out < -32768) out = -32768;
        // Written as 16-bit little-endian samples.
        dst[2 * i] = (uint8_t)out;
        dst[2 * i + 1] = (uint8_t)((uint64_t)out >> 8);
        gain += step;
    }
    c->gain = (int32_t)target;
}

// ---------------------------------------------------------------------------
// Natives.

static void compressorRelease(VmContext*, void* record) { free(record); }

static const ExternalType compressorType = {"Compressor", compressorRelease, nullptr};

static CompressorState* _compressorGet(Value v) { return (CompressorState*)nativeRecord(v, &compressorType); }

// Stack slot 9 holds the first argument (threshold) and slot 0 the last (flags), matching the
// signature. Returns nil when creation fails.
static int compressorNew(VmThread* thread, void* userData)
{
    VmContext* context = (VmContext*)userData;
    float threshold = valToFloat(stackGet(thread, 9));
    float slope = valToFloat(stackGet(thread, 8));
    float attack = valToFloat(stackGet(thread, 7));
    float release = valToFloat(stackGet(thread, 6));
    int32_t rate = valToInt(stackGet(thread, 5));
    float makeup = valToFloat(stackGet(thread, 4));
    float maxGain = valToFloat(stackGet(thread, 3));
    int32_t windowLog2 = valToInt(stackGet(thread, 2));
    CompressorState* previous = _compressorGet(stackGet(thread, 1));
    int32_t flags = valToInt(stackGet(thread, 0));
    // userData is the context that compressorInit registered, and the thread's context is the
    // fallback.
    CompressorState* c = CompressorCreate(context ? context : thread->context, threshold, slope, attack,
                                          release, rate, makeup, maxGain, windowLog2, previous, flags);
    if (!c) {
        return nativeReturn(thread, 10, NIL);
    }
    nativePushRecord(thread, &compressorType, c, 0);
    return nativeReturnTop(thread, 10);
}

// dstFrame counts 4-byte output frames and srcFrame counts 8-byte input frames. Because srcBytes
// is at most twice outBytes, each whole window also fits dst. For example, 256-frame windows and
// 1000 frames process three windows and leave 232 frames. Returns the gain, or nil on bad
// arguments or no room.
static int bufStereoCompressor32to16(VmThread* thread, void*)
{
    Value dst = stackGet(thread, 5);
    int64_t dstFrame = valToInt(stackGet(thread, 4));
    Value src = stackGet(thread, 3);
    int64_t srcFrame = valToInt(stackGet(thread, 2));
    int64_t frames = valToInt(stackGet(thread, 1));
    CompressorState* c = _compressorGet(stackGet(thread, 0));
    Value result = NIL;
    if (c && frames >= 1 && dst != NIL && src != NIL && dstFrame >= 0 && srcFrame >= 0) {
        int64_t dstOffset = dstFrame * 4, srcOffset = srcFrame * 8;
        int64_t dstRoom = (int64_t)valStrLength(dst) - dstOffset;
        int64_t srcRoom = (int64_t)valStrLength(src) - srcOffset;
        int64_t outBytes = frames * 4;
        if (outBytes > dstRoom) outBytes = dstRoom;
        int64_t srcBytes = 2 * outBytes;
        if (srcBytes > srcRoom) srcBytes = srcRoom;
        if (outBytes > 0 && srcBytes > 0) {
            uint8_t* d = (uint8_t*)valStrStart(dst) + dstOffset;
            const uint8_t* s = (const uint8_t*)valStrStart(src) + srcOffset;
            int64_t window = c->windowLength;
            // Whole windows only; the caller passes a remainder again later.
            while (srcBytes >= window * 8) {
                CompressorProcesswindow(c, d, s);
                d += window * 4;
                s += window * 8;
                srcBytes -= window * 8;
            }
            result = valInt(c->gain);
        }
    }
    return nativeReturn(thread, 6, result);
}

// Each function row gives its name, arity and signature, and the flag constants are exported as
// integers.
static const NativeRow compressorRows[] = {
    NATIVE_ROW_TYPE("Compressor", 0),
    NATIVE_ROW_FUN("compressorNew", compressorNew, 10, "fun[F F F F I F F I Compressor I]Compressor"),
    NATIVE_ROW_FUN("bufStereoCompressor32to16", bufStereoCompressor32to16, 6, "fun[B I S I I Compressor]I"),
    NATIVE_ROW_CONST("COMPRESSOR_PREPROC", COMPRESSOR_PREPROC, "I"),
    NATIVE_ROW_CONST("COMPRESSOR_PEAK", COMPRESSOR_PEAK, "I"),
    NATIVE_ROW_CONST("COMPRESSOR_AVERAGE", COMPRESSOR_AVERAGE, "I"),
    NATIVE_ROW_CONST("COMPRESSOR_RMS", COMPRESSOR_RMS, "I"),
};

static const NativeTable compressorTable = NATIVE_TABLE("compressor", compressorRows);

// Passes the context as the natives' userData, which compressorNew reads.
int compressorInit(VmContext* context)
{
    return memoryAddNative(context, &compressorTable, context, nullptr);
}
