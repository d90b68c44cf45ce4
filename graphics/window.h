// X11 windows of a machine: the display connection, the Window values with
// their callbacks, cursors, the clipboard, and the drain of X events.
#ifndef YRL_GRAPHICS_WINDOW_H
#define YRL_GRAPHICS_WINDOW_H

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <GL/glx.h>

#include "core/memory.h"

// Interned at connection, in this order (host_window.cpp names them).
enum {
    HATOM_WM_DELETE_WINDOW,
    HATOM_WM_PROTOCOLS,
    HATOM_XDND_AWARE,
    HATOM_XDND_ENTER,
    HATOM_XDND_POSITION,
    HATOM_XDND_STATUS,
    HATOM_XDND_ACTION_MOVE,
    HATOM_XDND_DROP,
    HATOM_XDND_FINISHED,
    HATOM_XDND_SELECTION,
    HATOM_PRIMARY,
    HATOM_XDND_ACTION_COPY,
    HATOM_XDND_TYPE_LIST,
    HATOM_URI_LIST,
    HATOM_TEXT_PLAIN,
    HATOM_COUNT
};

typedef int32_t (*HWindowClock)(void);

// One per machine, made by windowInit; the user data of the window natives.
struct HWindow {
    VmContext* context;
    Display* display;       // null until the connection is opened
    int screen;
    Visual* visual;         // root visual of the screen
    int depth;              // root depth of the screen
    GC gc;                  // default graphics context of the screen
    int windowsKind;        // ExtRoots kind of Window values, keyed by X window id
    int32_t lastPressTime;  // ms, shared by every window and both buttons
    int lastPressServer;    // 1: lastPressTime is the server's, 0: the clock's
    int dropVersion;
    int dropX, dropY;       // root position of the last drop position message
    Window dropSource;      // drag source of the last drop position message
    // The last drag that entered a window: the type its drop is asked in,
    // None when it offers none that carries paths.
    Window dropEnterTarget, dropEnterSource;
    Atom dropEnterType;
    Atom atoms[HATOM_COUNT];
    HWindowClock clock;     // the press-time clock; tests may replace it
    int connectionFd;       // the hooked descriptor, -1 before
    int connection;         // counts the connections opened
    // A connection whose server went away, set aside with its windows until
    // the drain has destroyed them; no other connection opens meanwhile.
    Display* lostDisplay;
};

// Callback slots of a YrlWindow.
enum {
    WCB_CLICK,
    WCB_UNCLICK,
    WCB_MOUSEMOVE,
    WCB_PAINT,
    WCB_MOVE,
    WCB_SIZE,
    WCB_DESTROY,
    WCB_CLOSE,
    WCB_KEYDOWN,
    WCB_KEYUP,
    WCB_WHEEL,
    WCB_DCLICK,
    WCB_DROP,
    WCB_COUNT
};

// Flags given at creation.
enum { WINDOW_NORMAL = 0, WINDOW_RESIZE = 1, WINDOW_NOMENU = 2, WINDOW_NOMENU_RESIZE = 3,
       WINDOW_FULLSCREEN = 4, WINDOW_GL = 8, CHILD_NORMAL = 0, CHILD_BORDER = 4 };

// The native record of a Window value.
struct YrlWindow {
    Display* display;
    Window window;
    GC gc;
    int flags;
    Window parent;          // the X parent of a child window, 0 for the others
    int hadChildren;        // set once a child is made: only then are the roots searched for them
    GLXContext glxContext;  // WINDOW_GL windows whose visual was found
    int glGeneration;       // the generation of the window's last GL frame
    Value callbacks[WCB_COUNT];
};

struct YrlCursor {
    Cursor cursor;
    Display* display;
    int connection;         // the HWindow's connection it was made on
};

// Milliseconds from gettimeofday, wrapping in 32 bits.
int32_t hwindowGettime(void);
// Opens the connection unless it is open; 0 or -1 (it is tried again next time).
int hwindowStartX(HWindow* hwindow, const char* displayName);
// The same with the default display, for a native that stops the run with -1
// without it: the reason then shows on standard error whatever the log mask.
int hwindowRequireX(HWindow* hwindow);

// Null for nil, a released window, and a window whose connection is lost.
YrlWindow* _windowGet(Value value);
// Null for nil and a released window only.
YrlWindow* windowRecord(Value value);
void _windowGetWH(YrlWindow* window, int* width, int* height);
// Absolute position; both -1 when the root is not met within 10 levels.
void windowXY(Display* display, Window window, Window root, int* x, int* y);
// The point that windowCreate and windowSetPlacement place, on the screen:
// the outer corner of a top-level window's border, or of the frame that a
// reparenting window manager put in its place; a child's position in its
// parent added to its parent's point. Both -1 as for windowXY.
void windowPlacement(HWindow* hwindow, YrlWindow* window, int* x, int* y);
YrlCursor* _cursorGet(Value value);
struct YrlBitmap;
// The 1-bit images of a cursor from a 32 by 32 bitmap, 4 bytes a row, pixel i
// of a row in bit (i & 7) of byte i >> 3: the mask where blue is not 0, the
// source (white) where red is not 0.
void cursorImages(const YrlBitmap* bitmap, unsigned char* mask, unsigned char* source);

// Pushes a Window value over a new record (nil when it cannot be made; the X
// window is then destroyed).
Value _windowCreate(VmThread* thread, Display* display, Window window, GC gc, int flags, Window parent,
                    XVisualInfo* visualInfo, int gl);
void _windowKill(VmContext* context, void* record);
void _windowMark(VmContext* context, void* record);

int windowInit(VmContext* context);
// The rows of the window table (84).
extern const NativeTable windowTable;
void windowRelease(void* hwindow);

// The drain of the X event queue: a descriptor handler, also called at the
// start of every turn of the loop. Always 0.
int x11Event(int fd, void* hwindow, int kind);

// Callback runners: the Window value, its record, the event's values.
void hwindowClick(VmThread* thread, Value window, YrlWindow* record, int x, int y, int button);
void hwindowDclick(VmThread* thread, Value window, YrlWindow* record, int x, int y, int button);
void hwindowUnclick(VmThread* thread, Value window, YrlWindow* record, int x, int y, int button);
void hwindowMousemove(VmThread* thread, Value window, YrlWindow* record, int x, int y);
void hwindowMousewheel(VmThread* thread, Value window, YrlWindow* record, int steps, int x, int y);
void hwindowPaint(VmThread* thread, Value window, YrlWindow* record);
void hwindowSize(VmThread* thread, Value window, YrlWindow* record, int width, int height);
void hwindowMove(VmThread* thread, Value window, YrlWindow* record, int x, int y);
void hwindowKeydown(VmThread* thread, Value window, YrlWindow* record, int code);
void hwindowKeyup(VmThread* thread, Value window, YrlWindow* record, int code);
void hwindowCloseevent(VmThread* thread, HWindow* hwindow, Value window, YrlWindow* record);
void hwindowDestroyevent(VmThread* thread, HWindow* hwindow, Value window, YrlWindow* record);
void hwindowDrop(VmThread* thread, HWindow* hwindow, Value window, YrlWindow* record, const char* data);

// Destroys a window now: out of ExtRoots, record released; its children
// (and theirs) go with it, before it, without callbacks.
void windowForget(HWindow* hwindow, Value window);
// The window itself when no child of it is left among the roots, else the
// deepest descendant down its newest children: the next one to go with it.
Value windowLeaf(HWindow* hwindow, Value window);

// After the server went away: the connection is set aside (its descriptor
// no longer watched) and 1 returned; 0 while it lives.
int hwindowDetachLost(HWindow* hwindow);
// Destroys the windows of a lost connection as for a close, running their
// destroy callbacks, then closes it; done from the drain.
void hwindowReleaseLost(VmThread* thread, HWindow* hwindow);

// The drop protocol (host_window_drop.cpp).
// The whole value of a property, or null; free it with XFree.
unsigned char* read_property(Display* display, Window window, Atom property, unsigned long* length);
// The same, deleting the property once it is read whole (the requestor's
// part of a selection transfer).
unsigned char* hwindowTakeProperty(Display* display, Window window, Atom property, unsigned long* length);
// Where a drop at root position (x, y) onto the top-level window goes: the
// deepest of its windows under that point that has a drop callback, else
// the window itself; x and y become relative to the inside of the window
// found. The Window value, or nil when the top-level window is not live.
Value hwindowDropTarget(HWindow* hwindow, Window top, int* x, int* y);
// The local path of a "file:" URI entry: what follows "file://" up to the
// first control byte, whose host must be empty, "localhost" or this
// machine's name. The path's start and length, or null for another host.
const char* hwindowDropPath(const char* entry, size_t* length);
void hwindowDropEnter(HWindow* hwindow, XClientMessageEvent* event);
void hwindowDropPosition(HWindow* hwindow, XClientMessageEvent* event);
void hwindowDropRequest(HWindow* hwindow, XClientMessageEvent* event);
void hwindowDropSelection(VmThread* thread, HWindow* hwindow, Value window, YrlWindow* record,
                          XSelectionEvent* event);

// Key code of a key event: the character as a signed byte, else the keysym's
// low 16 bits; 127 gives 65535.
int hwindowKeycode(XKeyEvent* event);

#endif
