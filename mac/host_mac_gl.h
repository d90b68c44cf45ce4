// The macOS build's OpenGL library does not export the two multitexture
// entry points to the linker: they are looked up by name at run time.
#ifndef YRL_MAC_HOST_MAC_GL_H
#define YRL_MAC_HOST_MAC_GL_H

#include <GL/gl.h>

#include "core/memory.h"

typedef void (*MacActiveTextureProc)(GLenum texture);
typedef void (*MacMultiTexCoord2fProc)(GLenum target, GLfloat s, GLfloat t);

// Null where the OpenGL library lacks the entry point: never to be called.
struct MacGlProcs {
    MacActiveTextureProc activeTextureARB;
    MacMultiTexCoord2fProc multiTexCoord2fARB;
};

// Looks both entry points up with glXGetProcAddress and writes their
// addresses on channel 4.
void initGLprocs(VmContext* context, MacGlProcs* procs);

#endif
