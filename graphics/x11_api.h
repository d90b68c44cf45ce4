// Xlib, opened when a program first connects to a display: a program that
// never opens a window neither maps it nor pays for loading it. Every Xlib
// function called is named once in this list.
#ifndef YRL_GRAPHICS_X11_API_H
#define YRL_GRAPHICS_X11_API_H

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "host/host_dl.h"

#define X11_API(F) \
    F(XAllocSizeHints) F(XChangeProperty) F(XCloseDisplay) F(XConvertSelection) \
    F(XCreateBitmapFromData) F(XCreateColormap) F(XCreateImage) F(XCreatePixmapCursor) \
    F(XCreateSimpleWindow) F(XCreateWindow) F(XDefineCursor) F(XDestroyWindow) F(XFlush) \
    F(XFree) F(XFreeCursor) F(XFreePixmap) F(XGetGeometry) F(XGetWindowProperty) F(XInternAtom) \
    F(XLookupString) F(XMapWindow) F(XMoveResizeWindow) F(XNextEvent) F(XOpenDisplay) F(XPeekEvent) F(XPending) \
    F(XPutImage) F(XQueryColor) F(XQueryPointer) F(XQueryTree) F(XSelectInput) F(XSendEvent) \
    F(XSetErrorHandler) F(XSetIOErrorHandler) F(XSetInputFocus) F(XSetStandardProperties) \
    F(XSetTransientForHint) F(XSetWMNormalHints) F(XSetWMProtocols) F(XUndefineCursor) \
    F(XDeleteProperty) F(XExtendedMaxRequestSize) F(XFreeModifiermap) F(XGetModifierMapping) \
    F(XKeysymToKeycode) F(XMaxRequestSize) F(XSetWMIconName) F(XSetWMName) F(XTranslateCoordinates) \
    F(Xutf8TextListToTextProperty)

struct X11Api {
    X11_API(HOST_DL_SLOT)
};
extern X11Api x11Api;

// 0 once Xlib is open and every function found; -1 when it cannot be (no
// later call tries again).
int x11ApiOpen();

// The loss of a connection (the server gone) ends the process under Xlib's
// defaults. A watched connection is only marked lost instead: from then on
// every call on it returns at once with a failure result, and x11ApiLost
// tells. One connection per thread is watched, the newest.
void x11ApiWatch(Display* display);
bool x11ApiLost(Display* display);
// The lost connection may still be closed with XCloseDisplay (else it is
// left as it is, never to be called again).
bool x11ApiLostClosable();
// The connection is closed or left: it is no longer watched.
void x11ApiForget(Display* display);
// Tests: behave as with an Xlib that cannot hand the loss back (each call
// through x11Api then guards itself), or as usual again.
void x11ApiForceGuards(bool on);

#endif
