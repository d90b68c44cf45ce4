// Start and stop of the host natives.
#include "emu/emulator.h"
#include "graphics/bitmap.h"
#include "graphics/host_gl.h"
#include "host/host.h"
#include "sound/host_audio.h"
#include "sound/host_adpcm.h"
#include "sound/host_compressor.h"
#include "sound/host_mp3.h"
#include "sound/host_ogg.h"
#include "sound/host_soundtouch.h"

// The families start in this order; a table whose signatures name a type
// (Bitmap, Window) comes after the table that declares it.
static int (*const hostFamilies[])(VmContext*) = {
    unixhookStart,
    timerInit,
    bitmapInit,
    windowInit,
    glInit,
    audioInit,
    socketInit,
    oggvorbisInit,
    adpcmInit,
    mp3Init,
    soundtouchInit,
    compressorInit,
    to7Init,
};

int hostStart(VmContext* context)
{
    if (!context->host) return YRL_ERR_MEMORY;
    context->host->started = 1;
    for (auto start : hostFamilies) {
        int status = start(context);
        if (status) return status;
    }
    return 0;
}

int hostStop(VmContext* context)
{
    if (context->host && context->host->started) unixhookStop(context);
    return 0;
}
