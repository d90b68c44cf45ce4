// Opening OpenGL (with GLX) and GLU at first use.
#include "graphics/gl_api.h"

GlApi glApi;
GluApi gluApi;

static const char* const _glNames[] = {GL_API(HOST_DL_NAME) nullptr};
static HostDlLibrary _glLibrary = {hostDlFilesGl, _glNames, (void**)&glApi, 0};

static const char* const _gluNames[] = {GLU_API(HOST_DL_NAME) nullptr};
static HostDlLibrary _gluLibrary = {hostDlFilesGlu, _gluNames, (void**)&gluApi, 0};

static_assert(sizeof(GlApi) == sizeof(_glNames) - sizeof(void*), "one slot per name");
static_assert(sizeof(GluApi) == sizeof(_gluNames) - sizeof(void*), "one slot per name");

int glApiOpen() { return hostDlLoad(&_glLibrary); }

int gluApiOpen() { return glApiOpen() ? -1 : hostDlLoad(&_gluLibrary); }
