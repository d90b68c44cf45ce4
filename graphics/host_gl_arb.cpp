// The multitexture entry points: linked directly here. A build whose OpenGL
// library lacks them (the macOS one) looks them up at run time instead.
#include "graphics/host_gl.h"
#include "mac/host_mac_gl.h"
#include "mac/platform.h"

void yglBindMultitexture(GlState* state)
{
    if (state->multitextureBound) return;
    if (platformBindsGlProcs()) {
        MacGlProcs procs;
        initGLprocs(state->context, &procs);
        state->activeTexture = procs.activeTextureARB;
        state->multiTexCoord2f = procs.multiTexCoord2fARB;
    } else {
        state->activeTexture = glActiveTextureARB;
        state->multiTexCoord2f = glMultiTexCoord2fARB;
    }
    state->multitextureBound = 1;
}
