// MP3 natives: an incremental LAME encoder (type MP3e) and an incremental
// decoder (type MP3) that keeps partial frames between slices.
#ifndef YRL_SOUND_HOST_MP3_H
#define YRL_SOUND_HOST_MP3_H

#include <cstdint>

#include <lame/lame.h>

#include "core/memory.h"
#include "util/buffer.h"

// The decoder's own state, made and freed by AllocMP3 and ReleaseMP3.
struct MP3State {
    hip_t hip;
    int32_t channels;    // of the last parsed frame header
    int32_t rateIndex;   // in 44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000; -1 other
};

enum { MP3_ERR = -1, MP3_OK = 0, MP3_NEED_MORE = 1 };

MP3State* AllocMP3();
void ReleaseMP3(MP3State* mp);
// 0, or -1 when the decoder cannot be made.
int InitMP3(MP3State* mp);
void ExitMP3(MP3State* mp);
// Adds size bytes (none when in is null) and decodes at most one frame into
// out as 16-bit PCM, interleaved when stereo; *done is its byte count.
int decodeMP3(MP3State* mp, const char* in, int32_t size, char* out, int32_t outSize, int32_t* done);
// The channel count of the last parsed frame; its rate index into *rateIndex.
int FormatMP3(MP3State* mp, int32_t* rateIndex);

enum { MP3DECODE_AREA = 8192 };
// Room for the longest frame (2881 bytes: layer II at 8 kHz) and the
// header after it.
enum { MP3SYNC_HOLD = 4096 };

struct Mp3decode {
    char pcm[MP3DECODE_AREA];
    MP3State* mp;
    ByteBuffer* output;
    VmContext* context;
    int32_t channels;    // of the last decoded frame; 0 before any
    int32_t rateIndex;
    // The ID3v2 tags at the start of the stream are skipped as they arrive,
    // in slices of any size: bytes of the tag still to skip, and the bytes
    // of a possible tag header seen so far (-1 once the stream is past the
    // tags, its bytes all going to the decoder).
    int32_t tagSkip;
    int32_t tagHeld;
    unsigned char tagHead[10];
    // Frames reach the decoder only in sync: a header found by searching
    // (at the start, or where the one expected is missing) counts once the
    // next frame's header stands where its length says. Bytes of the
    // current frame still to pass (-1 while searching), the stream's
    // header bytes 1 and 2 (version, layer, rate), and the bytes not yet
    // passed; whether nothing has passed or been dropped yet.
    int32_t syncLeft;
    int32_t syncFresh;
    unsigned char syncKind[2];
    int32_t syncHeld;
    unsigned char syncHold[MP3SYNC_HOLD];
};

struct Mp3encode {
    VmContext* context;
    int32_t frameSamples;   // channels * 1152
    unsigned char* area;    // LAME's output area
    int32_t areaSize;
    lame_t lame;
    ByteBuffer* output;
    int32_t stereo;
};

Mp3decode* Mp3decodeCreate(VmContext* context);
void Mp3decodeDelete(Mp3decode* d);
// Decodes every whole frame of the bytes and those kept from before; the
// ID3v2 tags that open the stream never reach the decoder, nor bytes that
// are not frames. No bytes (length 0) mark the end of the stream: a frame
// that waits for the header after it is taken as it is.
void Mp3decodeDecode(Mp3decode* d, const char* bytes, int32_t length);
// The length of the frame whose header is h (4 bytes), or 0 when h is no
// header of a frame whose length it tells (free format).
int32_t mp3FrameLength(const unsigned char* h);

Mp3encode* Mp3encodeCreate(VmContext* context);
void Mp3encodeDelete(Mp3encode* e);
// 0, or -1 when LAME refuses the parameters.
int Mp3encodeBegin(Mp3encode* e, int32_t bitrate, int32_t channels, int32_t inRate, int32_t outRate,
                   int32_t quality, int32_t preset, int32_t optimisation);
// count 16-bit samples (interleaved when stereo).
void Mp3encodeEncode(Mp3encode* e, const short* samples, int32_t count);
void Mp3encodeEnd(Mp3encode* e);

int mp3Init(VmContext* context);

#endif
