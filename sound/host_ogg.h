// Ogg Vorbis natives: a decoder over a private copy of a whole file, read
// frame by frame (type Ogg), and an incremental encoder (type Ogge) that
// always writes 2-channel Vorbis.
#ifndef YRL_SOUND_HOST_OGG_H
#define YRL_SOUND_HOST_OGG_H

#include <cstdint>

#include <ogg/ogg.h>
#include <vorbis/codec.h>
#include <vorbis/vorbisfile.h>

#include "core/memory.h"
#include "util/buffer.h"

struct Oggsrc {
    VmContext* context;
    char* data;          // private copy of the file
    int32_t size;
    int32_t position;
    OggVorbis_File file;
    int32_t channels;
    int32_t frames;      // total sample frames of the links read
    int32_t rate;
    // A chain is read up to its first link whose channels or rate differ
    // from the first link's: the leading links read, and whether the
    // reading reached that end.
    int32_t links;
    int32_t ended;
};

enum { OGGENCODE_STEREO_AREA = 4096, OGGENCODE_MONO_AREA = 2048 };

struct Oggencode {
    char stereo[OGGENCODE_STEREO_AREA];
    char mono[OGGENCODE_MONO_AREA];
    ogg_stream_state stream;
    ogg_page page;
    ogg_packet packet;
    vorbis_info info;
    vorbis_comment comment;
    vorbis_dsp_state dsp;
    vorbis_block block;
    int32_t stereoInput;
    ByteBuffer* output;
    VmContext* context;
    int32_t ended;       // the last page is out: nothing more is written
};

// Null (with the channel-4 message) when vorbisfile cannot open the bytes.
Oggsrc* oggsrcCreate(VmContext* context, const char* bytes, int32_t size);
void oggsrcDelete(Oggsrc* src);
// Up to frames frames of PCM into area (frames * channels * 2 bytes);
// returns the bytes of whole frames obtained. The PCM of a link whose
// channels or rate differ from the first link's is never given.
int32_t oggsrcReadsamples(Oggsrc* src, char* area, int32_t frames);

// Null when Vorbis refuses the settings; quality is tenths (4 asks for 0.4).
Oggencode* oggencodeCreate(VmContext* context, int stereo, int32_t rate, int32_t quality);
void oggencodeDelete(Oggencode* e);
// A length of 0 ends the stream; returns the length.
int32_t oggencodeEncode(Oggencode* e, const char* bytes, int32_t length);

int oggvorbisInit(VmContext* context);

#endif
