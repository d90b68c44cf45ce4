// The multitexture entry points: exported by the OpenGL library here. A layer
// whose library lacks them (the macOS one) gives a binder that looks them up
// at run time instead.
#include "graphics/gl_api.h"
#include "graphics/host_gl.h"

static YglMultitextureBinder yglBinder = nullptr;

void yglSetMultitextureBinder(YglMultitextureBinder binder)
{
    yglBinder = binder;
}

void yglBindMultitexture(GlState* state)
{
    if (state->multitextureBound) return;
    if (yglBinder) {
        yglBinder(state);
    } else {
#if GL_API_LINKS_MULTITEXTURE
        state->activeTexture = glApiOpen() == 0 ? glApi.glActiveTextureARB : nullptr;
        state->multiTexCoord2f = glApiOpen() == 0 ? glApi.glMultiTexCoord2fARB : nullptr;
#endif
    }
    state->multitextureBound = 1;
}
