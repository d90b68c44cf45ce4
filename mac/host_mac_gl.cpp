// Run-time binding of the multitexture entry points.
#include "mac/host_mac_gl.h"

#include <GL/glx.h>

void initGLprocs(VmContext* context, MacGlProcs* procs)
{
    procs->activeTextureARB =
        (MacActiveTextureProc)glXGetProcAddress((const GLubyte*)"glActiveTextureARB");
    procs->multiTexCoord2fARB =
        (MacMultiTexCoord2fProc)glXGetProcAddress((const GLubyte*)"glMultiTexCoord2fARB");
    // The log shows the address's low 32 bits, as "%x" prints it.
    memoryPrintf(context, LOG_DIAG, "activeTextureARBProc = %x\n",
                 (unsigned)(uintptr_t)procs->activeTextureARB);
    memoryPrintf(context, LOG_DIAG, "multiTexCoord2fARBProc = %x\n",
                 (unsigned)(uintptr_t)procs->multiTexCoord2fARB);
}
