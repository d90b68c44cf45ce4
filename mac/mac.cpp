// The macOS layer, handed to the families it serves.
#include "mac/mac.h"

#include "graphics/host_gl.h"
#include "host/platform.h"
#include "mac/host_mac_gl.h"
#include "sound/host_audio.h"

// Hands the GL state the two entry points looked up at run time; each stays null when the OpenGL
// library lacks it.
static void macBindMultitexture(GlState* state)
{
    MacGlProcs procs;
    initGLprocs(state->context, &procs);
    state->activeTexture = procs.activeTextureARB;
    state->multiTexCoord2f = procs.multiTexCoord2fARB;
}

void macBind(void)
{
    // Builds without this layer keep the backend and multitexture binding they already have.
    if (!platformBindsGlProcs()) return;
    audioSetPlatformBackend(&audioqueueBackend);
    yglSetMultitextureBinder(macBindMultitexture);
}
