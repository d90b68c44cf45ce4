// Opening OpenGL (with GLX) and GLU at first use.
#include "graphics/gl_api.h"

// The table of OpenGL and GLX entry points. Code calls through its slots only after glApiOpen has
// returned 0.
GlApi glApi;
GluApi gluApi;

// The list ends with a null entry, so it is one pointer longer than the table; the static_asserts
// below check this.
static const char* const glNames[] = {GL_API(HOST_DL_NAME) nullptr};
static HostDlLibrary glLibrary = {hostDlFilesGl, glNames, (void**)&glApi, 0};

static const char* const gluNames[] = {GLU_API(HOST_DL_NAME) nullptr};
static HostDlLibrary gluLibrary = {hostDlFilesGlu, gluNames, (void**)&gluApi, 0};

static_assert(sizeof(GlApi) == sizeof(glNames) - sizeof(void*), "one slot per name");
static_assert(sizeof(GluApi) == sizeof(gluNames) - sizeof(void*), "one slot per name");

int glApiOpen() { return hostDlLoad(&glLibrary); }

// GLU is tried only once OpenGL has opened; if OpenGL fails, the result is -1 and GLU is never
// loaded.
int gluApiOpen() { return glApiOpen() ? -1 : hostDlLoad(&gluLibrary); }
