// Opening OpenGL (with GLX) and GLU at first use.
#include "graphics/gl_api.h"

GlApi glApi;
GluApi gluApi;

static const char* const _glFiles[] = {"libGL.so.1", "libGL.so", nullptr};
static const char* const _glNames[] = {GL_API(HOST_DL_NAME) nullptr};
static HostDlLibrary _glLibrary = {_glFiles, _glNames, (void**)&glApi, 0};

static const char* const _gluFiles[] = {"libGLU.so.1", "libGLU.so", nullptr};
static const char* const _gluNames[] = {GLU_API(HOST_DL_NAME) nullptr};
static HostDlLibrary _gluLibrary = {_gluFiles, _gluNames, (void**)&gluApi, 0};

static_assert(sizeof(GlApi) == sizeof(_glNames) - sizeof(void*), "one slot per name");
static_assert(sizeof(GluApi) == sizeof(_gluNames) - sizeof(void*), "one slot per name");

int glApiOpen() { return hostDlLoad(&_glLibrary); }

int gluApiOpen() { return glApiOpen() ? -1 : hostDlLoad(&_gluLibrary); }
