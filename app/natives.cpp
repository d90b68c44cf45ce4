// The one ordered list of native families. A table whose signatures name a
// type comes after the table that declares it: the sound buffers' B before
// the bitmaps, compressor and emulator; the bitmaps' Bitmap, Window and Font
// before the windows, OpenGL and the emulator, which comes last.
#include "app/bootstrap.h"
#include "emu/emulator.h"
#include "graphics/bitmap.h"
#include "graphics/host_gl.h"
#include "graphics/window.h"
#include "host/host.h"
#include "mac/mac.h"
#include "sound/host_adpcm.h"
#include "sound/host_audio.h"
#include "sound/host_compressor.h"
#include "sound/host_mp3.h"
#include "sound/host_ogg.h"
#include "sound/host_soundtouch.h"
#include "stdlib/stdlib.h"

static const NativeRegistrar appFamilies[] = {
    stdlibCore,
    stdlibStr,
    stdlibFloat,
    stdlibFiles,
    stdlibBignum,
    stdlibBuf,
    hostStart,   // the event loop's tables, which the families below hook into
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

int appRegisterNatives(VmContext* context)
{
    macBind();
    for (NativeRegistrar registrar : appFamilies) {
        int status = registrar(context);
        if (status) return status;
    }
    return 0;
}
