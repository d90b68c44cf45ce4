// Ogg Vorbis natives. The decoder reads a private copy of the file through
// memory callbacks, so the program's string may die or change meanwhile.
// The encoder takes slices of 16-bit PCM and returns the pages produced.
#include "sound/host_ogg.h"

#include <cstdlib>
#include <cstring>

#include <vorbis/vorbisenc.h>

#include "sound/codec.h"

// ---------------------------------------------------------------------------
// Decoder.

static size_t oggReadSource(void* ptr, size_t size, size_t count, void* datasource)
{
    // Positions stay within 0..size, since this callback advances by no more than what is left and
    // oggSeek clamps, so left is never negative.
    Oggsrc* src = (Oggsrc*)datasource;
    size_t left = (size_t)(src->size - src->position);
    size_t want = size * count;
    // When size * count wraps, dividing back by count no longer gives size; such a request is
    // treated as asking for everything that is left.
    if (count && want / count != size) want = left;   // overflowing request: whatever is left
    if (want > left) want = left;
    if (want) memcpy(ptr, src->data + src->position, want);
    // The return value and the advance are both counted in bytes, not in items of size bytes.
    src->position += (int32_t)want;
    return want;
}

static int oggSeek(void* datasource, ogg_int64_t offset, int origin)
{
    Oggsrc* src = (Oggsrc*)datasource;
    // Origin 1 counts from the current position, 2 from the end, and any other value from the
    // start of the copy.
    int64_t base = origin == 1 ? src->position : origin == 2 ? src->size : 0;
    // Offsets beyond any file size saturate before the sum can overflow.
    if (offset > INT32_MAX) offset = INT32_MAX;
    if (offset < -(int64_t)INT32_MAX) offset = -(int64_t)INT32_MAX;
    int64_t p = base + offset;
    // The result is clamped to the copy rather than refused, so this never reports failure: with
    // size 100 and position 90, an offset of +20 from the current position lands on 100.
    if (p < 0) p = 0;
    if (p > src->size) p = src->size;
    src->position = (int32_t)p;
    return 0;
}

// There is nothing to close here; oggsrcDelete frees the copy itself after ov_clear.
static int oggClose(void*) { return 0; }

static long oggTell(void* datasource) { return ((Oggsrc*)datasource)->position; }

Oggsrc* oggsrcCreate(VmContext* context, const char* bytes, int32_t size)
{
    Oggsrc* src = (Oggsrc*)calloc(1, sizeof(Oggsrc));
    // At least one byte is allocated, so an empty file still gets a pointer and a null result
    // below can only mean allocation failed.
    char* copy = (char*)malloc(size > 0 ? (size_t)size : 1);
    if (!src || !copy) {
        free(src);
        free(copy);
        return nullptr;
    }
    if (size > 0) memcpy(copy, bytes, (size_t)size);
    src->context = context;
    src->data = copy;
    src->size = size;
    // The four callbacks go in the order vorbisfile's structure takes them: read, seek, close,
    // tell.
    ov_callbacks callbacks = {oggReadSource, oggSeek, oggClose, oggTell};
    // On failure vorbisfile has already cleared its handle.
    if (ov_open_callbacks(src, &src->file, nullptr, 0, callbacks) < 0) {
        memoryPrintf(context, LOG_DIAG, "##Ogg : could not initiate Ogg context\n");
        free(copy);
        free(src);
        return nullptr;
    }
    // The -1 asks for the current link, which right after opening is the first; its layout becomes
    // the one reported to the program.
    vorbis_info* info = ov_info(&src->file, -1);
    src->channels = info ? info->channels : 0;
    src->rate = info ? (int32_t)info->rate : 0;
    int32_t streams = (int32_t)ov_streams(&src->file);
    src->links = 1;
    // Counts the leading links that share the first link's channels and rate: with three links
    // whose second is mono and whose first is stereo, links stays 1.
    for (; src->links < streams; src->links++) {
        vorbis_info* next = ov_info(&src->file, src->links);
        if (!next || next->channels != src->channels || next->rate != src->rate) break;
    }
    // When every link matches, the whole file's total is taken; otherwise only the matching
    // leading links are summed, as reading stops where they end.
    if (src->links == streams) {
        src->frames = (int32_t)ov_pcm_total(&src->file, -1);
    } else {
        ogg_int64_t frames = 0;
        for (int32_t i = 0; i < src->links; i++) frames += ov_pcm_total(&src->file, i);
        src->frames = (int32_t)frames;
    }
    // vorbisfile opens a chain whose first link holds a single page of
    // sound past that link: the reading starts again at the first sample.
    if (streams > 1) ov_pcm_seek(&src->file, 0);
    return src;
}

void oggsrcDelete(Oggsrc* src)
{
    if (!src) return;
    // The handle is cleared before the copy is freed, since vorbisfile reads through callbacks
    // that use src.
    ov_clear(&src->file);
    free(src->data);
    free(src);
}

int32_t oggsrcReadsamples(Oggsrc* src, char* area, int32_t frames)
{
    // Two bytes per sample, with at least one channel counted: stereo gives 4 bytes a frame. The
    // caller keeps frames * frameBytes within int32.
    int32_t frameBytes = 2 * (src->channels > 0 ? src->channels : 1);
    int32_t want = frames * frameBytes;
    // The area is zeroed first, so any part that no read fills is silence.
    memset(area, 0, (size_t)want);
    int32_t got = 0;
    while (got < want && !src->ended) {
        int link = 0;
        // Asks for little-endian (0), 16-bit (2), signed (1) samples; link receives the number of
        // the link the returned PCM belongs to.
        long r = ov_read(&src->file, area + got, want - got, 0, 2, 1, &link);
        // Zero means the end of the stream, and a negative value an error or a gap; either one
        // stops the reading with what was obtained so far.
        if (r <= 0) break;
        // That PCM has another layout than the one the program was told.
        if (link >= src->links) {
            src->ended = 1;
            break;
        }
        got += (int32_t)r;
    }
    // Rounds down to whole frames: 4102 bytes obtained in stereo give 4100.
    return got - got % frameBytes;
}

// ---------------------------------------------------------------------------
// Encoder.

static int oggAppendPage(Oggencode* e)
{
    // The page's header and body are appended in that order; the result is nonzero once that page
    // ends the logical stream.
    bufferAddstr(e->output, e->page.header, (int32_t)e->page.header_len);
    bufferAddstr(e->output, e->page.body, (int32_t)e->page.body_len);
    return ogg_page_eos(&e->page);
}

Oggencode* oggencodeCreate(VmContext* context, int stereo, int32_t rate, int32_t quality)
{
    Oggencode* e = (Oggencode*)calloc(1, sizeof(Oggencode));
    if (!e) return nullptr;
    e->output = bufferCreate();
    if (!e->output) {
        free(e);
        return nullptr;
    }
    vorbis_info_init(&e->info);
    // The encoder is always set up for 2 channels, with quality in tenths: 4 asks Vorbis for 0.4.
    if (vorbis_encode_init_vbr(&e->info, 2, rate, (float)quality / 10.0f)) {
        vorbis_info_clear(&e->info);
        bufferDelete(e->output);
        free(e);
        return nullptr;
    }
    vorbis_comment_init(&e->comment);
    if (vorbis_analysis_init(&e->dsp, &e->info)) {
        vorbis_comment_clear(&e->comment);
        vorbis_info_clear(&e->info);
        bufferDelete(e->output);
        free(e);
        return nullptr;
    }
    vorbis_block_init(&e->dsp, &e->block);
    // The stream's serial number comes from rand().
    ogg_stream_init(&e->stream, rand());
    e->stereoInput = stereo ? 1 : 0;
    e->context = context;

    ogg_packet header, comments, codebooks;
    // Vorbis requires its three header packets at the front of the stream, in this order.
    vorbis_analysis_headerout(&e->dsp, &e->comment, &header, &comments, &codebooks);
    ogg_stream_packetin(&e->stream, &header);
    ogg_stream_packetin(&e->stream, &comments);
    ogg_stream_packetin(&e->stream, &codebooks);
    // The headers get pages of their own, before any audio.
    while (ogg_stream_flush(&e->stream, &e->page)) oggAppendPage(e);
    return e;
}

void oggencodeDelete(Oggencode* e)
{
    if (!e) return;
    // Each part is torn down in the reverse order of its setup in oggencodeCreate.
    ogg_stream_clear(&e->stream);
    vorbis_block_clear(&e->block);
    vorbis_dsp_clear(&e->dsp);
    vorbis_comment_clear(&e->comment);
    vorbis_info_clear(&e->info);
    bufferDelete(e->output);
    free(e);
}

// Writes out every block Vorbis has ready; 1 once the last page is out.
static int oggDrain(Oggencode* e)
{
    // Each ready block is analysed and passed through bitrate management; its packets enter the
    // stream, and every page filled by them is appended at once.
    while (vorbis_analysis_blockout(&e->dsp, &e->block) == 1) {
        vorbis_analysis(&e->block, nullptr);
        vorbis_bitrate_addblock(&e->block);
        while (vorbis_bitrate_flushpacket(&e->dsp, &e->packet)) {
            ogg_stream_packetin(&e->stream, &e->packet);
            while (ogg_stream_pageout(&e->stream, &e->page))
                if (oggAppendPage(e)) return 1;
        }
    }
    return 0;
}

int32_t oggencodeEncode(Oggencode* e, const char* bytes, int32_t length)
{
    // Once the stream is ended Vorbis takes no more samples.
    if (e->ended) return length;
    // Input is taken in slices no larger than the areas: 4096 stereo bytes or 2048 mono bytes,
    // either way at most 1024 frames.
    int32_t position = 0;
    for (;;) {
        int32_t frames;
        if (e->stereoInput) {
            int32_t chunk = length - position;
            if (chunk > OGGENCODE_STEREO_AREA) chunk = OGGENCODE_STEREO_AREA;
            memcpy(e->stereo, bytes + position, (size_t)chunk);
            position += chunk;
            frames = chunk / 4;
        } else {
            int32_t chunk = length - position;
            if (chunk > OGGENCODE_MONO_AREA) chunk = OGGENCODE_MONO_AREA;
            memcpy(e->mono, bytes + position, (size_t)chunk);
            position += chunk;
            frames = chunk / 2;
            // Each mono sample is copied into both channels, since the encoder is always stereo.
            for (int32_t i = 0; i < frames; i++) {
                memcpy(e->stereo + 4 * i, e->mono + 2 * i, 2);
                memcpy(e->stereo + 4 * i + 2, e->mono + 2 * i, 2);
            }
        }
        if (frames > 0) {
            // Asks for room for 1024 frames, the most any slice can hold in either layout.
            float** area = vorbis_analysis_buffer(&e->dsp, OGGENCODE_STEREO_AREA / 4);
            for (int32_t i = 0; i < frames; i++) {
                // Samples are scaled by 1/32768, so -32768 maps to -1.0.
                area[0][i] = (float)codecGet16(e->stereo + 4 * i) / 32768.0f;
                area[1][i] = (float)codecGet16(e->stereo + 4 * i + 2) / 32768.0f;
            }
            vorbis_analysis_wrote(&e->dsp, frames);
        } else if (length != 0) {
            break;
        } else {
            // An empty call tells Vorbis the input is over, so the drain below writes the final
            // pages.
            vorbis_analysis_wrote(&e->dsp, 0);
            e->ended = 1;
        }
        // The stream is marked ended once the end-of-stream page is out, whether it came from the
        // end of input or not, so later calls write nothing.
        if (oggDrain(e)) e->ended = 1;
        if (e->ended) break;
    }
    // Returns length whatever part was taken.
    return length;
}

// ---------------------------------------------------------------------------
// Natives.

static void oggRelease(VmContext*, void* record) { oggsrcDelete((Oggsrc*)record); }

static const ExternalType oggType = {"ogg", oggRelease, nullptr};

static void oggeRelease(VmContext*, void* record) { oggencodeDelete((Oggencode*)record); }

static const ExternalType oggeType = {"ogge", oggeRelease, nullptr};

// A null result is treated below as having no decoder.
static Oggsrc* _oggsrcGet(Value v) { return (Oggsrc*)nativeRecord(v, &oggType); }
static Oggencode* _oggencodeGet(Value v) { return (Oggencode*)nativeRecord(v, &oggeType); }

// What the library allocates for one decoder and one encoder, about (as
// measured): the collector counts it with the record.
enum { OGG_DECODER_STATE = 64 << 10, OGG_ENCODER_STATE = 384 << 10 };

static int oggCreate(VmThread* thread, void*)
{
    Value data = stackGet(thread, 0);
    // A nil string, or bytes vorbisfile cannot open, leaves nil as the result.
    Oggsrc* src = data == NIL ? nullptr : oggsrcCreate(thread->context, valStrStart(data), valStrLength(data));
    if (!src) {
        stackSet(thread, 0, NIL);
        return 0;
    }
    int32_t channels = src->channels, rate = src->rate, frames = src->frames;
    // The collector is charged for the record, the private copy and the estimated library state
    // together.
    if (nativePushRecord(thread, &oggType, src, sizeof(Oggsrc) + (size_t)src->size + OGG_DECODER_STATE) == NIL) {
        return nativeReturnTop(thread, 1);
    }
    // The record and the three counts form the 4-element result that the signature [Ogg I I I]
    // declares.
    stackPush(thread, valInt(channels));
    stackPush(thread, valInt(rate));
    stackPush(thread, valInt(frames));
    stackDeftab(thread, 4);
    return nativeReturnTop(thread, 1);
}

static int oggRead(VmThread* thread, void*)
{
    // Slot 1 holds the decoder and slot 0 the number of frames wanted.
    Oggsrc* src = _oggsrcGet(stackGet(thread, 1));
    int64_t frames = valToInt(stackGet(thread, 0));
    if (!src) {
        stackPush(thread, NIL);
    } else if (frames <= 0) {
        // A count of zero or less gives an empty string rather than nil.
        stackPushbinary(thread, "", 0);
    } else {
        // No read gives more than the whole stream.
        if (src->frames > 0 && frames > src->frames) frames = src->frames;
        int64_t frameBytes = 2 * (int64_t)(src->channels > 0 ? src->channels : 1);
        // Keeps the byte count within int32 for the allocation and for oggsrcReadsamples: in
        // stereo, at most 536870911 frames.
        if (frames * frameBytes > INT32_MAX) frames = INT32_MAX / frameBytes;
        char* area = (char*)malloc((size_t)(frames * frameBytes));
        if (!area) {
            stackPush(thread, NIL);
        } else {
            int32_t got = oggsrcReadsamples(src, area, (int32_t)frames);
            // The string can be shorter than asked, and is empty once the readable links are used
            // up.
            stackPushbinary(thread, area, got);
            free(area);
        }
    }
    return nativeReturnTop(thread, 2);
}

static int oggDestroy(VmThread* thread, void*)
{
    Value v = stackGet(thread, 0);
    // Only a value that really holds a decoder is released; the value itself stays on the stack as
    // the result.
    if (_oggsrcGet(v)) memoryExternalRelease(thread->context, valToBlock(v));
    return 0;
}

// Reports every byte as taken, since oggencodeEncode always consumes its whole input.
static int32_t oggeFeed(void* record, const char* bytes, int32_t length)
{
    oggencodeEncode((Oggencode*)record, bytes, length);
    return length;
}

// An empty slice ends the stream, so its last pages reach the output buffer.
static void oggeFlush(void* record) { oggencodeEncode((Oggencode*)record, "", 0); }

static int oggeCreate(VmThread* thread, void*)
{
    // The arguments sit in slot 2 (stereo), slot 1 (rate) and slot 0 (quality); a failed create
    // pushes a null record with no size charged.
    int stereo = valToInt(stackGet(thread, 2)) != 0;
    int32_t rate = valToInt(stackGet(thread, 1));
    int32_t quality = valToInt(stackGet(thread, 0));
    Oggencode* e = oggencodeCreate(thread->context, stereo, rate, quality);
    nativePushRecord(thread, &oggeType, e, e ? sizeof(Oggencode) + OGG_ENCODER_STATE : 0);
    return nativeReturnTop(thread, 3);
}

static int oggeProcess(VmThread* thread, void*)
{
    // The encoder is in slot 3, below the string and two integers that the signature [Ogge S I I]
    // declares.
    Oggencode* e = _oggencodeGet(stackGet(thread, 3));
    return codecProcess(thread, e, oggeFeed, e ? e->output : nullptr);
}

static int oggeDestroy(VmThread* thread, void*)
{
    Oggencode* e = _oggencodeGet(stackGet(thread, 0));
    return codecDestroy(thread, e, oggeFlush, e ? e->output : nullptr, 1);
}

static const NativeRow oggRows[] = {
    NATIVE_ROW_TYPE("Ogg", 0),
    NATIVE_ROW_FUN("oggCreate", oggCreate, 1, "fun[S][Ogg I I I]"),
    NATIVE_ROW_FUN("oggRead", oggRead, 2, "fun[Ogg I]S"),
    NATIVE_ROW_FUN("oggDestroy", oggDestroy, 1, "fun[Ogg]Ogg"),
    NATIVE_ROW_TYPE("Ogge", 0),
    NATIVE_ROW_FUN("oggeCreate", oggeCreate, 3, "fun[I I I]Ogge"),
    NATIVE_ROW_FUN("oggeProcess", oggeProcess, 4, "fun[Ogge S I I]S"),
    NATIVE_ROW_FUN("oggeDestroy", oggeDestroy, 1, "fun[Ogge]S"),
};

static const NativeTable oggTable = NATIVE_TABLE("oggvorbis", oggRows);

int oggvorbisInit(VmContext* context)
{
    return memoryAddNative(context, &oggTable, nullptr, nullptr);
}
