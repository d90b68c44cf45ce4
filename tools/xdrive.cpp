// Test tool: runs a program (yrl with its arguments) and drives its X11
// windows from a script: synthetic keys and buttons, pointer motion, close
// requests, resizes, drops (as an Xdnd version 4 drag source), and reads
// back pixels, window properties and the cut buffer.
//
//   xdrive SCRIPT PROGRAM [ARGS...]
//
// A SCRIPT ending in ".yrl" is a program whose lines starting with "//>"
// hold the script (the rest of each such line); any other file is the script.
//
// What the script prints is gathered and written after the program ended,
// so it follows the program's own output. The exit status is 0 when the
// program ended normally with 0 and the script ran to its end.
//
// Script lines (words split by blanks; "#" starts a comment line):
//   wait NAME            a top-level window named NAME (_NET_WM_NAME, else the
//                        bytes of WM_NAME) exists and is mapped;
//                        it becomes the current window
//   child N              the current window's child number N (stacking order)
//   top                  back to the last window found by "wait"
//   title NAME           the current window's name becomes NAME (waits)
//   key KEYSYM [STATE]   key press then release (keysym name, modifier state)
//   keydown KEYSYM [STATE] / keyup KEYSYM [STATE]
//   hold KEYSYM MS       gives the current window the input focus and holds the
//                        key down MS ms as a real keyboard would (XTEST), so
//                        the server auto-repeats it
//   press X Y B [T] / release X Y B [T]     buttons, window coordinates; the
//                        event's time is T when given ("+N": N ms after the
//                        last button event's time; 0 is CurrentTime), else
//                        the tool's own clock (real ms, always increasing)
//   click X Y B          press then release
//   motion X Y
//   close                the window manager's close request
//   resize W H / move X Y / moveresize X Y W H
//   expose               the whole window exposed
//   pixel X Y            prints "pixel X Y RRGGBB"
//   geometry             prints "geometry X Y W H" (absolute position)
//   hints                prints the normal size hints
//   transient            prints the name of the window it is transient for
//   border               prints the border width
//   cutbuffer            prints the cut buffer 0 bytes
//   setcutbuffer TEXT    stores TEXT in cut buffer 0
//   mods MASK            locks the modifiers MASK (Shift 1, Control 4) on the keyboard
//   map KEYCODE KEYSYM   maps an unused key code to a keysym (before the program
//                        reads the keyboard)
//   drop X Y DATA        a drop at root position X Y with DATA ("\r\n" and
//                        "\n" escapes); prints the target's answers
//   dropnone X Y         a drop whose selection conversion is refused
//   droptypes TYPE...    the types the next drops offer (default text/uri-list;
//                        more than three go in the XdndTypeList property); a
//                        conversion to a type not offered is refused. A drop
//                        prints the status, the request (none when the target
//                        finishes at once), the finish, and whether the target
//                        deleted the property that the data was put in
//   frame X Y DX DY      a reparenting window manager's frame at root X Y,
//                        the current window put in it at DX DY with no border;
//                        the manager's synthetic ConfigureNotify follows
//   wmresize W H / wmmove X Y       the framed window resized, its frame moved,
//                        each followed by the synthetic ConfigureNotify
//   manage DX DY         as frame, the frame placed by the window's gravity
//                        (north-west: where the window's border corner was;
//                        static: so that its inside stays put)
//   wmrequest            waits for the framed window's own request to move or
//                        resize and grants it, the frame placed by the gravity;
//                        prints "wmrequest X Y W H" as asked
//   unframe              the manager exits: the window gets its border back
//                        and goes back to the root, placed by its gravity
//   gone                 waits until the current window no longer exists
//   batch / flush        events between them leave in one write
//   sleep MS
//   killserver           ends the X server (SIGTERM to the process whose id the
//                        environment gives in XDRIVE_SERVER_PID); no command that
//                        needs the display may follow
//   print TEXT
//   end                  waits for the program to end (the default at the end)
//   prop NAME            prints the current window's property NAME: "prop NAME
//                        TYPE FORMAT [BYTES]" (format 8), or "prop NAME none"
//   waitx NAME / titlex NAME   as wait and title, NAME with "\xHH" escapes
//   modmap N KEYSYM      the key of KEYSYM becomes the only key of modifier N
//                        (0 Shift ... 3 Mod1 ... 7 Mod5), taken off the others
#include <X11/Xatom.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/time.h>
#include <time.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

static Display* dpy;
static Window root;
static Window current, topWindow;
static std::string out;
static pid_t child = -1;
static int failed = 0;
static int xerrors = 0;

static int onError(Display*, XErrorEvent*)
{
    xerrors++;
    return 0;
}

static long nowMs()
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return tv.tv_sec * 1000L + tv.tv_usec / 1000;
}

static void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
static void say(const char* format, ...)
{
    char line[4096];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    out += line;
}

static bool childAlive()
{
    if (child < 0) return false;
    int status;
    pid_t r = waitpid(child, &status, WNOHANG);
    if (r == child) {
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) failed = 1;
        child = -1;
        return false;
    }
    return true;
}

static void fail(const char* what)
{
    fprintf(stderr, "xdrive: %s\n", what);
    failed = 1;
}

// The name a window manager shows: _NET_WM_NAME when the window has one,
// else the bytes of WM_NAME whatever their type.
static std::string windowName(Window w)
{
    std::string s;
    const char* names[2] = {"_NET_WM_NAME", "WM_NAME"};
    for (const char* name : names) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(dpy, w, XInternAtom(dpy, name, False), 0, 4096, False, AnyPropertyType, &type, &format,
                               &items, &after, &data) == Success &&
            type != None && format == 8) {
            s.assign((const char*)data, items);
            XFree(data);
            return s;
        }
        if (data) XFree(data);
    }
    return s;
}

static Window findTop(const std::string& name)
{
    Window r, p, *children = nullptr;
    unsigned int n = 0;
    Window found = 0;
    if (!XQueryTree(dpy, root, &r, &p, &children, &n)) return 0;
    for (unsigned int i = 0; i < n && !found; i++) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(dpy, children[i], &a) || a.map_state != IsViewable) continue;
        if (windowName(children[i]) == name) found = children[i];
    }
    if (children) XFree(children);
    return found;
}

// Polls until test() holds; false after 30 s or when the program ended.
template <typename F> static bool waitFor(F test, const char* what)
{
    long start = nowMs();
    while (nowMs() - start < 30000) {
        XSync(dpy, False);
        if (test()) return true;
        if (!childAlive()) {
            XSync(dpy, False);
            if (test()) return true;
            break;
        }
        usleep(10000);
    }
    fprintf(stderr, "xdrive: gave up waiting for %s\n", what);
    failed = 1;
    return false;
}

static int batching = 0;

static void sendTo(Window w, long mask, XEvent* e)
{
    e->xany.display = dpy;
    e->xany.window = w;
    XSendEvent(dpy, w, False, mask, e);
    if (!batching) XFlush(dpy);
}

static void keyEvent(int type, const char* keysymName, unsigned int state)
{
    KeySym ks = XStringToKeysym(keysymName);
    if (ks == NoSymbol) {
        fail("unknown keysym");
        return;
    }
    KeyCode code = XKeysymToKeycode(dpy, ks);
    if (!code) {
        fail("keysym on no key");
        return;
    }
    XEvent e;
    memset(&e, 0, sizeof e);
    e.xkey.type = type;
    e.xkey.root = root;
    e.xkey.subwindow = None;
    e.xkey.time = CurrentTime;
    e.xkey.x = e.xkey.y = 1;
    e.xkey.x_root = e.xkey.y_root = 1;
    e.xkey.state = state;
    e.xkey.keycode = code;
    e.xkey.same_screen = True;
    sendTo(current, type == KeyPress ? KeyPressMask : KeyReleaseMask, &e);
}

// Sent events are never repeated: the server repeats only keys that its own
// keyboard holds, and XTEST presses that keyboard.
static void holdKey(const char* keysymName, int ms)
{
    int event, error, major, minor;
    KeySym ks = XStringToKeysym(keysymName);
    KeyCode code = ks == NoSymbol ? 0 : XKeysymToKeycode(dpy, ks);
    if (!code) {
        fail("keysym on no key");
        return;
    }
    if (!XTestQueryExtension(dpy, &event, &error, &major, &minor)) {
        fail("no XTEST extension");
        return;
    }
    XSetInputFocus(dpy, current, RevertToPointerRoot, CurrentTime);
    XTestFakeKeyEvent(dpy, code, True, CurrentTime);
    XSync(dpy, False);
    if (ms > 0) usleep((useconds_t)ms * 1000);
    XTestFakeKeyEvent(dpy, code, False, CurrentTime);
    XSync(dpy, False);
}

// Button events carry times as the server gives them: milliseconds of a
// clock that only goes forward, 32 bits that wrap.
static long monotonicMs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long)ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

static uint32_t buttonTime = (uint32_t)monotonicMs();
static long buttonSent = monotonicMs();

// The time of the next button event: as the word says, or the last one's
// plus the real time since it was sent (at least 1 ms, never CurrentTime).
static Time nextButtonTime(const std::string* word)
{
    long now = monotonicMs();
    uint32_t t;
    if (!word) {
        long elapsed = now - buttonSent;
        t = buttonTime + (uint32_t)(elapsed < 1 ? 1 : elapsed);
        if (t == CurrentTime) t = 1;
    } else if ((*word)[0] == '+') {
        t = buttonTime + (uint32_t)strtoul(word->c_str() + 1, nullptr, 10);
    } else {
        t = (uint32_t)strtoul(word->c_str(), nullptr, 10);
    }
    buttonTime = t;
    buttonSent = now;
    return (Time)t;
}

static void buttonEvent(int type, int x, int y, unsigned int button, Time time)
{
    XEvent e;
    memset(&e, 0, sizeof e);
    e.xbutton.type = type;
    e.xbutton.root = root;
    e.xbutton.time = time;
    e.xbutton.x = x;
    e.xbutton.y = y;
    e.xbutton.button = button;
    e.xbutton.same_screen = True;
    sendTo(current, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
}

static void motionEvent(int x, int y)
{
    XEvent e;
    memset(&e, 0, sizeof e);
    e.xmotion.type = MotionNotify;
    e.xmotion.root = root;
    e.xmotion.x = x;
    e.xmotion.y = y;
    e.xmotion.same_screen = True;
    sendTo(current, PointerMotionMask, &e);
}

static void clientMessage(Window to, Atom type, long l0, long l1, long l2, long l3, long l4)
{
    XEvent e;
    memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = l0;
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    sendTo(to, NoEventMask, &e);
}

static Atom atom(const char* name) { return XInternAtom(dpy, name, False); }

static std::string atomName(Atom a)
{
    if (a == None) return "None";
    char* n = XGetAtomName(dpy, a);
    std::string s = n ? n : "?";
    if (n) XFree(n);
    return s;
}

// Printable ASCII as it is, every other byte (and "\\") as \xHH.
static std::string escape(const unsigned char* bytes, size_t n)
{
    std::string s;
    for (size_t k = 0; k < n; k++) {
        char hex[8];
        if (bytes[k] >= 32 && bytes[k] < 127 && bytes[k] != '\\') {
            s += (char)bytes[k];
        } else {
            snprintf(hex, sizeof hex, "\\x%02x", bytes[k]);
            s += hex;
        }
    }
    return s;
}

static void printProperty(const std::string& name)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    XSync(dpy, False);
    if (XGetWindowProperty(dpy, current, atom(name.c_str()), 0, 1L << 20, False, AnyPropertyType, &type, &format,
                           &items, &after, &data) != Success || type == None) {
        say("prop %s none\n", name.c_str());
    } else {
        size_t n = format == 8 ? items : 0;
        say("prop %s %s %d [%s]\n", name.c_str(), atomName(type).c_str(), format, escape(data, n).c_str());
    }
    if (data) XFree(data);
}

// The key of the keysym alone in modifier row `modifier`, and in no other.
static void modifierMap(int modifier, const char* keysymName)
{
    KeyCode code = XKeysymToKeycode(dpy, XStringToKeysym(keysymName));
    XModifierKeymap* map = XGetModifierMapping(dpy);
    if (!code || !map || modifier < 0 || modifier > 7) {
        if (map) XFreeModifiermap(map);
        fail("no such key or modifier");
        return;
    }
    for (int i = 0; i < 8 * map->max_keypermod; i++)
        if (map->modifiermap[i] == code || i / map->max_keypermod == modifier) map->modifiermap[i] = 0;
    map->modifiermap[modifier * map->max_keypermod] = code;
    if (XSetModifierMapping(dpy, map) != MappingSuccess) fail("the modifier map cannot be set");
    XFreeModifiermap(map);
    XSync(dpy, False);
}

// The text with each "\xHH" as the byte HH.
static std::string unescapeHex(const std::string& s)
{
    std::string r;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x' && isxdigit((unsigned char)s[i + 2]) &&
            isxdigit((unsigned char)s[i + 3])) {
            r += (char)strtol(s.substr(i + 2, 2).c_str(), nullptr, 16);
            i += 3;
        } else {
            r += s[i];
        }
    }
    return r;
}

static std::string unescape(const std::string& s)
{
    std::string r;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            char c = s[++i];
            r += c == 'r' ? '\r' : c == 'n' ? '\n' : c == 's' ? ' ' : c;
        } else {
            r += s[i];
        }
    }
    return r;
}

// Waits for an event of the type on the source window (30 s at most).
// The next event of the type (or of the other type, when given) on w.
static bool nextEventOn(Window w, int type, XEvent* e, int other = -1)
{
    long start = nowMs();
    while (nowMs() - start < 30000) {
        while (XPending(dpy)) {
            XNextEvent(dpy, e);
            if ((e->type == type || e->type == other) && e->xany.window == w) return true;
        }
        if (!childAlive()) break;
        usleep(5000);
    }
    return false;
}

static std::vector<std::string> dropTypes = {"text/uri-list"};

static void drop(int x, int y, const std::string& data, bool refuse)
{
    Window source = XCreateSimpleWindow(dpy, root, 0, 0, 1, 1, 0, 0, 0);
    Atom selection = atom("XdndSelection");
    XSetSelectionOwner(dpy, selection, source, CurrentTime);
    std::vector<long> types;
    for (const std::string& t : dropTypes) types.push_back((long)atom(t.c_str()));
    long more = types.size() > 3 ? 1 : 0;
    if (more)
        XChangeProperty(dpy, source, atom("XdndTypeList"), XA_ATOM, 32, PropModeReplace,
                        (const unsigned char*)types.data(), (int)types.size());
    types.resize(types.size() < 3 ? 3 : types.size(), 0);
    clientMessage(current, atom("XdndEnter"), (long)source, (4L << 24) | more, types[0], types[1], types[2]);
    clientMessage(current, atom("XdndPosition"), (long)source, 0, ((long)x << 16) | (y & 0xFFFF), CurrentTime,
                  (long)atom("XdndActionCopy"));
    XEvent e;
    if (!nextEventOn(source, ClientMessage, &e) || e.xclient.message_type != atom("XdndStatus")) {
        fail("no XdndStatus");
        return;
    }
    say("status target=%s accept=%ld l2=%ld l3=%ld action=%s\n", (Window)e.xclient.data.l[0] == current ? "ok" : "?",
        e.xclient.data.l[1], e.xclient.data.l[2], e.xclient.data.l[3], atomName((Atom)e.xclient.data.l[4]).c_str());
    clientMessage(current, atom("XdndDrop"), (long)source, 0, 1234, 0, 0);
    // A target that takes nothing finishes at once, asking for nothing.
    if (!nextEventOn(source, SelectionRequest, &e, ClientMessage)) {
        fail("no SelectionRequest");
        return;
    }
    Window requestor = None;
    Atom property = None;
    if (e.type == SelectionRequest) {
        XSelectionRequestEvent* q = &e.xselectionrequest;
        say("request target=%s property=%s time=%lu\n", atomName(q->target).c_str(), atomName(q->property).c_str(),
            (unsigned long)q->time);
        XEvent n;
        memset(&n, 0, sizeof n);
        n.xselection.type = SelectionNotify;
        n.xselection.requestor = q->requestor;
        n.xselection.selection = q->selection;
        n.xselection.target = q->target;
        n.xselection.time = q->time;
        bool offered = false;
        for (const std::string& t : dropTypes) offered = offered || atom(t.c_str()) == q->target;
        if (refuse || !offered) {
            n.xselection.property = None;
        } else {
            XChangeProperty(dpy, q->requestor, q->property, q->target, 8, PropModeReplace,
                            (const unsigned char*)data.data(), (int)data.size());
            n.xselection.property = q->property;
            requestor = q->requestor;
            property = q->property;
        }
        XSendEvent(dpy, q->requestor, False, NoEventMask, &n);
        XFlush(dpy);
        if (!nextEventOn(source, ClientMessage, &e)) {
            fail("no XdndFinished");
            return;
        }
    }
    if (e.xclient.message_type != atom("XdndFinished")) {
        fail("no XdndFinished");
        return;
    }
    say("finished target=%s l1=%ld action=%s\n", (Window)e.xclient.data.l[0] == current ? "ok" : "?",
        e.xclient.data.l[1], atomName((Atom)e.xclient.data.l[2]).c_str());
    // The requestor deletes the property once it read it.
    if (requestor != None) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* left = nullptr;
        XGetWindowProperty(dpy, requestor, property, 0, 0, False, AnyPropertyType, &type, &format, &items, &after,
                           &left);
        if (left) XFree(left);
        say("data property %s\n", type == None ? "deleted" : "kept");
    }
    XDestroyWindow(dpy, source);
    XFlush(dpy);
}

// A reparenting window manager's frame around the current window.
static Window frame;
static int frameDX, frameDY, frameBorder;

// What a manager tells a framed window after it moved or resized it: its
// position in root coordinates, adjusted for the border it asked for
// (which it no longer has).
static void wmConfigure()
{
    XWindowAttributes a;
    Window dummy;
    int x = 0, y = 0;
    XGetWindowAttributes(dpy, current, &a);
    XTranslateCoordinates(dpy, current, root, 0, 0, &x, &y, &dummy);
    XEvent e;
    memset(&e, 0, sizeof e);
    e.xconfigure.type = ConfigureNotify;
    e.xconfigure.event = current;
    e.xconfigure.x = x - frameBorder;
    e.xconfigure.y = y - frameBorder;
    e.xconfigure.width = a.width;
    e.xconfigure.height = a.height;
    e.xconfigure.border_width = frameBorder;
    e.xconfigure.above = None;
    e.xconfigure.override_redirect = False;
    sendTo(current, StructureNotifyMask, &e);
}

static void wmFrame(int x, int y, int dx, int dy)
{
    XWindowAttributes a;
    XGetWindowAttributes(dpy, current, &a);
    frameDX = dx;
    frameDY = dy;
    frameBorder = a.border_width;
    frame = XCreateSimpleWindow(dpy, root, x, y, (unsigned)(a.width + 2 * dx), (unsigned)(a.height + dy + dx), 0, 0, 0);
    // The window's own requests to move or resize come to the manager.
    XSelectInput(dpy, frame, SubstructureRedirectMask);
    XReparentWindow(dpy, current, frame, dx, dy);
    XSetWindowBorderWidth(dpy, current, 0);
    XMapWindow(dpy, frame);
    wmConfigure();
}

// The window's gravity from its size hints (north-west without one).
static int wmGravity()
{
    XSizeHints hints;
    long supplied = 0;
    memset(&hints, 0, sizeof hints);
    if (XGetWMNormalHints(dpy, current, &hints, &supplied) && (hints.flags & PWinGravity)) return hints.win_gravity;
    return NorthWestGravity;
}

// Where the frame's corner goes for a window whose border's outer corner
// would be at (x, y) without a frame: there (north-west), or where the
// window's inside stays put (static). The other gravities are not played.
static void wmFramePosition(int x, int y, int* fx, int* fy)
{
    int shift = wmGravity() == StaticGravity;
    *fx = shift ? x + frameBorder - frameDX : x;
    *fy = shift ? y + frameBorder - frameDY : y;
}

// A manager taking a mapped window as ICCCM 4.1.2.3 says: the frame is
// placed by the window's gravity.
static void wmManage(int dx, int dy)
{
    XWindowAttributes a;
    XGetWindowAttributes(dpy, current, &a);
    frameDX = dx;
    frameDY = dy;
    frameBorder = a.border_width;
    int fx, fy;
    wmFramePosition(a.x, a.y, &fx, &fy);
    wmFrame(fx, fy, dx, dy);
}

// The window asked to be moved or resized: granted as the manager does,
// the frame placed by the gravity.
static void wmRequest()
{
    XEvent e;
    if (!nextEventOn(frame, ConfigureRequest, &e)) {
        fail("no ConfigureRequest");
        return;
    }
    XConfigureRequestEvent* q = &e.xconfigurerequest;
    XWindowAttributes a, f;
    XGetWindowAttributes(dpy, current, &a);
    XGetWindowAttributes(dpy, frame, &f);
    int width = (q->value_mask & CWWidth) ? q->width : a.width;
    int height = (q->value_mask & CWHeight) ? q->height : a.height;
    int fx = f.x, fy = f.y;
    if (q->value_mask & (CWX | CWY)) wmFramePosition(q->x, q->y, &fx, &fy);
    say("wmrequest %d %d %d %d\n", q->x, q->y, q->width, q->height);
    XResizeWindow(dpy, current, (unsigned)width, (unsigned)height);
    XMoveResizeWindow(dpy, frame, fx, fy, (unsigned)(width + 2 * frameDX), (unsigned)(height + frameDY + frameDX));
    wmConfigure();
}

// The manager exits: the window gets its border back, then goes to the
// root where its gravity puts it for the frame's place, and the frame goes.
// The server is held meanwhile, so that the window's client sees all of it
// done when it next asks.
static void wmUnframe()
{
    XWindowAttributes f;
    XGetWindowAttributes(dpy, frame, &f);
    int shift = wmGravity() == StaticGravity;
    XGrabServer(dpy);
    XSetWindowBorderWidth(dpy, current, (unsigned)frameBorder);
    XReparentWindow(dpy, current, root, shift ? f.x + frameDX - frameBorder : f.x,
                    shift ? f.y + frameDY - frameBorder : f.y);
    XDestroyWindow(dpy, frame);
    XUngrabServer(dpy);
    XFlush(dpy);
    frame = 0;
}

static bool exists(Window w)
{
    XWindowAttributes a;
    int before = xerrors;
    XGetWindowAttributes(dpy, w, &a);
    XSync(dpy, False);
    return xerrors == before;
}

static void endProgram()
{
    long start = nowMs();
    while (childAlive() && nowMs() - start < 60000) usleep(10000);
    if (childAlive()) {
        fprintf(stderr, "xdrive: the program did not end\n");
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        child = -1;
        failed = 1;
    }
}

static void runLine(const std::string& line)
{
    std::vector<std::string> w;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) i++;
        size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t') j++;
        if (j > i) w.push_back(line.substr(i, j - i));
        i = j;
    }
    if (w.empty() || w[0][0] == '#') return;
    const std::string& c = w[0];
    if (!dpy && c != "end" && c != "sleep" && c != "print") {
        fail("no display after killserver");
        return;
    }
    auto n = [&](size_t k) { return k < w.size() ? atoi(w[k].c_str()) : 0; };
    auto rest = [&](size_t k) {
        size_t pos = 0;
        for (size_t m = 0; m < k && pos < line.size(); m++) {
            while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) pos++;
            while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t') pos++;
        }
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) pos++;
        return line.substr(pos);
    };
    if (c == "wait") {
        std::string name = rest(1);
        Window found = 0;
        if (waitFor([&] { return (found = findTop(name)) != 0; }, name.c_str())) current = topWindow = found;
    } else if (c == "child") {
        Window r, p, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(dpy, current, &r, &p, &children, &count) && (unsigned)n(1) < count)
            current = children[n(1)];
        else
            fail("no such child");
        if (children) XFree(children);
    } else if (c == "top") {
        current = topWindow;
    } else if (c == "title") {
        std::string name = rest(1);
        waitFor([&] { return windowName(current) == name; }, name.c_str());
    } else if (c == "key") {
        keyEvent(KeyPress, w[1].c_str(), (unsigned)n(2));
        keyEvent(KeyRelease, w[1].c_str(), (unsigned)n(2));
    } else if (c == "keydown") {
        keyEvent(KeyPress, w[1].c_str(), (unsigned)n(2));
    } else if (c == "keyup") {
        keyEvent(KeyRelease, w[1].c_str(), (unsigned)n(2));
    } else if (c == "hold") {
        holdKey(w.size() > 1 ? w[1].c_str() : "", n(2));
    } else if (c == "press" || c == "release") {
        Time time = nextButtonTime(w.size() > 4 ? &w[4] : nullptr);
        buttonEvent(c == "press" ? ButtonPress : ButtonRelease, n(1), n(2), (unsigned)n(3), time);
    } else if (c == "click") {
        buttonEvent(ButtonPress, n(1), n(2), (unsigned)n(3), nextButtonTime(nullptr));
        buttonEvent(ButtonRelease, n(1), n(2), (unsigned)n(3), nextButtonTime(nullptr));
    } else if (c == "motion") {
        motionEvent(n(1), n(2));
    } else if (c == "close") {
        clientMessage(current, atom("WM_PROTOCOLS"), (long)atom("WM_DELETE_WINDOW"), CurrentTime, 0, 0, 0);
    } else if (c == "resize") {
        XResizeWindow(dpy, current, (unsigned)n(1), (unsigned)n(2));
        XFlush(dpy);
    } else if (c == "move") {
        XMoveWindow(dpy, current, n(1), n(2));
        XFlush(dpy);
    } else if (c == "moveresize") {
        XMoveResizeWindow(dpy, current, n(1), n(2), (unsigned)n(3), (unsigned)n(4));
        XFlush(dpy);
    } else if (c == "expose") {
        XClearArea(dpy, current, 0, 0, 0, 0, True);
        XFlush(dpy);
    } else if (c == "pixel") {
        XSync(dpy, False);
        XImage* image = XGetImage(dpy, current, n(1), n(2), 1, 1, AllPlanes, ZPixmap);
        if (image) {
            say("pixel %d %d %06lX\n", n(1), n(2), XGetPixel(image, 0, 0) & 0xFFFFFF);
            XDestroyImage(image);
        } else {
            say("pixel %d %d none\n", n(1), n(2));
        }
    } else if (c == "geometry") {
        XWindowAttributes a;
        Window dummy;
        int x = 0, y = 0;
        XSync(dpy, False);
        XGetWindowAttributes(dpy, current, &a);
        XTranslateCoordinates(dpy, current, root, 0, 0, &x, &y, &dummy);
        say("geometry %d %d %d %d\n", x, y, a.width, a.height);
    } else if (c == "border") {
        XWindowAttributes a;
        XGetWindowAttributes(dpy, current, &a);
        say("border %d\n", a.border_width);
    } else if (c == "hints") {
        XSizeHints hints;
        long supplied = 0;
        memset(&hints, 0, sizeof hints);
        if (!XGetWMNormalHints(dpy, current, &hints, &supplied)) {
            say("hints none\n");
        } else {
            std::string f;
            if (hints.flags & PPosition) f += " position";
            if (hints.flags & PSize) f += " size";
            if (hints.flags & PMinSize) f += " min";
            if (hints.flags & PMaxSize) f += " max";
            if (hints.flags & PWinGravity) f += " gravity";
            say("hints%s", f.c_str());
            if (hints.flags & PMinSize) say(" min=%dx%d", hints.min_width, hints.min_height);
            if (hints.flags & PMaxSize) say(" max=%dx%d", hints.max_width, hints.max_height);
            if (hints.flags & PWinGravity) say(" gravity=%d", hints.win_gravity);
            say("\n");
        }
    } else if (c == "transient") {
        Window t = 0;
        if (XGetTransientForHint(dpy, current, &t))
            say("transient for %s\n", windowName(t).c_str());
        else
            say("transient none\n");
    } else if (c == "cutbuffer") {
        int length = 0;
        char* bytes = XFetchBytes(dpy, &length);
        std::string s;
        for (int k = 0; k < length; k++) {
            unsigned char b = (unsigned char)bytes[k];
            char hex[8];
            if (b >= 32 && b < 127 && b != '\\') s += (char)b;
            else {
                snprintf(hex, sizeof hex, "\\x%02x", b);
                s += hex;
            }
        }
        if (bytes) XFree(bytes);
        say("cutbuffer %d [%s]\n", length, s.c_str());
    } else if (c == "setcutbuffer") {
        std::string text = unescape(rest(1));
        XStoreBytes(dpy, text.data(), (int)text.size());
        XFlush(dpy);
    } else if (c == "mods") {
        XkbLockModifiers(dpy, XkbUseCoreKbd, 0xFF, (unsigned)n(1));
        XSync(dpy, False);
    } else if (c == "map") {
        KeySym ks = XStringToKeysym(w[2].c_str());
        XChangeKeyboardMapping(dpy, n(1), 1, &ks, 1);
        XSync(dpy, False);
    } else if (c == "drop") {
        drop(n(1), n(2), unescape(rest(3)), false);
    } else if (c == "dropnone") {
        drop(n(1), n(2), "", true);
    } else if (c == "gone") {
        Window w0 = current;
        waitFor([&] { return !exists(w0); }, "the window to go");
    } else if (c == "batch") {
        batching = 1;
    } else if (c == "flush") {
        batching = 0;
        XFlush(dpy);
    } else if (c == "sleep") {
        if (dpy) XFlush(dpy);
        usleep((useconds_t)n(1) * 1000);
    } else if (c == "print") {
        say("%s\n", rest(1).c_str());
    } else if (c == "prop") {
        printProperty(rest(1));
    } else if (c == "waitx") {
        std::string name = unescapeHex(rest(1));
        Window found = 0;
        if (waitFor([&] { return (found = findTop(name)) != 0; }, rest(1).c_str())) current = topWindow = found;
    } else if (c == "titlex") {
        std::string name = unescapeHex(rest(1));
        waitFor([&] { return windowName(current) == name; }, rest(1).c_str());
    } else if (c == "modmap") {
        modifierMap(n(1), w.size() > 2 ? w[2].c_str() : "");
    } else if (c == "end") {
        endProgram();
    } else if (c == "droptypes") {
        dropTypes.assign(w.begin() + 1, w.end());
    } else if (c == "frame") {
        wmFrame(n(1), n(2), n(3), n(4));
    } else if (c == "manage") {
        wmManage(n(1), n(2));
    } else if (c == "wmrequest" || c == "unframe") {
        if (!frame) {
            fail("no frame");
            return;
        }
        if (c == "wmrequest")
            wmRequest();
        else
            wmUnframe();
    } else if (c == "wmresize" || c == "wmmove") {
        if (!frame) {
            fail("no frame");
            return;
        }
        if (c == "wmresize") {
            XResizeWindow(dpy, current, (unsigned)n(1), (unsigned)n(2));
            XResizeWindow(dpy, frame, (unsigned)(n(1) + 2 * frameDX), (unsigned)(n(2) + frameDY + frameDX));
        } else {
            XMoveWindow(dpy, frame, n(1), n(2));
        }
        wmConfigure();
    } else if (c == "killserver") {
        const char* pid = getenv("XDRIVE_SERVER_PID");
        if (!pid || atoi(pid) <= 0) {
            fail("no server to kill");
            return;
        }
        // Our own connection goes first: nothing more is asked of the server.
        XCloseDisplay(dpy);
        dpy = nullptr;
        if (kill((pid_t)atoi(pid), SIGTERM)) fail("the server cannot be killed");
    } else {
        fail(("unknown command " + c).c_str());
    }
}

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: xdrive SCRIPT PROGRAM [ARGS...]\n");
        return 2;
    }
    FILE* f = fopen(argv[1], "r");
    if (!f) {
        perror(argv[1]);
        return 2;
    }
    std::vector<std::string> lines;
    char buffer[4096];
    size_t nameLength = strlen(argv[1]);
    bool embedded = nameLength > 4 && !strcmp(argv[1] + nameLength - 4, ".yrl");
    while (fgets(buffer, sizeof buffer, f)) {
        std::string s = buffer;
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        if (embedded) {
            if (s.compare(0, 3, "//>") != 0) continue;
            s = s.substr(3);
        }
        lines.push_back(s);
    }
    fclose(f);
    dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        fprintf(stderr, "xdrive: no display\n");
        return 2;
    }
    XSetErrorHandler(onError);
    root = DefaultRootWindow(dpy);
    // Keyboard mappings go first: the program reads the keyboard once.
    size_t first = 0;
    while (first < lines.size() && lines[first].find_first_not_of(" ") != std::string::npos &&
           lines[first].compare(lines[first].find_first_not_of(" "), 4, "map ") == 0) runLine(lines[first++]);
    fflush(stdout);
    child = fork();
    if (child == 0) {
        execv(argv[2], argv + 2);
        if (errno == ENOEXEC) {
            // A program built for i386 on a kernel that runs none: its emulator.
            std::vector<char*> words;
            words.push_back((char*)"qemu-i386");
            for (int k = 2; k < argc; k++) words.push_back(argv[k]);
            words.push_back(nullptr);
            execvp(words[0], words.data());
        }
        perror(argv[2]);
        _exit(127);
    }
    for (size_t k = first; k < lines.size() && !(failed && !childAlive()); k++) runLine(lines[k]);
    endProgram();
    fflush(stdout);
    fputs(out.c_str(), stdout);
    fflush(stdout);
    if (dpy) XCloseDisplay(dpy);
    return failed ? 1 : 0;
}
