// Opening Xlib at first use.
#include "graphics/x11_api.h"

X11Api x11Api;

static const char* const _x11Names[] = {X11_API(HOST_DL_NAME) nullptr};
static HostDlLibrary _x11Library = {hostDlFilesX11, _x11Names, (void**)&x11Api, 0};

static_assert(sizeof(X11Api) == sizeof(_x11Names) - sizeof(void*), "one slot per name");

int x11ApiOpen() { return hostDlLoad(&_x11Library); }
