// The multitexture entry points: linked directly here. A build whose OpenGL
// library lacks them looks them up at run time in this function instead.
#include "graphics/host_gl.h"

void yglBindMultitexture(GlState* state)
{
    if (state->multitextureBound) return;
    state->activeTexture = glActiveTextureARB;
    state->multiTexCoord2f = glMultiTexCoord2fARB;
    state->multitextureBound = 1;
}
