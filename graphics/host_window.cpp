// X11 windows: the display connection of a machine, the window natives,
// pixmap cursors and the pointer, keyboard and screen queries.
#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <cstdlib>
#include <cstring>
#include <sys/time.h>

#include "core/extroots.h"
#include "graphics/x11_api.h"
#include "graphics/bitmap.h"
#include "graphics/gl_api.h"
#include "graphics/window.h"
#include "util/term.h"
#include "util/util.h"
#include "host/host.h"

// Wall-clock milliseconds folded into 32 bits. The seconds are multiplied in unsigned arithmetic,
// so the sum wraps instead of overflowing: 5 s and 250000 µs give 5250. Callers can only compare
// values that lie close together.
int32_t hwindowGettime(void)
{
    struct timeval now;
    gettimeofday(&now, nullptr);
    return (int32_t)((uint32_t)now.tv_sec * 1000u + (uint32_t)(now.tv_usec / 1000));
}

// Protocol errors (a window the server already destroyed with its parent, a
// focus on a window not yet viewable) would end the process under Xlib's
// default handler; they are only counted.
static int hwindowErrors;
// Installed for the whole process at each connection. Xlib ignores the return value, and the
// request that failed reports nothing to its caller.
static int hwindowErrorHandler(Display*, XErrorEvent*)
{
    hwindowErrors++;
    return 0;
}

// Interned in this order into hwindow->atoms at each connection, so entry i must be the name of
// the HATOM constant with value i.
static const char* const hwindowAtomNames[HATOM_COUNT] = {
    "WM_DELETE_WINDOW", "WM_PROTOCOLS", "XdndAware",      "XdndEnter",     "XdndPosition", "XdndStatus",
    "XdndActionMove",   "XdndDrop",     "XdndFinished",   "XdndSelection", "PRIMARY",
    "XdndActionCopy",   "XdndTypeList", "text/uri-list",  "text/plain",
};

// stops: the caller ends the run when the connection cannot be had, so the
// reason goes to standard error even when the log does not show it, as the
// status line of the run does.
static int hwindowOpen(HWindow* hwindow, const char* displayName, bool stops)
{
    // No window state at all: -1, the same as a display that cannot be opened.
    if (!hwindow) return -1;
    // A connection whose server went away is moved to lostDisplay and display becomes null, so the
    // check below then opens a fresh one.
    hwindowDetachLost(hwindow);
    // Already connected: nothing is done and nothing is logged.
    if (hwindow->display) return 0;
    VmContext* context = hwindow->context;
    memoryPrintf(context, LOG_SYS, "X11: connect now\n");
    // The windows of a lost connection are destroyed before another opens.
    Display* display = !hwindow->lostDisplay && x11ApiOpen() == 0 ? x11Api.XOpenDisplay(displayName) : nullptr;
    // Either branch returns -1. Only the log target differs, chosen by stops.
    if (!display) {
        if (stops)
            termPrintfAlways(context->term, LOG_SYS, "X11: cannot open display\n");
        else
            memoryPrintf(context, LOG_SYS, "X11: cannot open display\n");
        return -1;
    }
    // Set before the first request on the new connection, so its protocol errors are already
    // counted rather than ending the process.
    x11Api.XSetErrorHandler(hwindowErrorHandler);
    // Registers the display with the x11Api layer. x11ApiLost, x11ApiLostClosable and x11ApiForget
    // are later asked about this same display.
    x11ApiWatch(display);
    hwindow->display = display;
    // Counts connections. A cursor stores the count it was made under, and cursorRelease compares
    // it, so a cursor from an earlier connection is not freed on a later one that may have the
    // same Display pointer.
    hwindow->connection++;
    hwindow->screen = DefaultScreen(display);
    hwindow->visual = DefaultVisual(display, hwindow->screen);
    hwindow->depth = DefaultDepth(display, hwindow->screen);
    hwindow->gc = DefaultGC(display, hwindow->screen);
    int fd = ConnectionNumber(display);
    // The descriptor is watched for reads and calls x11Event. When the hook cannot be made,
    // connectionFd stays -1 and no hook is deleted later.
    if (unixhookFd_create(context, fd, hwindow, x11Event, HOOK_READ) == 0) hwindow->connectionFd = fd;
    // Atom ids belong to one server, so they are interned again on every new connection.
    for (int i = 0; i < HATOM_COUNT; i++) hwindow->atoms[i] = x11Api.XInternAtom(display, hwindowAtomNames[i], False);
    // The version advertised in the XdndAware property of each window made on this connection.
    hwindow->dropVersion = 4;
    return 0;
}

// Quiet form: a missing display is only logged, and the caller gets -1.
int hwindowStartX(HWindow* hwindow, const char* displayName) { return hwindowOpen(hwindow, displayName, false); }

// A null name makes XOpenDisplay use the DISPLAY environment variable. This is the form the
// natives use before any X request.
int hwindowRequireX(HWindow* hwindow) { return hwindowOpen(hwindow, nullptr, true); }

// ---------------------------------------------------------------------------
// The Window record.

// The record whatever became of its connection.
static void cursorRelease(VmContext* context, void* record);
// Windows have a kill function and a mark function, because a record holds callback values.
// Cursors hold no values, so they have no mark function.
static const ExternalType windowType = {nullptr, _windowKill, _windowMark};
static const ExternalType cursorType = {"cursor", cursorRelease, nullptr};

// The window record of a value of windowType; a record is returned even when its server is gone.
YrlWindow* windowRecord(Value value) { return (YrlWindow*)nativeRecord(value, &windowType); }

// Natives use this form, so each of them treats a window of a lost connection like nil.
YrlWindow* _windowGet(Value value)
{
    YrlWindow* window = windowRecord(value);
    // Its server is gone: the window counts as destroyed already.
    return window && x11ApiLost(window->display) ? nullptr : window;
}

YrlCursor* _cursorGet(Value value) { return (YrlCursor*)nativeRecord(value, &cursorType); }

// The size inside the border, as XGetGeometry reports it. A failed query gives 0 x 0 rather than
// leaving the outputs unset.
void _windowGetWH(YrlWindow* window, int* width, int* height)
{
    Window root;
    int x, y;
    unsigned int w = 0, h = 0, border, depth;
    if (!x11Api.XGetGeometry(window->display, window->window, &root, &x, &y, &w, &h, &border, &depth)) w = h = 0;
    *width = (int)w;
    *height = (int)h;
}

// Sums the positions of the window and its ancestors in their parents up to
// the root. With a placement, the windows between a top-level window and
// the root (a manager's frames) count only as the outermost one does.
static void windowWalk(HWindow* placement, Display* display, Window window, Window root, int* x, int* y)
{
    // Walks at most 10 levels. Either failed query ends the walk early, and then the root is not
    // reached and the result is (-1, -1).
    int ax = 0, ay = 0;
    Window current = window;
    for (int level = 0; level < 10 && current != root; level++) {
        Window r, parent, *children = nullptr;
        int wx = 0, wy = 0;
        unsigned int w, h, border, depth, count = 0;
        if (!x11Api.XGetGeometry(display, current, &r, &wx, &wy, &w, &h, &border, &depth)) break;
        if (!x11Api.XQueryTree(display, current, &r, &parent, &children, &count)) break;
        // XQueryTree allocates the child list; only the parent is needed here.
        if (children) x11Api.XFree(children);
        // Without a placement every level counts. With one, a level whose parent is the root also
        // counts: that is the outermost frame.
        int counts = 1;
        if (placement && parent != root) {
            YrlWindow* record =
                windowRecord(extrootsSearch(placement->context, placement->windowsKind, (uint32_t)current));
            // Below the outermost level, only our own child windows count. They are the records
            // with a non-zero parent. A top-level record has parent 0, and a manager's frame has
            // no record, so neither adds its offset. Example: a window at (4,22) inside a frame at
            // (100,50) gives a placement of (100,50), while windowXY gives (104,72).
            counts = record && record->parent != 0;
        }
        if (counts) {
            ax += wx;
            ay += wy;
        }
        current = parent;
    }
    if (current != root) ax = ay = -1;
    *x = ax;
    *y = ay;
}

// Absolute position of any window: the offsets of every level are summed.
void windowXY(Display* display, Window window, Window root, int* x, int* y)
{
    windowWalk(nullptr, display, window, root, x, y);
}

// The position that windowX and windowY report, and that windowSizeHints asks the manager to keep.
void windowPlacement(HWindow* hwindow, YrlWindow* window, int* x, int* y)
{
    windowWalk(hwindow, window->display, window->window, RootWindow(window->display, hwindow->screen), x, y);
}

static void _windowInitGL(YrlWindow* window, XVisualInfo* visualInfo)
{
    // A direct-rendering context is made current at once. The GL natives draw with whatever
    // context is current, so they draw into the newest GL window until another is made current.
    window->glxContext = glApi.glXCreateContext(window->display, visualInfo, nullptr, True);
    if (window->glxContext) glApi.glXMakeCurrent(window->display, window->window, window->glxContext);
    // The GL state's generation is 1, so 0 marks the window as new to the frame callback.
    window->glGeneration = 0;
}

// Called when the record is released, by windowForget or by the collector; in every branch it
// frees the record.
void _windowKill(VmContext* context, void* record)
{
    YrlWindow* window = (YrlWindow*)record;
    memoryPrintf(context, LOG_DIAG, "destroy window %x %d\n", (unsigned int)(uintptr_t)window, (int)window->window);
    if (x11ApiLost(window->display)) {
        // Nothing is left to destroy on a server that is gone; the GL
        // context is let go where calls on the connection return at once.
        if (window->glxContext && x11ApiLostClosable()) {
            // The context is unbound before it is destroyed, so no current context refers to a
            // destroyed one.
            if (glApi.glXGetCurrentContext() == window->glxContext) glApi.glXMakeCurrent(window->display, None, nullptr);
            glApi.glXDestroyContext(window->display, window->glxContext);
        }
        free(window);
        return;
    }
    if (window->glxContext) {
        if (glApi.glXGetCurrentContext() == window->glxContext) glApi.glXMakeCurrent(window->display, None, nullptr);
        glApi.glXDestroyContext(window->display, window->glxContext);
    }
    // Destroying the X window also destroys its X children. windowForget therefore releases child
    // records first, while their windows still exist.
    x11Api.XDestroyWindow(window->display, window->window);
    // Flushed here because no later request may follow that would send the destroy.
    x11Api.XFlush(window->display);
    free(window);
}

void _windowMark(VmContext* context, void* record)
{
    YrlWindow* window = (YrlWindow*)record;
    // Keeps every callback value alive as long as the window record is.
    for (int i = 0; i < WCB_COUNT; i++) memoryMark(context, window->callbacks[i]);
}

Value _windowCreate(VmThread* thread, Display* display, Window xwindow, GC gc, int flags, Window parent,
                    XVisualInfo* visualInfo, int gl)
{
    // On failure the X window is destroyed and nil is pushed. Both paths push exactly one value,
    // and windowMake skips registration for nil.
    YrlWindow* window = (YrlWindow*)malloc(sizeof(YrlWindow));
    if (!window) {
        x11Api.XDestroyWindow(display, xwindow);
        return stackPush(thread, NIL);
    }
    memoryPrintf(thread->context, LOG_DIAG, "create window %d\n", (int)xwindow);
    window->display = display;
    window->window = xwindow;
    window->gc = gc;
    window->flags = flags;
    window->parent = parent;
    window->hadChildren = 0;
    window->glxContext = nullptr;
    window->glGeneration = 0;
    // A GL context is made only with a visual; without one the window draws with its GC alone.
    if (gl && visualInfo) _windowInitGL(window, visualInfo);
    // Set before the record becomes a value, because _windowMark reads every slot.
    for (int i = 0; i < WCB_COUNT; i++) window->callbacks[i] = NIL;
    return nativePushRecord(thread, &windowType, window, 0);
}

// The newest child of a window that is still among the roots, or nil.
static Value windowChild(HWindow* hwindow, const YrlWindow* parent)
{
    VmContext* context = hwindow->context;
    // hadChildren is set by windowMake and never cleared here, so it only spares the scan for
    // windows that never had a child.
    if (!parent->hadChildren || !context->extRoots) return NIL;
    Value kind = valInt(hwindow->windowsKind);
    // Scans the list of all external roots. Only entries of the window kind, whose parent id and
    // display match, are kept.
    for (Value cell = context->extRoots->slots[EXTROOTS_ALL]; cell != NIL; cell = tabGet(cell, 1)) {
        HeapBlock* entry = valToBlock(tabGet(cell, 0));
        if (entry->slots[EXTROOT_KIND] != kind) continue;
        YrlWindow* window = windowRecord(entry->slots[EXTROOT_VALUE]);
        if (window && window->parent == parent->window && window->display == parent->display)
            return entry->slots[EXTROOT_VALUE];
    }
    return NIL;
}

Value windowLeaf(HWindow* hwindow, Value window)
{
    Value leaf = window;
    // Follows the child chain down: if A has child B and B has child C, the result is C. A value
    // that is not a window comes back unchanged.
    for (YrlWindow* record = windowRecord(window); record; record = windowRecord(leaf)) {
        Value child = windowChild(hwindow, record);
        if (child == NIL) break;
        leaf = child;
    }
    return leaf;
}

void windowForget(HWindow* hwindow, Value value)
{
    // Only window values; any other value is left alone.
    if (!windowRecord(value)) return;
    // The server destroys the children with their parent: their records go
    // first, the deepest first, each X window destroyed while it still
    // exists. Nothing here allocates, so the values need no stack.
    for (;;) {
        // Each turn releases the deepest window still left under value. For A with B with C, the
        // order is C, B, A, and the loop stops once A itself is the leaf.
        Value leaf = windowLeaf(hwindow, value);
        YrlWindow* window = windowRecord(leaf);
        // Removed from the roots first, so the next windowLeaf no longer finds this child, and the
        // loop moves up.
        extrootsRemove(hwindow->context, hwindow->windowsKind, (uint32_t)window->window);
        memoryExternalRelease(hwindow->context, valToBlock(leaf));
        if (leaf == value) break;
    }
}

// ---------------------------------------------------------------------------
// Creation.

static void windowSizeHints(Display* display, Window window, int flags, int x, int y, int w, int h)
{
    // No memory for the hints: the window keeps whatever hints it had.
    XSizeHints* hints = x11Api.XAllocSizeHints();
    if (!hints) return;
    hints->flags = PPosition | PWinGravity;
    // The low three bits of flags give the window style. Only the fixed-size styles get equal
    // minimum and maximum sizes, which keeps the window manager from resizing them.
    if ((flags & 7) == WINDOW_NORMAL || (flags & 7) == WINDOW_NOMENU) {
        hints->flags |= PSize | PMinSize | PMaxSize;
        hints->min_width = hints->max_width = w;
        hints->min_height = hints->max_height = h;
    }
    hints->x = x;
    hints->y = y;
    hints->width = w;
    hints->height = h;
    // The position is that of the border's outer corner, or of the frame
    // that a window manager puts in the window's place: windowX and windowY
    // give it back, so a placement restored from them stays where it was.
    hints->win_gravity = NorthWestGravity;
    x11Api.XSetWMNormalHints(display, window, hints);
    x11Api.XFree(hints);
}

static XVisualInfo* _windowInitGLVisual(HWindow* hwindow)
{
    // Double-buffered RGBA, asking for a 32-, then a 24-, then a 16-bit depth buffer. The first
    // visual the server offers is returned, and windowMake frees it.
    static int testAttributesA[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_DEPTH_SIZE, 32, None};
    static int testAttributesB[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_DEPTH_SIZE, 24, None};
    static int testAttributesC[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_DEPTH_SIZE, 16, None};
    int* lists[3] = {testAttributesA, testAttributesB, testAttributesC};
    // The library cannot be loaded: the window is made without GL.
    if (glApiOpen()) return nullptr;   // no OpenGL on this machine: no GL visual
    for (int* list : lists) {
        XVisualInfo* info = glApi.glXChooseVisual(hwindow->display, hwindow->screen, list);
        if (info) return info;
    }
    return nullptr;
}

enum { WKIND_TOP, WKIND_POPUP, WKIND_CHILD };

// X sizes are 16-bit and never 0: a size outside 1..32767 would make no window
// at all while its Window value kept the program waiting for its events.
static int windowSize(int n)
{
    // Clamps to 1..32767: 0 gives 1 and 40000 gives 32767.
    return n < 1 ? 1 : n > 32767 ? 32767 : n;
}

// The window and icon names. WM_NAME is Latin-1 text (type STRING): a
// UTF-8 title goes there in its Latin-1 form, or as compound text when a
// character has none, and as it is into the names that window managers read
// as UTF-8. Any other title goes into WM_NAME byte for byte and takes the
// UTF-8 names away, so that an older one does not stay on show.
static void windowSetTitle(Display* display, Window xwindow, const char* title)
{
    // The atoms are interned on every call rather than kept in hwindow->atoms.
    Atom names[2] = {x11Api.XInternAtom(display, "_NET_WM_NAME", False),
                     x11Api.XInternAtom(display, "_NET_WM_ICON_NAME", False)};
    size_t length = strlen(title);
    int utf8 = stringValidU8(title, (int64_t)length);
    XTextProperty text;
    char* list[1] = {(char*)title};
    // A result of 0 or more means the property was made, possibly with some characters
    // unconverted. The style picks STRING when Latin-1 suffices and compound text otherwise.
    if (utf8 && x11Api.Xutf8TextListToTextProperty(display, list, 1, XStdICCTextStyle, &text) >= 0) {
        x11Api.XSetWMName(display, xwindow, &text);
        x11Api.XSetWMIconName(display, xwindow, &text);
        if (text.value) x11Api.XFree(text.value);
    } else {
        // Sets both WM_NAME and WM_ICON_NAME to the raw bytes.
        x11Api.XSetStandardProperties(display, xwindow, title, title, None, nullptr, 0, nullptr);
    }
    // The same UTF-8 decision as above. It does not depend on whether the conversion succeeded.
    if (utf8) {
        Atom type = x11Api.XInternAtom(display, "UTF8_STRING", False);
        for (Atom name : names)
            x11Api.XChangeProperty(display, xwindow, name, type, 8, PropModeReplace, (const unsigned char*)title,
                                   (int)length);
    } else {
        for (Atom name : names) x11Api.XDeleteProperty(display, xwindow, name);
    }
}

// Makes the X window and pushes the Window value (registered in ExtRoots).
static Value windowMake(VmThread* thread, HWindow* hwindow, int kind, YrlWindow* parent, int x, int y, int w,
                         int h, int flags, const char* title)
{
    Display* display = hwindow->display;
    int screen = hwindow->screen;
    Window root = RootWindow(display, screen);
    // Sizes are clamped before the popup offset or any hints use them.
    w = windowSize(w);
    h = windowSize(h);
    // Popup coordinates are relative to the parent's placement. Unsigned arithmetic wraps instead
    // of overflowing: x 10 on a parent at 100 gives 110.
    if (kind == WKIND_POPUP) {
        int px, py;
        windowPlacement(hwindow, parent, &px, &py);
        x = (int)((unsigned)x + (unsigned)px);
        y = (int)((unsigned)y + (unsigned)py);
    }
    Window xparent = kind == WKIND_CHILD ? parent->window : root;
    // Only top-level windows and popups get a border of one pixel.
    unsigned int border = kind == WKIND_CHILD ? 0 : 1;
    XVisualInfo* info = (flags & WINDOW_GL) ? _windowInitGLVisual(hwindow) : nullptr;
    Window xwindow;
    if (info) {
        XSetWindowAttributes attributes;
        // A GL visual may differ from the root's, so it needs a colormap of its own, and X
        // requires one with a non-default visual.
        attributes.colormap = x11Api.XCreateColormap(display, RootWindow(display, info->screen), info->visual, AllocNone);
        attributes.border_pixel = 0;
        // Replaced by the full mask that XSelectInput sets below.
        attributes.event_mask = StructureNotifyMask;
        // A GL child stays inside its parent; other GL windows go on the root of the visual's
        // screen.
        if (kind != WKIND_CHILD) xparent = RootWindow(display, info->screen);
        xwindow = x11Api.XCreateWindow(display, xparent, x, y, (unsigned)w, (unsigned)h, border, info->depth, InputOutput,
                                info->visual, CWBorderPixel | CWEventMask | CWColormap, &attributes);
    } else if (kind == WKIND_TOP) {
        xwindow = x11Api.XCreateSimpleWindow(display, root, x, y, (unsigned)w, (unsigned)h, border,
                                      WhitePixel(display, screen), BlackPixel(display, screen));
    } else if (kind == WKIND_POPUP) {
        XSetWindowAttributes attributes;
        // The server keeps what lies under the popup, so hiding it needs no repaint.
        attributes.save_under = True;
        attributes.override_redirect = False;
        xwindow = x11Api.XCreateWindow(display, root, x, y, (unsigned)w, (unsigned)h, border, CopyFromParent, InputOutput,
                                CopyFromParent, CWSaveUnder | CWOverrideRedirect, &attributes);
    } else {
        // A plain child inherits depth, class and visual from its parent and sets no attributes.
        xwindow = x11Api.XCreateWindow(display, xparent, x, y, (unsigned)w, (unsigned)h, border, CopyFromParent,
                                CopyFromParent, CopyFromParent, 0, nullptr);
    }
    // Only windows the manager sees get a title, hints and WM_DELETE_WINDOW. With that protocol,
    // the close button arrives as a message instead of ending the connection.
    if (kind != WKIND_CHILD) {
        windowSetTitle(display, xwindow, title);
        windowSizeHints(display, xwindow, flags, x, y, w, h);
        // Marks the popup as belonging to its parent.
        if (kind == WKIND_POPUP) x11Api.XSetTransientForHint(display, xwindow, parent->window);
        Atom protocols[1] = {hwindow->atoms[HATOM_WM_DELETE_WINDOW]};
        x11Api.XSetWMProtocols(display, xwindow, protocols, 1);
    }
    // Format-32 properties are passed to Xlib as an array of long, so the version goes in a long.
    long version = hwindow->dropVersion;
    x11Api.XChangeProperty(display, xwindow, hwindow->atoms[HATOM_XDND_AWARE], XA_ATOM, 32, PropModeReplace,
                    (unsigned char*)&version, 1);
    x11Api.XSelectInput(display, xwindow,
                 KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                     ExposureMask | StructureNotifyMask);
    // Mapped and flushed before the record exists, so the window appears even if the record cannot
    // be made.
    x11Api.XMapWindow(display, xwindow);
    x11Api.XFlush(display);
    // A child keeps its parent's id: it is destroyed with it.
    Window recordParent = kind == WKIND_CHILD ? parent->window : 0;
    // Lets windowChild scan for children of this parent.
    if (kind == WKIND_CHILD) parent->hadChildren = 1;
    Value value = _windowCreate(thread, display, xwindow, hwindow->gc, flags, recordParent, info, info != nullptr);
    // Freed only after _windowCreate has made the GL context from it.
    if (info) x11Api.XFree(info);
    // Registered under the X id, the key under which the position walk, windowForget and the
    // lost-connection cleanup look the window up.
    if (value != NIL) extrootsRegister(thread, hwindow->windowsKind, (uint32_t)xwindow);
    return value;
}

// Nil stands for the fallback; any other value is read as an integer.
static int windowIntOr(Value v, int fallback)
{
    return v == NIL ? fallback : valToInt(v);
}

// The three creation natives: [parent] x y w h flags [title]; a nil x or y
// is 0, a nil title "Yarlo". Without a parent (kind WKIND_TOP) the arguments
// start at x.
static int windowCreateNative(VmThread* thread, HWindow* hwindow, int kind, int arity, int titled)
{
    YrlWindow* parent = nullptr;
    if (kind != WKIND_TOP) {
        // The parent is the deepest argument. Its slot is arity-1: 6 for a popup, 5 for a child.
        parent = _windowGet(stackGet(thread, arity - 1));
        // A parent that is nil or dead gives nil without opening a display.
        if (!parent) return nativeReturn(thread, arity, NIL);
    }
    // -1 when no display can be had; the failure is printed on standard error.
    if (hwindowRequireX(hwindow)) return -1;
    // A title shifts every other argument one slot deeper. For windowCreate the title is at 0,
    // flags at 1, h at 2, w at 3, y at 4 and x at 5.
    int flagsAt = titled ? 1 : 0;
    int x = windowIntOr(stackGet(thread, flagsAt + 4), 0);
    int y = windowIntOr(stackGet(thread, flagsAt + 3), 0);
    int w = valToInt(stackGet(thread, flagsAt + 2));
    int h = valToInt(stackGet(thread, flagsAt + 1));
    int flags = valToInt(stackGet(thread, flagsAt));
    const char* name = nullptr;
    if (titled) {
        Value title = stackGet(thread, 0);
        name = title == NIL ? "Yarlo" : valStrStart(title);
    }
    Value value = windowMake(thread, hwindow, kind, parent, x, y, w, h, flags, name);
    // The value windowMake pushed is popped again, then it replaces the arguments.
    stackPull(thread);
    return nativeReturn(thread, arity, value);
}

// fun[I I I I I S]Window
static int windowCreate(VmThread* thread, void* userData)
{
    // Six arguments, x through the title, and no parent.
    return windowCreateNative(thread, (HWindow*)userData, WKIND_TOP, 6, 1);
}

// fun[Window I I I I I S]Window
static int windowCreatePopup(VmThread* thread, void* userData)
{
    // Seven arguments: the parent, then the same six as windowCreate.
    return windowCreateNative(thread, (HWindow*)userData, WKIND_POPUP, 7, 1);
}

// fun[Window I I I I I]Window
static int windowCreateChild(VmThread* thread, void* userData)
{
    // Six arguments: the parent, then x y w h and flags, with no title.
    return windowCreateNative(thread, (HWindow*)userData, WKIND_CHILD, 6, 0);
}

// fun[Window]Window
static int windowDestroy(VmThread* thread, void* userData)
{
    Value window = stackGet(thread, 0);
    // The argument stays on the stack as the result, and its children go with it.
    if (_windowGet(window)) windowForget((HWindow*)userData, window);
    return 0;
}

// fun[Window]I
static int windowW(VmThread* thread, void*)
{
    // Nil for a window that is nil, destroyed, or on a lost server.
    YrlWindow* window = _windowGet(stackGet(thread, 0));
    if (!window) return nativeReturn(thread, 1, NIL);
    int w, h;
    _windowGetWH(window, &w, &h);
    return nativeReturn(thread, 1, valInt(w));
}

static int windowH(VmThread* thread, void*)
{
    YrlWindow* window = _windowGet(stackGet(thread, 0));
    if (!window) return nativeReturn(thread, 1, NIL);
    int w, h;
    _windowGetWH(window, &w, &h);
    return nativeReturn(thread, 1, valInt(h));
}

// The row's magic value chooses the axis: 0 for windowX, 1 for windowY. Both give the placement,
// the outer corner of the manager's frame.
static int windowPosition(VmThread* thread, void* userData)
{
    HWindow* hwindow = (HWindow*)userData;
    int vertical = nativeMagic(thread);
    YrlWindow* window = _windowGet(stackGet(thread, 0));
    if (!window) return nativeReturn(thread, 1, NIL);
    int x, y;
    windowPlacement(hwindow, window, &x, &y);
    return nativeReturn(thread, 1, valInt(vertical ? y : x));
}

// fun[Window I I I I]Window
static int windowSetPlacement(VmThread* thread, void*)
{
    // Arguments lie from slot 4 (the window) down to slot 0 (h).
    YrlWindow* window = _windowGet(stackGet(thread, 4));
    if (window) {
        int x = valToInt(stackGet(thread, 3));
        int y = valToInt(stackGet(thread, 2));
        int w = valToInt(stackGet(thread, 1));
        int h = valToInt(stackGet(thread, 0));
        // The hints change before the resize. For a fixed-size style the old minimum and maximum
        // would otherwise keep the manager at the old size.
        windowSizeHints(window->display, window->window, window->flags, x, y, w, h);
        x11Api.XMoveResizeWindow(window->display, window->window, x, y, (unsigned)windowSize(w), (unsigned)windowSize(h));
        x11Api.XFlush(window->display);
    }
    // The window argument is the result, whether or not it was alive.
    return nativeReturnFirst(thread, 5);
}

// fun[Window S]Window
static int windowSetName(VmThread* thread, void*)
{
    YrlWindow* window = _windowGet(stackGet(thread, 1));
    Value title = stackGet(thread, 0);
    // A nil title leaves the current name.
    if (window && title != NIL) {
        const char* name = valStrStart(title);
        windowSetTitle(window->display, window->window, name);
        x11Api.XFlush(window->display);
    }
    return nativeReturnFirst(thread, 2);
}

// fun[Window]Window
static int windowFocus(VmThread* thread, void*)
{
    YrlWindow* window = _windowGet(stackGet(thread, 0));
    if (window) {
        // The focus is not given back anywhere when this window becomes unviewable; errors from a
        // window not yet viewable are only counted.
        x11Api.XSetInputFocus(window->display, window->window, RevertToNone, CurrentTime);
        x11Api.XFlush(window->display);
    }
    return 0;
}

static int windowSetCallback(VmThread* thread, void*)
{
    // The row's magic value is the WCB slot, so all the callback natives share this code.
    int slot = nativeMagic(thread);
    YrlWindow* window = _windowGet(stackGet(thread, 1));
    if (window) {
        Value callback = stackGet(thread, 0);
        // A nil callback is stored too, which clears the slot.
        window->callbacks[slot] = callback;
        // The record may already be marked in this cycle.
        memoryMark(thread->context, callback);
    }
    return nativeReturnFirst(thread, 2);
}

// ---------------------------------------------------------------------------
// Pointer, keyboard and screen.

enum { KS_SHIFT = 1, KS_ALT = 2, KS_CONTROL = 4, KS_META = 8 };

// The modifier bit of NumLock in the server's modifier map as it stands
// now (a mapping change may move it), 0 when no modifier holds it.
static unsigned int keyboardNumLockMask(Display* display)
{
    // The modifier map has 8 rows of max_keypermod keycodes each, one row per modifier bit. If
    // NumLock's keycode sits in row 4, the mask is 1<<4, which is Mod2Mask. With no keycode for
    // NumLock, the map is not fetched and the result is 0.
    KeyCode numLock = x11Api.XKeysymToKeycode(display, XK_Num_Lock);
    XModifierKeymap* map = numLock ? x11Api.XGetModifierMapping(display) : nullptr;
    if (!map) return 0;
    unsigned int mask = 0;
    for (int modifier = 0; modifier < 8; modifier++)
        for (int k = 0; k < map->max_keypermod; k++)
            if (map->modifiermap[modifier * map->max_keypermod + k] == numLock) mask |= 1u << modifier;
    x11Api.XFreeModifiermap(map);
    return mask;
}

// fun[]I
static int keyboardState(VmThread* thread, void* userData)
{
    HWindow* hwindow = (HWindow*)userData;
    // The pointer query is used because it reports the modifier state without any event.
    if (hwindowRequireX(hwindow)) return -1;
    Window root, child;
    int rx = 0, ry = 0, wx, wy;
    unsigned int mask = 0;
    x11Api.XQueryPointer(hwindow->display, RootWindow(hwindow->display, hwindow->screen), &root, &child, &rx, &ry, &wx,
                  &wy, &mask);
    int state = 0;
    // The KS bits are distinct, so adding them gives the same result as or-ing them: Shift with
    // Control gives 5.
    if (mask & ShiftMask) state += KS_SHIFT;
    if (mask & ControlMask) state += KS_CONTROL;
    if (mask & Mod1Mask) state += KS_ALT;
    // On most servers Mod2 is NumLock, which is no key held.
    if ((mask & Mod2Mask) && !(keyboardNumLockMask(hwindow->display) & Mod2Mask)) state += KS_META;
    return nativeReturn(thread, 0, valInt(state));
}

// Pushes a two-element tuple. The callers take no arguments, so nothing is popped.
static int windowPushPair(VmThread* thread, int a, int b)
{
    stackPush(thread, valInt(a));
    stackPush(thread, valInt(b));
    stackDeftab(thread, 2);
    return 0;
}

// fun[][I I]
static int mousePosition(VmThread* thread, void* userData)
{
    HWindow* hwindow = (HWindow*)userData;
    if (hwindowRequireX(hwindow)) return -1;
    Window root, child;
    int rx = 0, ry = 0, wx, wy;
    unsigned int mask;
    // Root coordinates on the default screen, whichever window holds the pointer.
    x11Api.XQueryPointer(hwindow->display, RootWindow(hwindow->display, hwindow->screen), &root, &child, &rx, &ry, &wx,
                  &wy, &mask);
    return windowPushPair(thread, rx, ry);
}

// fun[][I I]
static int screenSize(VmThread* thread, void* userData)
{
    HWindow* hwindow = (HWindow*)userData;
    if (hwindowRequireX(hwindow)) return -1;
    // The default screen's size in pixels.
    return windowPushPair(thread, DisplayWidth(hwindow->display, hwindow->screen),
                           DisplayHeight(hwindow->display, hwindow->screen));
}

// ---------------------------------------------------------------------------
// Cursors.

static void cursorRelease(VmContext* context, void* record)
{
    // Frees the record in every case; the X cursor only under the condition below.
    YrlCursor* cursor = (YrlCursor*)record;
    // Only on the connection it was made on, while that one lives.
    HWindow* hwindow = (HWindow*)hostGetHWindow(context);
    if (hwindow && hwindow->display == cursor->display && hwindow->connection == cursor->connection &&
        !x11ApiLost(cursor->display))
        x11Api.XFreeCursor(cursor->display, cursor->cursor);
    free(cursor);
}

void cursorImages(const YrlBitmap* bitmap, unsigned char* mask, unsigned char* source)
{
    // 32 rows of 4 bytes each, 128 bytes per image, with the lowest bit first in each byte.
    memset(mask, 0, 128);
    memset(source, 0, 128);
    for (int y = 0; y < 32; y++) {
        const uint8_t* row = bitmap->pixels + (size_t)y * (size_t)bitmap->pitch;
        for (int i = 0; i < 32; i++) {
            unsigned char bit = (unsigned char)(1 << (i & 7));
            // A non-zero first byte of a pixel sets its mask bit, and a non-zero third byte sets
            // its source bit. Pixel 10 of row 3 goes to byte 13 with bit value 4.
            if (row[4 * i]) mask[4 * y + (i >> 3)] |= bit;
            if (row[4 * i + 2]) source[4 * y + (i >> 3)] |= bit;
        }
    }
}

// fun[][I I]
static int cursorSize(VmThread* thread, void*)
{
    // The only cursor size cursorCreate accepts.
    return windowPushPair(thread, 32, 32);
}

// fun[Bitmap I I]Cursor
static int cursorCreate(VmThread* thread, void* userData)
{
    HWindow* hwindow = (HWindow*)userData;
    YrlBitmap* bitmap = _bitmapGet(stackGet(thread, 2));
    // A bitmap that is nil or not 32 x 32 gives nil without touching the display.
    if (!bitmap || bitmap->width != 32 || bitmap->height != 32) return nativeReturn(thread, 3, NIL);
    int hotX = valToInt(stackGet(thread, 1));
    int hotY = valToInt(stackGet(thread, 0));
    unsigned char mask[128], source[128];
    cursorImages(bitmap, mask, source);
    if (hwindowRequireX(hwindow)) return -1;
    Display* display = hwindow->display;
    Window root = RootWindow(display, hwindow->screen);
    Colormap colormap = DefaultColormap(display, hwindow->screen);
    XColor foreground, background;
    // XCreatePixmapCursor takes RGB values, so the white and black pixels are resolved through the
    // colormap. Set source bits show white and other masked bits show black.
    foreground.pixel = WhitePixel(display, hwindow->screen);
    background.pixel = BlackPixel(display, hwindow->screen);
    x11Api.XQueryColor(display, colormap, &foreground);
    x11Api.XQueryColor(display, colormap, &background);
    Pixmap sourcePixmap = x11Api.XCreateBitmapFromData(display, root, (const char*)source, 32, 32);
    Pixmap maskPixmap = x11Api.XCreateBitmapFromData(display, root, (const char*)mask, 32, 32);
    Cursor xcursor =
        x11Api.XCreatePixmapCursor(display, sourcePixmap, maskPixmap, &foreground, &background, (unsigned)hotX, (unsigned)hotY);
    // The cursor keeps its own copy of the images, so the pixmaps can go at once.
    x11Api.XFreePixmap(display, sourcePixmap);
    x11Api.XFreePixmap(display, maskPixmap);
    YrlCursor* cursor = (YrlCursor*)malloc(sizeof(YrlCursor));
    if (!cursor) {
        // No record: the server cursor is freed here because no release function will see it.
        x11Api.XFreeCursor(display, xcursor);
        return nativeReturn(thread, 3, NIL);
    }
    cursor->cursor = xcursor;
    cursor->display = display;
    cursor->connection = hwindow->connection;
    Value value = nativePushRecord(thread, &cursorType, cursor, 0);
    // The same pop-then-return pattern as windowCreateNative.
    stackPull(thread);
    return nativeReturn(thread, 3, value);
}

// fun[Window Cursor]Window
static int cursorSet(VmThread* thread, void*)
{
    YrlWindow* window = _windowGet(stackGet(thread, 1));
    if (window) {
        YrlCursor* cursor = _cursorGet(stackGet(thread, 0));
        // Any second argument that is not a live cursor, nil included, removes the window's own
        // cursor, so the parent's shows.
        if (cursor)
            x11Api.XDefineCursor(window->display, window->window, cursor->cursor);
        else
            x11Api.XUndefineCursor(window->display, window->window);
        x11Api.XFlush(window->display);
    }
    return nativeReturnFirst(thread, 2);
}

// fun[Cursor]Cursor
static int cursorDestroy(VmThread* thread, void*)
{
    Value value = stackGet(thread, 0);
    // Releases the value at once instead of waiting for the collector; cursorRelease does the
    // freeing.
    if (_cursorGet(value)) memoryExternalRelease(thread->context, valToBlock(value));
    return 0;
}

// ---------------------------------------------------------------------------
// Natives of other platforms: no effect here.

static int windowShow(VmThread*, void*) { return 0; }
static int windowHide(VmThread*, void*) { return 0; }
static int cursorShow(VmThread*, void*) { return 0; }
static int accelerometerSet(VmThread*, void*) { return 0; }
// The nil results match the result types given in the table.
static int joystick(VmThread* thread, void*) { return nativeReturn(thread, 1, NIL); }
static int orientationGet(VmThread* thread, void*) { return nativeReturn(thread, 0, NIL); }
static int accelerometerGet(VmThread* thread, void*) { return nativeReturn(thread, 0, NIL); }
static int accelerometerGetRel(VmThread* thread, void*) { return nativeReturn(thread, 0, NIL); }
static int keyboardShow(VmThread* thread, void*) { return nativeReturn(thread, 0, NIL); }
static int keyboardHide(VmThread* thread, void*) { return nativeReturn(thread, 0, NIL); }
static int multitouchGet(VmThread* thread, void*) { return nativeReturn(thread, 0, NIL); }

// ---------------------------------------------------------------------------
// The table.

static const char* const cbTypeButton = "fun[Window fun[Window I I I]I]Window";
static const char* const cbTypeXY = "fun[Window fun[Window I I]I]Window";
static const char* const cbTypeNone = "fun[Window fun[Window]I]Window";
static const char* const cbTypeKey = "fun[Window fun[Window I]I]Window";

// On MAGIC rows the last number reaches the native through nativeMagic: a WCB slot for the
// callback rows, 0 or 1 for windowX and windowY.
static const NativeRow windowRows[] = {
    NATIVE_ROW_FUN("windowCreate", windowCreate, 6, "fun[I I I I I S]Window"),
    NATIVE_ROW_FUN("windowDestroy", windowDestroy, 1, "fun[Window]Window"),
    NATIVE_ROW_MAGIC("windowCbClick", windowSetCallback, 2, cbTypeButton, WCB_CLICK),
    NATIVE_ROW_MAGIC("windowCbDclick", windowSetCallback, 2, cbTypeButton, WCB_DCLICK),
    NATIVE_ROW_MAGIC("windowCbUnclick", windowSetCallback, 2, cbTypeButton, WCB_UNCLICK),
    NATIVE_ROW_MAGIC("windowCbMousemove", windowSetCallback, 2, cbTypeXY, WCB_MOUSEMOVE),
    NATIVE_ROW_MAGIC("windowCbPaint", windowSetCallback, 2, cbTypeNone, WCB_PAINT),
    NATIVE_ROW_MAGIC("windowCbMove", windowSetCallback, 2, cbTypeXY, WCB_MOVE),
    NATIVE_ROW_MAGIC("windowCbSize", windowSetCallback, 2, cbTypeXY, WCB_SIZE),
    NATIVE_ROW_FUN("windowW", windowW, 1, "fun[Window]I"),
    NATIVE_ROW_FUN("windowH", windowH, 1, "fun[Window]I"),
    NATIVE_ROW_FUN("windowSetPlacement", windowSetPlacement, 5, "fun[Window I I I I]Window"),
    NATIVE_ROW_MAGIC("windowX", windowPosition, 1, "fun[Window]I", 0),
    NATIVE_ROW_MAGIC("windowY", windowPosition, 1, "fun[Window]I", 1),
    NATIVE_ROW_MAGIC("windowCbDestroy", windowSetCallback, 2, cbTypeNone, WCB_DESTROY),
    NATIVE_ROW_MAGIC("windowCbClose", windowSetCallback, 2, cbTypeNone, WCB_CLOSE),
    NATIVE_ROW_CONST("WINDOW_NORMAL", WINDOW_NORMAL, "I"),
    NATIVE_ROW_CONST("WINDOW_RESIZE", WINDOW_RESIZE, "I"),
    NATIVE_ROW_CONST("WINDOW_NOMENU", WINDOW_NOMENU, "I"),
    NATIVE_ROW_CONST("WINDOW_NOMENU_RESIZE", WINDOW_NOMENU_RESIZE, "I"),
    NATIVE_ROW_FUN("windowCreatePopup", windowCreatePopup, 7, "fun[Window I I I I I S]Window"),
    NATIVE_ROW_FUN("windowCreateChild", windowCreateChild, 6, "fun[Window I I I I I]Window"),
    NATIVE_ROW_CONST("CHILD_NORMAL", CHILD_NORMAL, "I"),
    NATIVE_ROW_CONST("CHILD_BORDER", CHILD_BORDER, "I"),
    NATIVE_ROW_FUN("windowShow", windowShow, 1, "fun[Window]Window"),
    NATIVE_ROW_FUN("windowHide", windowHide, 1, "fun[Window]Window"),
    NATIVE_ROW_MAGIC("windowCbKeydown", windowSetCallback, 2, cbTypeKey, WCB_KEYDOWN),
    NATIVE_ROW_MAGIC("windowCbKeyup", windowSetCallback, 2, cbTypeKey, WCB_KEYUP),
    NATIVE_ROW_CONST("XK_Caps_Lock", XK_Caps_Lock, "I"),
    NATIVE_ROW_CONST("XK_F12", XK_F12, "I"),
    NATIVE_ROW_CONST("XK_F11", XK_F11, "I"),
    NATIVE_ROW_CONST("XK_F10", XK_F10, "I"),
    NATIVE_ROW_CONST("XK_F9", XK_F9, "I"),
    NATIVE_ROW_CONST("XK_F8", XK_F8, "I"),
    NATIVE_ROW_CONST("XK_F7", XK_F7, "I"),
    NATIVE_ROW_CONST("XK_F6", XK_F6, "I"),
    NATIVE_ROW_CONST("XK_F5", XK_F5, "I"),
    NATIVE_ROW_CONST("XK_F4", XK_F4, "I"),
    NATIVE_ROW_CONST("XK_F3", XK_F3, "I"),
    NATIVE_ROW_CONST("XK_F2", XK_F2, "I"),
    NATIVE_ROW_CONST("XK_F1", XK_F1, "I"),
    NATIVE_ROW_CONST("XK_Num_Lock", XK_Num_Lock, "I"),
    NATIVE_ROW_CONST("XK_Insert", XK_Insert, "I"),
    NATIVE_ROW_CONST("XK_End", XK_End, "I"),
    NATIVE_ROW_CONST("XK_Page_Down", XK_Page_Down, "I"),
    NATIVE_ROW_CONST("XK_Next", XK_Next, "I"),
    NATIVE_ROW_CONST("XK_Page_Up", XK_Page_Up, "I"),
    NATIVE_ROW_CONST("XK_Prior", XK_Prior, "I"),
    NATIVE_ROW_CONST("XK_Down", XK_Down, "I"),
    NATIVE_ROW_CONST("XK_Right", XK_Right, "I"),
    NATIVE_ROW_CONST("XK_Up", XK_Up, "I"),
    NATIVE_ROW_CONST("XK_Left", XK_Left, "I"),
    NATIVE_ROW_CONST("XK_Home", XK_Home, "I"),
    NATIVE_ROW_CONST("XK_Delete", XK_Delete, "I"),
    NATIVE_ROW_CONST("XK_Sys_Req", XK_Sys_Req, "I"),
    NATIVE_ROW_CONST("XK_Scroll_Lock", XK_Scroll_Lock, "I"),
    NATIVE_ROW_CONST("XK_Pause", XK_Pause, "I"),
    NATIVE_ROW_FUN("windowFocus", windowFocus, 1, "fun[Window]Window"),
    NATIVE_ROW_CONST("KS_Shift", KS_SHIFT, "I"),
    NATIVE_ROW_CONST("KS_Alt", KS_ALT, "I"),
    NATIVE_ROW_CONST("KS_Control", KS_CONTROL, "I"),
    NATIVE_ROW_CONST("KS_Meta", KS_META, "I"),
    NATIVE_ROW_FUN("keyboardState", keyboardState, 0, "fun[]I"),
    NATIVE_ROW_FUN("mousePosition", mousePosition, 0, "fun[][I I]"),
    NATIVE_ROW_MAGIC("windowCbMousewheel", windowSetCallback, 2, "fun[Window fun[Window I I I I]I]Window", WCB_WHEEL),
    NATIVE_ROW_FUN("screenSize", screenSize, 0, "fun[][I I]"),
    NATIVE_ROW_CONST("WINDOW_FULLSCREEN", WINDOW_FULLSCREEN, "I"),
    NATIVE_ROW_TYPE("Cursor", 0),
    NATIVE_ROW_FUN("cursorSize", cursorSize, 0, "fun[][I I]"),
    NATIVE_ROW_FUN("cursorCreate", cursorCreate, 3, "fun[Bitmap I I]Cursor"),
    NATIVE_ROW_FUN("cursorSet", cursorSet, 2, "fun[Window Cursor]Window"),
    NATIVE_ROW_FUN("cursorDestroy", cursorDestroy, 1, "fun[Cursor]Cursor"),
    NATIVE_ROW_CONST("WINDOW_GL", WINDOW_GL, "I"),
    NATIVE_ROW_FUN("windowSetName", windowSetName, 2, "fun[Window S]Window"),
    NATIVE_ROW_FUN("cursorShow", cursorShow, 1, "fun[I]I"),
    NATIVE_ROW_FUN("joystick", joystick, 1, "fun[I][I I I I]"),
    NATIVE_ROW_FUN("orientationGet", orientationGet, 0, "fun[]I"),
    NATIVE_ROW_FUN("accelerometerSet", accelerometerSet, 1, "fun[F]F"),
    NATIVE_ROW_FUN("accelerometerGet", accelerometerGet, 0, "fun[][F F F]"),
    NATIVE_ROW_FUN("accelerometerGetRel", accelerometerGetRel, 0, "fun[][F F F]"),
    NATIVE_ROW_FUN("keyboardShow", keyboardShow, 0, "fun[]I"),
    NATIVE_ROW_FUN("keyboardHide", keyboardHide, 0, "fun[]I"),
    NATIVE_ROW_FUN("multitouchGet", multitouchGet, 0, "fun[]list[I I]"),
    NATIVE_ROW_MAGIC("windowCbDrop", windowSetCallback, 2, "fun[Window fun[Window I I list S]I]Window", WCB_DROP),
};
// The window table; windowInit registers it with the HWindow as its user data.
const NativeTable windowTable = NATIVE_TABLE("window", windowRows);

// ---------------------------------------------------------------------------
// A connection whose server went away.

int hwindowDetachLost(HWindow* hwindow)
{
    // Returns 1 only when a live display has just been found lost, and 0 otherwise.
    if (!hwindow || !hwindow->display || !x11ApiLost(hwindow->display)) return 0;
    VmContext* context = hwindow->context;
    memoryPrintf(context, LOG_SYS, "X11: connection lost\n");
    // The dead descriptor is no longer waited on.
    if (hwindow->connectionFd >= 0) unixhookFd_delete(context, hwindow->connectionFd);
    hwindow->connectionFd = -1;
    // Kept so that window records, which still hold this pointer, can be matched against it later.
    hwindow->lostDisplay = hwindow->display;
    hwindow->display = nullptr;
    return 1;
}

// The X ids of the windows still open on the lost connection, at most `room`
// of them into `keys` (null: only counted); how many there are.
static int hwindowLostWindows(HWindow* hwindow, uint32_t* keys, int room)
{
    // One walk of the roots serves both to count windows and to collect their ids.
    VmContext* context = hwindow->context;
    if (!context->extRoots) return 0;
    Value kind = valInt(hwindow->windowsKind);
    int n = 0;
    for (Value cell = context->extRoots->slots[EXTROOTS_ALL]; cell != NIL; cell = tabGet(cell, 1)) {
        HeapBlock* entry = valToBlock(tabGet(cell, 0));
        if (entry->slots[EXTROOT_KIND] != kind) continue;
        YrlWindow* window = windowRecord(entry->slots[EXTROOT_VALUE]);
        // Only windows of the lost connection; windows of a newer one are skipped.
        if (!window || window->display != hwindow->lostDisplay) continue;
        if (keys && n < room) keys[n] = (uint32_t)window->window;
        n++;
    }
    return n;
}

static void hwindowCloseLost(HWindow* hwindow)
{
    // x11ApiForget runs whether or not the connection was closed, and lostDisplay is cleared, so a
    // new connection can be opened.
    Display* display = hwindow->lostDisplay;
    // After a jump out of the library the connection is left as it stands.
    if (x11ApiLostClosable()) x11Api.XCloseDisplay(display);
    x11ApiForget(display);
    hwindow->lostDisplay = nullptr;
}

// Sends the destroy event to each window of the lost connection, then closes it once none is left.
void hwindowReleaseLost(VmThread* thread, HWindow* hwindow)
{
    if (!hwindow->lostDisplay) return;
    VmContext* context = hwindow->context;
    // The ids first: the destroy callbacks change the table.
    int count = hwindowLostWindows(hwindow, nullptr, 0);
    uint32_t* keys = count > 0 ? (uint32_t*)malloc(sizeof(uint32_t) * (size_t)count) : nullptr;
    // The second walk fills at most count ids, however many windows there are by then.
    if (keys) count = hwindowLostWindows(hwindow, keys, count);
    // Each window is looked up again by its id, because an earlier callback may have destroyed it
    // or its children. The loop stops as soon as the machine begins to exit.
    for (int i = 0; keys && i < count && !context->exitState; i++) {
        Value window = extrootsSearch(context, hwindow->windowsKind, keys[i]);
        YrlWindow* record = windowRecord(window);
        if (record && record->display == hwindow->lostDisplay) hwindowDestroyevent(thread, hwindow, window, record);
    }
    free(keys);
    // With windows left (an exit came first, or no memory for the ids) the
    // connection stays set aside: the final collections destroy them.
    if (hwindowLostWindows(hwindow, nullptr, 0) == 0) hwindowCloseLost(hwindow);
}

// The release function registered with the table, run when the machine ends.
void windowRelease(void* record)
{
    HWindow* hwindow = (HWindow*)record;
    if (!hwindow) return;
    VmContext* context = hwindow->context;
    // Every window went with the final collections; the connection is
    // closed so that a machine made after this one starts afresh.
    hwindowDetachLost(hwindow);
    // A connection already lost is closed as far as it still can be.
    if (hwindow->lostDisplay) hwindowCloseLost(hwindow);
    if (hwindow->display) {
        if (hwindow->connectionFd >= 0) unixhookFd_delete(context, hwindow->connectionFd);
        // Still watched: a server that went unnoticed is met here at worst.
        x11Api.XCloseDisplay(hwindow->display);
        x11ApiForget(hwindow->display);
    }
    // Cleared so that hostGetHWindow does not return the freed state.
    if (context->host && context->host->hwindow == hwindow) context->host->hwindow = nullptr;
    free(hwindow);
}

// Every turn of the loop first drains the events that Xlib already read into
// its queue: no wait on the connection's descriptor would report them.
static void windowBeforeWait(void* userData)
{
    // A descriptor of -1 asks x11Event to read only what Xlib has queued. A null HWindow is passed
    // on as it stands.
    VmContext* context = (VmContext*)userData;
    x11Event(-1, hostGetHWindow(context), 0);
}

int windowInit(VmContext* context)
{
    // Without the host state there is nowhere to keep the HWindow, which is reported as a memory
    // error.
    if (!context->host) return YRL_ERR_MEMORY;
    HWindow* hwindow = (HWindow*)calloc(1, sizeof(HWindow));
    if (!hwindow) return YRL_ERR_MEMORY;
    hwindow->context = context;
    hwindow->display = nullptr;
    hwindow->clock = hwindowGettime;
    // The clock is set first because this initial click time reads it.
    hwindow->lastPressTime = hwindow->clock();
    // A root kind of its own, under which every window is registered by its X id.
    hwindow->windowsKind = extrootsGetavailableid(context);
    // -1 means no read hook exists, so nothing is deleted on detach or release.
    hwindow->connectionFd = -1;
    hwindow->connection = 0;
    hwindow->lostDisplay = nullptr;
    hwindow->dropVersion = 4;
    context->host->hwindow = hwindow;
    // On failure the HWindow stays allocated and hooked into the host.
    int status = memoryAddNative(context, &windowTable, hwindow, windowRelease);
    if (status) return status;
    // A failed registration of the wait hook is reported as a memory error.
    return hostBeforeWait(context, windowBeforeWait, context) ? YRL_ERR_MEMORY : 0;
}
