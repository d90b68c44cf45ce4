// The multitexture entry points: exported by the OpenGL library here. A build
// whose library lacks them (the macOS one) looks them up at run time instead.
#include "graphics/gl_api.h"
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
#if GL_API_LINKS_MULTITEXTURE
        state->activeTexture = glApiOpen() == 0 ? glApi.glActiveTextureARB : nullptr;
        state->multiTexCoord2f = glApiOpen() == 0 ? glApi.glMultiTexCoord2fARB : nullptr;
#endif
    }
    state->multitextureBound = 1;
}
