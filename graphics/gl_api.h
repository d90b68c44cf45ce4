// OpenGL, GLX and GLU, opened when a program first uses them: a program that
// never draws with OpenGL neither maps them nor pays for loading them. Every
// function we call is named once in these lists; the calls go through the
// tables, typed from the libraries' own declarations.
#ifndef YRL_GRAPHICS_GL_API_H
#define YRL_GRAPHICS_GL_API_H

#include <GL/gl.h>
#include <GL/glu.h>
#include <GL/glx.h>

#include "host/host_dl.h"

// The multitexture entry points are linked here; the macOS library does not
// export them, and that build looks them up at run time (mac/host_mac_gl).
#ifdef __APPLE__
#define GL_API_LINKS_MULTITEXTURE 0
#define GL_API_MULTITEXTURE(F)
#else
#define GL_API_LINKS_MULTITEXTURE 1
#define GL_API_MULTITEXTURE(F) F(glActiveTextureARB) F(glMultiTexCoord2fARB)
#endif

#define GL_API(F) \
    GL_API_MULTITEXTURE(F) F(glAlphaFunc) F(glBegin) F(glBindTexture) F(glBlendFunc) F(glCallList) F(glClear) \
    F(glClearColor) F(glColor3f) F(glColor4f) F(glColorMaterial) F(glColorPointer) F(glCopyTexImage2D) \
    F(glCopyTexSubImage2D) F(glCullFace) F(glDeleteLists) F(glDeleteTextures) F(glDepthFunc) F(glDepthMask) \
    F(glDepthRange) F(glDisable) F(glDisableClientState) F(glDrawArrays) F(glDrawPixels) F(glEnable) \
    F(glEnableClientState) F(glEnd) F(glEndList) F(glFeedbackBuffer) F(glFlush) F(glFogf) F(glFrustum) \
    F(glGenLists) F(glGenTextures) F(glGetFloatv) F(glGetIntegerv) F(glGetPointerv) F(glHint) F(glIsEnabled) \
    F(glLightModelfv) F(glLightfv) F(glLineWidth) F(glLoadIdentity) F(glMaterialfv) F(glMatrixMode) \
    F(glNewList) F(glNormal3f) F(glNormalPointer) F(glOrtho) F(glPassThrough) \
    F(glPointSize) F(glPolygonMode) F(glPopAttrib) F(glPopMatrix) F(glPushAttrib) F(glPushMatrix) \
    F(glRasterPos2f) F(glReadPixels) F(glRenderMode) F(glRotatef) F(glScalef) F(glShadeModel) \
    F(glTexCoord2f) F(glTexCoordPointer) F(glTexEnvi) F(glTexImage2D) F(glTexParameterf) F(glTexParameteri) \
    F(glTranslatef) F(glVertex2f) F(glVertex3f) F(glVertexPointer) F(glViewport) F(glXChooseVisual) \
    F(glXCreateContext) F(glXDestroyContext) F(glXGetCurrentContext) F(glXGetProcAddress) F(glXMakeCurrent) \
    F(glXSwapBuffers)

#define GLU_API(F) F(gluBuild2DMipmaps)

struct GlApi {
    GL_API(HOST_DL_SLOT)
};
struct GluApi {
    GLU_API(HOST_DL_SLOT)
};
extern GlApi glApi;
extern GluApi gluApi;

// 0 once the library is open and every function found; -1 when it cannot be
// (no later call tries again).
int glApiOpen();
int gluApiOpen();

#endif
