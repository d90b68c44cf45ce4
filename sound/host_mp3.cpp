// MP3 natives over LAME: its encoder, and its built-in decoder behind the
// small decoder interface of this file (AllocMP3 ... FormatMP3).
#include "sound/host_mp3.h"

#include <cstdlib>
#include <cstring>

#include "sound/codec.h"

static const int32_t MP3_RATES[9] = {44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000};

// kbit/s by bit-rate index: MPEG-1, then MPEG-2 and 2.5; layers I, II, III.
static const int16_t MP3_KBITS[2][3][15] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
};

int32_t mp3FrameLength(const unsigned char* h)
{
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return 0;
    int version = h[1] >> 3 & 3;        // 0 MPEG-2.5, 1 reserved, 2 MPEG-2, 3 MPEG-1
    int layer = 4 - (h[1] >> 1 & 3);    // 4 reserved
    int bitrate = h[2] >> 4;            // 0 free format, 15 bad
    int rate = h[2] >> 2 & 3;
    int padding = h[2] >> 1 & 1;
    if (version == 1 || layer == 4 || bitrate == 0 || bitrate == 15 || rate == 3 || (h[3] & 3) == 2) return 0;
    int32_t hz = MP3_RATES[(version == 3 ? 0 : version == 2 ? 3 : 6) + rate];
    int32_t bits = MP3_KBITS[version != 3][layer - 1][bitrate] * 1000;
    if (layer == 1) return (12 * bits / hz + padding) * 4;
    // Layer III frames of MPEG-2 and 2.5 hold half the samples.
    return (layer == 3 && version != 3 ? 72 : 144) * bits / hz + padding;
}

// ---------------------------------------------------------------------------
// Decoder interface.

// The decoder would write its complaints on the standard error.
static void mp3Quiet(const char*, va_list) {}

MP3State* AllocMP3() { return (MP3State*)calloc(1, sizeof(MP3State)); }

void ReleaseMP3(MP3State* mp) { free(mp); }

int InitMP3(MP3State* mp)
{
    mp->hip = hip_decode_init();
    if (!mp->hip) return -1;
    hip_set_errorf(mp->hip, mp3Quiet);
    hip_set_debugf(mp->hip, mp3Quiet);
    hip_set_msgf(mp->hip, mp3Quiet);
    mp->channels = 0;
    mp->rateIndex = 0;
    return 0;
}

void ExitMP3(MP3State* mp)
{
    if (mp && mp->hip) hip_decode_exit(mp->hip);
    if (mp) mp->hip = nullptr;
}

int decodeMP3(MP3State* mp, const char* in, int32_t size, char* out, int32_t outSize, int32_t* done)
{
    // One frame is at most 1152 samples a channel; the decoder's own limit
    // is 4096 samples in all.
    short left[4096], right[4096];
    unsigned char none = 0;
    mp3data_struct info;
    memset(&info, 0, sizeof(info));
    *done = 0;
    if (!mp->hip) return MP3_ERR;
    int n = hip_decode1_headers(mp->hip, in ? (unsigned char*)in : &none, in && size > 0 ? (size_t)size : 0,
                                left, right, &info);
    // The decoder gives nothing for some whole frames (the first one of a
    // stream among them) as it does when it needs more input: a frame
    // already buffered must still come out now.
    for (int retry = 0; n == 0 && retry < 2; retry++)
        n = hip_decode1_headers(mp->hip, &none, 0, left, right, &info);
    if (info.header_parsed) {
        mp->channels = info.stereo;
        mp->rateIndex = -1;
        for (int i = 0; i < 9; i++)
            if (MP3_RATES[i] == info.samplerate) mp->rateIndex = i;
    }
    if (n < 0) return MP3_ERR;
    if (n == 0) return MP3_NEED_MORE;
    if (n > 4096) n = 4096;
    int channels = info.stereo == 2 ? 2 : 1;
    int32_t frames = outSize / (2 * channels);
    if (n > frames) n = frames;
    for (int i = 0; i < n; i++) {
        codecPut16(out + 2 * channels * i, left[i]);
        if (channels == 2) codecPut16(out + 4 * i + 2, right[i]);
    }
    *done = 2 * channels * n;
    return MP3_OK;
}

int FormatMP3(MP3State* mp, int32_t* rateIndex)
{
    if (rateIndex) *rateIndex = mp->rateIndex;
    return mp->channels;
}

// ---------------------------------------------------------------------------
// Decoder record.

Mp3decode* Mp3decodeCreate(VmContext* context)
{
    Mp3decode* d = (Mp3decode*)calloc(1, sizeof(Mp3decode));
    if (!d) return nullptr;
    d->mp = AllocMP3();
    d->output = bufferCreate();
    if (!d->mp || !d->output || InitMP3(d->mp)) {
        ReleaseMP3(d->mp);
        bufferDelete(d->output);
        free(d);
        return nullptr;
    }
    d->context = context;
    d->syncLeft = -1;
    d->syncFresh = 1;
    return d;
}

void Mp3decodeDelete(Mp3decode* d)
{
    if (!d) return;
    ExitMP3(d->mp);
    ReleaseMP3(d->mp);
    bufferDelete(d->output);
    free(d);
}

static void _mp3decodeRun(Mp3decode* d, const char* bytes, int32_t length)
{
    int32_t done = 0;
    int ret = decodeMP3(d->mp, bytes, length, d->pcm, MP3DECODE_AREA, &done);
    while (ret == MP3_OK) {
        d->channels = FormatMP3(d->mp, &d->rateIndex);
        bufferAddstr(d->output, d->pcm, done);
        // Frames already buffered come out without new input.
        ret = decodeMP3(d->mp, nullptr, 0, d->pcm, MP3DECODE_AREA, &done);
    }
}

// Whether the header h belongs to the stream in sync: same version, layer
// and rate (bit rate, padding and mode may change from frame to frame).
static int _mp3syncSameKind(const unsigned char* kind, const unsigned char* h)
{
    return (h[1] & 0xFE) == kind[0] && (h[2] & 0x0C) == kind[1];
}

// Passes the held bytes on as far as they are known to be frames. Junk
// (another format, a damaged stretch) holds what looks like frame headers
// here and there, rarely one whose length lands on another header: the
// decoder would play any of them. At the end of the stream a frame that
// waits for the header after it goes as it is.
static void _mp3syncScan(Mp3decode* d, int end)
{
    unsigned char* b = d->syncHold;
    int32_t held = d->syncHeld, pos = 0;
    while (pos < held) {
        if (d->syncLeft > 0) {
            int32_t n = held - pos < d->syncLeft ? held - pos : d->syncLeft;
            _mp3decodeRun(d, (const char*)b + pos, n);
            d->syncLeft -= n;
            pos += n;
            continue;
        }
        if (held - pos < 4) break;
        const unsigned char* h = b + pos;
        int32_t length = mp3FrameLength(h);
        if (d->syncLeft == 0) {
            // Where the last frame ends: no need to look further.
            if (length > 0 && _mp3syncSameKind(d->syncKind, h)) {
                d->syncLeft = length;
                continue;
            }
            d->syncLeft = -1;
        }
        if (length == 0) {
            d->syncFresh = 0;
            pos++;
            continue;
        }
        unsigned char kind[2] = {(unsigned char)(h[1] & 0xFE), (unsigned char)(h[2] & 0x0C)};
        if (held - pos >= length + 4) {
            const unsigned char* next = h + length;
            if (!mp3FrameLength(next) || !_mp3syncSameKind(kind, next)) {
                d->syncFresh = 0;
                pos++;
                continue;
            }
        } else if (!end && !(d->syncFresh && pos == 0 && held == length)) {
            // The next header is still to come. A frame that opens the
            // stream and ends where the bytes so far end goes at once, as
            // a stream of one frame does, whole or in slices.
            break;
        }
        memcpy(d->syncKind, kind, 2);
        d->syncLeft = length;
        d->syncFresh = 0;
    }
    memmove(b, b + pos, (size_t)(held - pos));
    d->syncHeld = held - pos;
}

static void _mp3syncFeed(Mp3decode* d, const char* bytes, int32_t length)
{
    while (length > 0) {
        // A scan leaves less than the longest frame and a header held.
        int32_t n = MP3SYNC_HOLD - d->syncHeld;
        if (n > length) n = length;
        memcpy(d->syncHold + d->syncHeld, bytes, (size_t)n);
        d->syncHeld += n;
        bytes += n;
        length -= n;
        _mp3syncScan(d, 0);
    }
}

// Whether byte c can stand at index i of an ID3v2 header: "ID3", two
// version bytes below 0xFF, the flags, a size of four 7-bit bytes.
static int _mp3tagFits(int32_t i, unsigned char c)
{
    if (i < 3) return c == (unsigned char)"ID3"[i];
    if (i < 5) return c != 0xFF;
    return i == 5 || c < 0x80;
}

// The decoder would take a tag's bytes for frames (a picture or UTF-16
// text holds what looks like frame headers), so the tags opening the stream
// are skipped, one after the other, as their bytes arrive.
void Mp3decodeDecode(Mp3decode* d, const char* bytes, int32_t length)
{
    int32_t from = 0;                  // the bytes from here go to the decoder
    int32_t carried = d->tagHeld;      // header bytes held from earlier slices
    for (int32_t i = 0; d->tagHeld >= 0 && i < length;) {
        if (d->tagSkip > 0) {
            int32_t n = length - i < d->tagSkip ? length - i : d->tagSkip;
            d->tagSkip -= n;
            i += n;
            from = i;
            continue;
        }
        unsigned char c = (unsigned char)bytes[i++];
        if (!_mp3tagFits(d->tagHeld, c)) {
            // Not a tag: its bytes are the stream's.
            d->tagHeld = -1;
            if (carried > 0) _mp3syncFeed(d, (const char*)d->tagHead, carried);
            break;
        }
        d->tagHead[d->tagHeld++] = c;
        if (d->tagHeld == 10) {
            const unsigned char* h = d->tagHead;
            d->tagSkip = h[6] << 21 | h[7] << 14 | h[8] << 7 | h[9];
            if (h[5] & 0x10) d->tagSkip += 10;   // footer
            d->tagHeld = 0;
            carried = 0;
            from = i;
        }
    }
    if (length == 0) {
        // The end: the start of a tag header that never came whole is the
        // stream's, and a frame found last goes without the next header.
        if (d->tagHeld > 0 && d->tagSkip == 0) {
            int32_t held = d->tagHeld;
            d->tagHeld = -1;
            _mp3syncFeed(d, (const char*)d->tagHead, held);
        }
        _mp3syncScan(d, 1);
        return;
    }
    // Before the stream is past its tags the decoder has nothing of it.
    if (d->tagHeld < 0) _mp3syncFeed(d, bytes + from, length - from);
}

// ---------------------------------------------------------------------------
// Encoder.

Mp3encode* Mp3encodeCreate(VmContext* context)
{
    Mp3encode* e = (Mp3encode*)calloc(1, sizeof(Mp3encode));
    if (!e) return nullptr;
    e->output = bufferCreate();
    if (!e->output) {
        free(e);
        return nullptr;
    }
    e->context = context;
    return e;
}

void Mp3encodeDelete(Mp3encode* e)
{
    if (!e) return;
    if (e->lame) lame_close(e->lame);
    free(e->area);
    bufferDelete(e->output);
    free(e);
}

int Mp3encodeBegin(Mp3encode* e, int32_t bitrate, int32_t channels, int32_t inRate, int32_t outRate,
                   int32_t quality, int32_t preset, int32_t optimisation)
{
    e->lame = lame_init();
    if (!e->lame) return -1;
    e->stereo = channels != 1;
    lame_set_errorf(e->lame, mp3Quiet);
    lame_set_debugf(e->lame, mp3Quiet);
    lame_set_msgf(e->lame, mp3Quiet);
    lame_set_in_samplerate(e->lame, inRate);
    lame_set_bWriteVbrTag(e->lame, 0);
    lame_set_mode(e->lame, e->stereo ? STEREO : MONO);
    lame_set_num_channels(e->lame, e->stereo ? 2 : 1);
    lame_set_VBR(e->lame, vbr_off);
    lame_set_brate(e->lame, bitrate);
    lame_set_out_samplerate(e->lame, outRate);
    lame_set_strict_ISO(e->lame, 1);
    lame_set_quality(e->lame, quality);
    // Adjusted padding, the only kind the library still knows, is its default.
    if (optimisation) lame_set_asm_optimizations(e->lame, optimisation, 0);
    if (preset) lame_set_preset(e->lame, preset);
    if (lame_init_params(e->lame)) {
        memoryPrintf(e->context, LOG_DIAG, "#Mp3encode : ERROR in lame_init_params\n");
        return -1;
    }
    e->frameSamples = (e->stereo ? 2 : 1) * 1152;
    e->areaSize = 1152 * 5 / 4 + 7200;
    e->area = (unsigned char*)malloc((size_t)e->areaSize);
    if (!e->area) {
        e->areaSize = 0;
        return -1;
    }
    return 0;
}

void Mp3encodeEncode(Mp3encode* e, const short* samples, int32_t count)
{
    if (e->stereo) count /= 2;
    int64_t need = (int64_t)count * 135 / 100 + 7200;
    if (need > INT32_MAX) return;
    if (e->areaSize < need) {
        unsigned char* area = (unsigned char*)malloc((size_t)need);
        if (!area) return;
        free(e->area);
        e->area = area;
        e->areaSize = (int32_t)need;
    }
    int r;
    // LAME reads the samples and never writes them.
    if (e->stereo)
        r = lame_encode_buffer_interleaved(e->lame, (short*)samples, count, e->area, e->areaSize);
    else
        r = lame_encode_buffer(e->lame, samples, samples, count, e->area, e->areaSize);
    if (r > 0) bufferAddstr(e->output, e->area, r);
    r = lame_encode_flush_nogap(e->lame, e->area, e->areaSize);
    if (r > 0) bufferAddstr(e->output, e->area, r);
}

void Mp3encodeEnd(Mp3encode* e)
{
    int r = lame_encode_flush(e->lame, e->area, e->areaSize);
    if (r < 0) {
        memoryPrintf(e->context, LOG_DIAG, "#Mp3encode : ERROR in lame_encode_flush => ERR_BUFFER_TOO_SMALL\n");
        return;
    }
    bufferAddstr(e->output, e->area, r);
}

// ---------------------------------------------------------------------------
// Natives.

static void mp3eRelease(VmContext*, void* record) { Mp3encodeDelete((Mp3encode*)record); }

static const ExternalType mp3eType = {"mp3e", mp3eRelease, nullptr};

static void mp3Release(VmContext*, void* record) { Mp3decodeDelete((Mp3decode*)record); }

static const ExternalType mp3Type = {"mp3", mp3Release, nullptr};

static Mp3encode* _mp3encodeGet(Value v) { return (Mp3encode*)nativeRecord(v, &mp3eType); }
static Mp3decode* _mp3decodeGet(Value v) { return (Mp3decode*)nativeRecord(v, &mp3Type); }

// What the library allocates for one encoder and one decoder, about (as
// measured): the collector counts it with the record.
enum { MP3_ENCODER_STATE = 384 << 10, MP3_DECODER_STATE = 20 << 10 };

static int mp3eCreate(VmThread* thread, void* userData)
{
    VmContext* context = userData ? (VmContext*)userData : thread->context;
    int32_t args[7];
    for (int i = 0; i < 7; i++) args[i] = valToInt(stackGet(thread, 6 - i));
    Mp3encode* e = Mp3encodeCreate(context);
    if (e && Mp3encodeBegin(e, args[0], args[1], args[2], args[3], args[4], args[5], args[6])) {
        Mp3encodeDelete(e);
        e = nullptr;
    }
    nativePushRecord(thread, &mp3eType, e, e ? sizeof(Mp3encode) + (size_t)e->areaSize + MP3_ENCODER_STATE : 0);
    return nativeReturnTop(thread, 7);
}

// Whole 16-bit samples; the slice starts on an even byte, so they are aligned.
static int32_t mp3eFeed(void* record, const char* bytes, int32_t length)
{
    int32_t samples = length / 2;
    Mp3encodeEncode((Mp3encode*)record, (const short*)(const void*)bytes, samples);
    return length;
}

static void mp3eFlush(void* record) { Mp3encodeEnd((Mp3encode*)record); }

static int mp3eProcess(VmThread* thread, void*)
{
    Mp3encode* e = _mp3encodeGet(stackGet(thread, 3));
    Value start = stackGet(thread, 1);
    if (start != NIL) stackSet(thread, 1, valInt(valToInt(start) & ~1));
    return codecProcess(thread, e, mp3eFeed, e ? e->output : nullptr);
}

static int mp3eDestroy(VmThread* thread, void*)
{
    Mp3encode* e = _mp3encodeGet(stackGet(thread, 0));
    return codecDestroy(thread, e, mp3eFlush, e ? e->output : nullptr, 0);
}

static int mp3Create(VmThread* thread, void* userData)
{
    Mp3decode* d = Mp3decodeCreate(userData ? (VmContext*)userData : thread->context);
    nativePushRecord(thread, &mp3Type, d, sizeof(Mp3decode) + MP3_DECODER_STATE);
    return 0;
}

static int32_t mp3Feed(void* record, const char* bytes, int32_t length)
{
    Mp3decodeDecode((Mp3decode*)record, bytes, length);
    return length;
}

static int mp3Process(VmThread* thread, void*)
{
    Mp3decode* d = _mp3decodeGet(stackGet(thread, 3));
    // Only what this call decodes is returned.
    if (d) bufferReinit(d->output);
    return codecProcess(thread, d, mp3Feed, d ? d->output : nullptr);
}

static int mp3Destroy(VmThread* thread, void*)
{
    Value v = stackGet(thread, 0);
    if (_mp3decodeGet(v)) memoryExternalRelease(thread->context, valToBlock(v));
    return 0;
}

static int mp3Stereo(VmThread* thread, void*)
{
    Mp3decode* d = _mp3decodeGet(stackGet(thread, 0));
    stackSet(thread, 0, d ? valInt(d->channels) : NIL);
    return 0;
}

static int mp3Freq(VmThread* thread, void*)
{
    Mp3decode* d = _mp3decodeGet(stackGet(thread, 0));
    Value v = NIL;
    if (d) v = valInt(d->rateIndex >= 0 && d->rateIndex < 9 ? MP3_RATES[d->rateIndex] : 0);
    stackSet(thread, 0, v);
    return 0;
}

static const NativeRow mp3Rows[] = {
    NATIVE_ROW_TYPE("MP3e", 0),
    NATIVE_ROW_FUN("mp3eCreate", mp3eCreate, 7, "fun[I I I I I I I]MP3e"),
    NATIVE_ROW_FUN("mp3eProcess", mp3eProcess, 4, "fun[MP3e S I I]S"),
    NATIVE_ROW_FUN("mp3eDestroy", mp3eDestroy, 1, "fun[MP3e]S"),
    NATIVE_ROW_TYPE("MP3", 0),
    NATIVE_ROW_FUN("mp3Create", mp3Create, 0, "fun[]MP3"),
    NATIVE_ROW_FUN("mp3Process", mp3Process, 4, "fun[MP3 S I I]S"),
    NATIVE_ROW_FUN("mp3Destroy", mp3Destroy, 1, "fun[MP3]MP3"),
    NATIVE_ROW_FUN("mp3Stereo", mp3Stereo, 1, "fun[MP3]I"),
    NATIVE_ROW_FUN("mp3Freq", mp3Freq, 1, "fun[MP3]I"),
};

static const NativeTable mp3Table = NATIVE_TABLE("mp3", mp3Rows);

int mp3Init(VmContext* context)
{
    return memoryAddNative(context, &mp3Table, context, nullptr);
}
