// Run-time binding of the multitexture entry points.
#include "mac/host_mac_gl.h"

#include "graphics/gl_api.h"

void initGLprocs(VmContext* context, MacGlProcs* procs)
{
    int open = glApiOpen() == 0;
    procs->activeTextureARB =
        open ? (MacActiveTextureProc)glApi.glXGetProcAddress((const GLubyte*)"glActiveTextureARB") : nullptr;
    procs->multiTexCoord2fARB =
        open ? (MacMultiTexCoord2fProc)glApi.glXGetProcAddress((const GLubyte*)"glMultiTexCoord2fARB") : nullptr;
    // The log shows the address's low 32 bits, as "%x" prints it.
    memoryPrintf(context, LOG_DIAG, "activeTextureARBProc = %x\n",
                 (unsigned)(uintptr_t)procs->activeTextureARB);
    memoryPrintf(context, LOG_DIAG, "multiTexCoord2fARBProc = %x\n",
                 (unsigned)(uintptr_t)procs->multiTexCoord2fARB);
}
