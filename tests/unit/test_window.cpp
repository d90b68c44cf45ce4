// Windows: the table, cursor images, the connection, absolute positions,
// property reads, key codes and the drain, against a private Xvfb.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "core/extroots.h"
#include "graphics/bitmap.h"
#include "graphics/window.h"
#include "graphics/x11_api.h"
#include "host/host.h"
#include "machine_fixture.h"
#include "xvfb_fixture.h"

namespace {

// Linear search of windowTable by name. Rows with a null name are skipped, so the type-only row
// can never match. The first row with the name wins, and nullptr means no row has it.
const NativeRow* rowNamed(const char* name)
{
    int count = windowTable.count;
    const NativeRow* rows = windowTable.rows;
    for (int i = 0; i < count; i++)
        if (rows[i].name && !strcmp(rows[i].name, name)) return &rows[i];
    return nullptr;
}

// Pins the table's layout. Named rows are natives or constants. Row 67 has no name, code -1 and
// only a type string. Constants carry code -2, type "I" and their integer in value.
TEST(WindowTable, EntriesInOrderWithTheirConstants)
{
    int count = windowTable.count;
    const NativeRow* rows = windowTable.rows;
    // Every index checked below depends on this count of 84, so adding or moving a row means
    // updating these positions too.
    ASSERT_EQ(count, 84);
    EXPECT_STREQ(rows[0].name, "windowCreate");
    EXPECT_STREQ(rows[16].name, "WINDOW_NORMAL");
    EXPECT_STREQ(rows[28].name, "XK_Caps_Lock");
    EXPECT_STREQ(rows[56].name, "XK_Pause");
    EXPECT_EQ(rows[67].name, nullptr);
    EXPECT_EQ(rows[67].code, -1);
    EXPECT_STREQ(rows[67].type, "Cursor");
    EXPECT_STREQ(rows[83].name, "windowCbDrop");
    EXPECT_STREQ(rows[83].type, "fun[Window fun[Window I I list S]I]Window");
    struct {
        const char* name;
        intptr_t value;
    } constants[] = {
        {"WINDOW_NORMAL", 0}, {"WINDOW_RESIZE", 1}, {"WINDOW_NOMENU", 2}, {"WINDOW_NOMENU_RESIZE", 3},
        {"WINDOW_FULLSCREEN", 4}, {"WINDOW_GL", 8}, {"CHILD_NORMAL", 0}, {"CHILD_BORDER", 4},
        {"KS_Shift", 1}, {"KS_Alt", 2}, {"KS_Control", 4}, {"KS_Meta", 8},
        {"XK_Delete", 65535}, {"XK_Left", 65361}, {"XK_Next", 0xFF56}, {"XK_Page_Down", 0xFF56},
        {"XK_Prior", 0xFF55}, {"XK_Page_Up", 0xFF55}, {"XK_F1", 0xFFBE}, {"XK_F12", 0xFFC9},
        {"XK_Caps_Lock", 0xFFE5}, {"XK_Num_Lock", 0xFF7F}, {"XK_Pause", 0xFF13}, {"XK_Sys_Req", 0xFF15},
    };
    // Each constant is found by name and must be a constant row. Aliases such as XK_Next and
    // XK_Page_Down are separate rows holding the same value (0xFF56 here).
    for (auto& c : constants) {
        const NativeRow* row = rowNamed(c.name);
        ASSERT_NE(row, nullptr) << c.name;
        EXPECT_EQ(row->code, -2) << c.name;
        EXPECT_EQ(row->value, c.value) << c.name;
        EXPECT_STREQ(row->type, "I") << c.name;
    }
    // Arities follow the signatures.
    EXPECT_EQ(rowNamed("windowCreate")->code, 6);
    EXPECT_EQ(rowNamed("windowCreatePopup")->code, 7);
    EXPECT_EQ(rowNamed("windowCreateChild")->code, 6);
    EXPECT_EQ(rowNamed("windowSetPlacement")->code, 5);
    EXPECT_EQ(rowNamed("keyboardState")->code, 0);
    EXPECT_EQ(rowNamed("cursorCreate")->code, 3);
    EXPECT_EQ(rowNamed("joystick")->code, 1);
}

// Runs the natives that have no effect on this platform, calling them straight from their table
// rows with no X server involved.
struct WindowOtherPlatforms : MachineFixture {};

TEST_F(WindowOtherPlatforms, NativesWithoutEffect)
{
    // Calls the native through callNative, using the row's value as the function, code as the
    // number of arguments and magic as given. A missing row gives NIL so the loop goes on, and
    // EXPECT_NE reports the name.
    auto call = [&](const char* name) {
        const NativeRow* row = rowNamed(name);
        EXPECT_NE(row, nullptr) << name;
        return row ? callNative(name, (NativeFunction)row->value, nullptr, row->code, row->magic) : NIL;
    };
    // Natives taking no argument and giving nil. Each call leaves its result on the stack, so each
    // is popped.
    const char* nilOfNone[] = {"orientationGet", "keyboardShow", "keyboardHide", "accelerometerGet",
                               "accelerometerGetRel", "multitouchGet"};
    for (const char* name : nilOfNone) {
        EXPECT_EQ(call(name), NIL) << name;
        pop();
    }
    // joystick consumes its one int and gives nil, while cursorShow and accelerometerSet give back
    // the argument they were handed (5 and 1.5).
    pushInt(2);
    EXPECT_EQ(call("joystick"), NIL);
    pop();
    pushInt(5);
    EXPECT_EQ(call("cursorShow"), valInt(5));
    pop();
    stackPush(thread, valFloat(1.5f));
    EXPECT_EQ(call("accelerometerSet"), valFloat(1.5f));
    pop();
    // Each of these takes one window argument and, handed nil, gives nil without touching any
    // display.
    const char* firstBack[] = {"windowShow", "windowHide", "windowFocus", "windowDestroy"};
    for (const char* name : firstBack) {
        pushNil();
        EXPECT_EQ(call(name), NIL) << name;
        pop();
    }
    // cursorSize answers without a display.
    Value size = call("cursorSize");
    // The result is a two-element table, width then height, both 32.
    ASSERT_TRUE(valIsRef(size));
    EXPECT_EQ(tabSize(size), 2);
    EXPECT_EQ(tabGet(size, 0), valInt(32));
    EXPECT_EQ(tabGet(size, 1), valInt(32));
    pop();
}

// cursorImages turns a 32x32 bitmap into 128-byte mask and source bitmaps: 32 rows of 4 bytes, one
// bit per pixel. Per the cases, a mask bit is set where the pixel's blue byte is nonzero and a
// source bit where its red byte is, independently of each other. Green alone sets neither.
TEST(WindowCursor, ImagesFromBlueAndRedBytes)
{
    // The 32x32 size matters: 32 * 32 / 8 = 128 bytes fills the two arrays exactly.
    YrlBitmap* bitmap = yrlbitmapCreate(nullptr, 32, 32);
    ASSERT_NE(bitmap, nullptr);
    unsigned char mask[128], source[128];
    struct {
        int32_t colour;
        unsigned char mask, source;
    } cases[] = {
        {0xFF0000, 0x00, 0xFF},   // no blue: transparent
        {0x0000FF, 0xFF, 0x00},   // blue only: black
        {0xFFFFFF, 0xFF, 0xFF},   // white
        {0x00FF00, 0x00, 0x00},
    };
    for (auto& c : cases) {
        yrlbitmapErase(bitmap, c.colour);
        cursorImages(bitmap, mask, source);
        for (int i = 0; i < 128; i++) {
            ASSERT_EQ(mask[i], c.mask) << std::hex << c.colour << " byte " << std::dec << i;
            ASSERT_EQ(source[i], c.source) << std::hex << c.colour << " byte " << std::dec << i;
        }
    }
    // One pixel: column 9 of row 2 is bit 1 of byte 4 * 2 + 1.
    yrlbitmapErase(bitmap, 0);
    // Pixels are 4 bytes each, with blue at offset 0 and red at offset 2, and rows are pitch bytes
    // apart. So this is row 2, column 9. Column 9 lands in byte 1 of its row (columns 8 to 15) as
    // bit 1, so bits run least significant first.
    uint8_t* p = bitmap->pixels + 2 * bitmap->pitch + 4 * 9;
    p[0] = 1;   // blue
    p[2] = 1;   // red
    cursorImages(bitmap, mask, source);
    for (int i = 0; i < 128; i++) {
        // Only byte 9 (row 2 * 4 bytes + 1) may carry the pixel, with value 0x02 in both images.
        EXPECT_EQ(mask[i], i == 9 ? 0x02 : 0) << i;
        EXPECT_EQ(source[i], i == 9 ? 0x02 : 0) << i;
    }
    yrlbitmapDelete(bitmap);
}

// The path of each "file:" entry after "file://": only this machine's
// files have one (no host, "localhost", or the machine's own name, in any
// case); %-escapes stay; the path ends at the first control byte.
TEST(WindowDrop, PathsOfLocalHostsOnly)
{
    // The machine's own name, so the case list can include entries addressed to this host.
    char host[256];
    ASSERT_EQ(gethostname(host, sizeof host), 0);
    // gethostname need not terminate a name that fills the buffer, so the last byte is forced to
    // 0.
    host[sizeof host - 1] = 0;
    std::string own = std::string(host) + "/own/file";
    std::string upper = own;
    // An upper-cased copy of the whole entry checks that the host is compared in any case. Its
    // expected path stays upper case, so the path itself is kept exactly as written.
    for (char& c : upper) c = (char)toupper((unsigned char)c);
    struct {
        std::string entry;
        const char* path;   // null: no local path
    } cases[] = {
        {"/tmp/a.txt\r\nfile:///b", "/tmp/a.txt"},
        {"localhost/home/me/a%20b.txt", "/home/me/a%20b.txt"},
        {"LOCALHOST/x", "/x"},
        {"localhost", nullptr},
        {"localhostx/y", nullptr},
        {"elsewhere.example/c", nullptr},
        {"one", nullptr},
        {"", nullptr},
        {"/", "/"},
        {own, "/own/file"},
        {upper, "/OWN/FILE"},
        {std::string(host) + "x/no", nullptr},
    };
    for (auto& c : cases) {
        size_t length = 0;
        // The result is a pointer plus a length rather than a terminated string, so the expected
        // text is compared against std::string(path, length).
        const char* path = hwindowDropPath(c.entry.c_str(), &length);
        if (!c.path) {
            EXPECT_EQ(path, nullptr) << c.entry;
            continue;
        }
        ASSERT_NE(path, nullptr) << c.entry;
        EXPECT_EQ(std::string(path, length), c.path) << c.entry;
    }
}

// Shared by the whole WindowX suite. It stays null when Xvfb could not start, and every test then
// skips in SetUp.
PrivateXvfb* server = nullptr;

// Compiles the text from source(), which derived fixtures override, and fetches the host's window
// state into hw.
struct WindowX : MachineFixture {
    HWindow* hw = nullptr;

    virtual const char* source() { return "fun main args = 0;;"; }

    // One private Xvfb per suite. DISPLAY is pointed at it so that every XOpenDisplay(nullptr), in
    // the code under test and in the tests, reaches it.
    static void SetUpTestSuite()
    {
        server = new PrivateXvfb;
        if (!server->start()) {
            delete server;
            server = nullptr;
            return;
        }
        setenv("DISPLAY", server->display.c_str(), 1);
    }
    static void TearDownTestSuite()
    {
        // stop is only called on a started server. DISPLAY is cleared so later suites do not aim
        // at a server that is gone.
        if (server) server->stop();
        delete server;
        server = nullptr;
        unsetenv("DISPLAY");
    }
    void SetUp() override
    {
        // Skipping before MachineFixture::SetUp means no machine is built when there is no server.
        if (!server) GTEST_SKIP() << "no Xvfb";
        MachineFixture::SetUp();
        // The host natives start with the compiler.
        ASSERT_EQ(compilerLoadText(context->compiler, source()), 0) << takeLog();
        hw = (HWindow*)hostGetHWindow(context);
        ASSERT_NE(hw, nullptr);
        // Clears the log so each test sees only the lines it caused.
        takeLog();
    }

    // windowCreate through its link; the Window value stays on the stack.
    Value create(int x, int y, int w, int h, int flags, const char* title)
    {
        // Arguments are pushed in signature order, x y w h flags title. callLink consumes them and
        // leaves the one Window result.
        pushInt(x);
        pushInt(y);
        pushInt(w);
        pushInt(h);
        pushInt(flags);
        pushString(title);
        return callLink("windowCreate");
    }
};

TEST_F(WindowX, ConnectionFailsOnABadDisplayAndIsTriedAgain)
{
    // With an unusable DISPLAY, hwindowStartX gives -1 and leaves display null. The second call
    // connects again rather than remembering the failure, as the two "connect now" lines in the
    // log show.
    setenv("DISPLAY", "invalid", 1);
    EXPECT_EQ(hwindowStartX(hw, nullptr), -1);
    EXPECT_EQ(hw->display, nullptr);
    EXPECT_EQ(hwindowStartX(hw, nullptr), -1);
    EXPECT_EQ(takeLog(), "X11: connect now\nX11: cannot open display\nX11: connect now\nX11: cannot open display\n");
    // A native needing the display stops the program.
    EXPECT_EQ(((NativeFunction)rowNamed("screenSize")->value)(thread, hw), -1);
    takeLog();
    // The drain does nothing without a display.
    EXPECT_EQ(x11Event(-1, hw, 0), 0);
    EXPECT_EQ(x11Event(-1, nullptr, 0), 0);
    // Once DISPLAY is valid, the first call connects and the second returns 0 without a new
    // "connect now" line: the open connection is reused.
    setenv("DISPLAY", server->display.c_str(), 1);
    EXPECT_EQ(hwindowStartX(hw, nullptr), 0);
    EXPECT_NE(hw->display, nullptr);
    EXPECT_EQ(hwindowStartX(hw, nullptr), 0);
    EXPECT_EQ(takeLog(), "X11: connect now\n");
    // On connecting, the drop protocol version is set to 4 and the atoms are filled in. The atom
    // checks compare against lookups that only find atoms already existing on the server.
    EXPECT_EQ(hw->dropVersion, 4);
    EXPECT_EQ(hw->atoms[HATOM_PRIMARY], XA_PRIMARY);
    EXPECT_EQ(hw->atoms[HATOM_WM_DELETE_WINDOW], XInternAtom(hw->display, "WM_DELETE_WINDOW", True));
    EXPECT_EQ(hw->atoms[HATOM_XDND_SELECTION], XInternAtom(hw->display, "XdndSelection", True));
    // The connection is watched by the event loop.
    EXPECT_GE(unixhookFd_byfd(context, ConnectionNumber(hw->display)), 0);
}

// windowXY adds each window's offset within its parent while walking up to the root. The walk
// gives up after ten levels and reports (-1, -1).
TEST_F(WindowX, AbsolutePositionStopsAfterTenLevels)
{
    ASSERT_EQ(hwindowStartX(hw, nullptr), 0);
    Display* d = hw->display;
    Window root = DefaultRootWindow(d);
    // A chain of 11 windows below the root, each at (1, 2) in its parent.
    Window chain[11];
    Window parent = root;
    for (int i = 0; i < 11; i++) {
        chain[i] = XCreateSimpleWindow(d, parent, 1, 2, 100, 100, 0, 0, 0);
        parent = chain[i];
    }
    int x = 0, y = 0;
    windowXY(d, chain[0], root, &x, &y);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 2);
    windowXY(d, chain[9], root, &x, &y);   // 10 levels
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    windowXY(d, chain[10], root, &x, &y);   // 11 levels
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, -1);
    // A window measured against itself needs no step and gives (0, 0).
    windowXY(d, root, root, &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    // Destroying the top of the chain takes every window below it with it on the X server. XSync
    // makes sure that has happened before the test ends.
    XDestroyWindow(d, chain[0]);
    XSync(d, False);
}

// A 10000-byte property must come back as one buffer of exactly that length, and a property that
// was never set must give null. The buffer is released with XFree, as Xlib memory.
TEST_F(WindowX, PropertiesAreReadWhole)
{
    ASSERT_EQ(hwindowStartX(hw, nullptr), 0);
    Display* d = hw->display;
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
    std::string data;
    for (int i = 0; i < 10000; i++) data += (char)('a' + i % 26);
    Atom property = XInternAtom(d, "YRL_TEST", False);
    XChangeProperty(d, w, property, XA_STRING, 8, PropModeReplace, (const unsigned char*)data.data(),
                    (int)data.size());
    unsigned long length = 0;
    unsigned char* got = read_property(d, w, property, &length);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(length, 10000u);
    EXPECT_EQ(std::string((char*)got, length), data);
    EXPECT_EQ(got[length], 0);   // Xlib ends the value with a NUL
    XFree(got);
    EXPECT_EQ(read_property(d, w, XInternAtom(d, "YRL_NONE", False), &length), nullptr);
    XDestroyWindow(d, w);
    XSync(d, False);
}

// hwindowKeycode maps a key event to the machine's key code. Printable keys give their character,
// with Shift giving the upper case (65 for 'A'). Return, Escape and BackSpace give their ASCII
// control codes (13, 27, 8), and other special keys give their keysym value (Delete 0xFFFF =
// 65535).
TEST_F(WindowX, KeyCodes)
{
    ASSERT_EQ(hwindowStartX(hw, nullptr), 0);
    Display* d = hw->display;
    struct {
        KeySym keysym;
        unsigned int state;
        int code;
    } cases[] = {
        {XK_a, 0, 97}, {XK_a, ShiftMask, 65}, {XK_Delete, 0, 65535}, {XK_Left, 0, 65361},
        {XK_F1, 0, 65470}, {XK_Return, 0, 13}, {XK_Escape, 0, 27}, {XK_BackSpace, 0, 8},
        {XK_Shift_L, 0, 65505}, {XK_space, 0, 32},
    };
    for (auto& c : cases) {
        XKeyEvent e;
        memset(&e, 0, sizeof e);
        e.type = KeyPress;
        e.display = d;
        e.keycode = XKeysymToKeycode(d, c.keysym);
        e.state = c.state;
        // Keycode 0 means the server's keymap has no key for this keysym, and the case could not
        // be tested.
        ASSERT_NE(e.keycode, 0u) << c.keysym;
        EXPECT_EQ(hwindowKeycode(&e), c.code) << std::hex << c.keysym;
    }
}

TEST_F(WindowX, CloseRequestWithoutCallbackDestroysTheWindow)
{
    // A freshly created top-level window has no parent (0), no GLX context and all callback slots
    // nil. It is registered among the external roots under its X id cut to 32 bits.
    Value w = create(5, 6, 40, 30, WINDOW_NORMAL, "close me");
    YrlWindow* record = _windowGet(w);
    ASSERT_NE(record, nullptr);
    Window id = record->window;
    EXPECT_EQ(extrootsSearch(context, hw->windowsKind, (uint32_t)id), w);
    EXPECT_EQ(record->parent, 0u);
    EXPECT_EQ(record->glxContext, nullptr);
    for (int i = 0; i < WCB_COUNT; i++) EXPECT_EQ(record->callbacks[i], NIL);

    // A second connection plays the window manager and sends WM_PROTOCOLS/WM_DELETE_WINDOW. An
    // XSendEvent with an empty event mask goes to the client that created the window, which is the
    // machine's connection.
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    XEvent e;
    memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.window = id;
    e.xclient.message_type = XInternAtom(other, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = (long)XInternAtom(other, "WM_DELETE_WINDOW", False);
    XSendEvent(other, id, False, NoEventMask, &e);
    // The send must reach the server before the drain runs, or the drain may find nothing.
    XSync(other, False);

    // An exit request leaves the events where they are.
    context->exitState = 1;
    // With exitState set, the drain returns without handling the queued request, so the window
    // must still exist.
    x11Event(-1, hw, 0);
    EXPECT_NE(_windowGet(w), nullptr);
    context->exitState = 0;

    int32_t top = thread->top;
    // Delivery to the machine's connection is asynchronous, so the test drains up to 200 times, 10
    // ms apart (about 2 s), until the record is released.
    for (int i = 0; i < 200 && _windowGet(w); i++) {
        x11Event(-1, hw, 0);
        if (_windowGet(w)) usleep(10000);
    }
    // Every drain, including one running callbacks, must leave the value stack at the height it
    // found.
    EXPECT_EQ(thread->top, top) << "the drain leaves the stack as it found it";
    EXPECT_EQ(_windowGet(w), nullptr);
    EXPECT_EQ(extrootsSearch(context, hw->windowsKind, (uint32_t)id), NIL);
    std::string log = takeLog();
    EXPECT_NE(log.find("manage Destroy event\n"), std::string::npos) << log;
    EXPECT_NE(log.find("destroy window "), std::string::npos) << log;
    // The X window is gone (the error is only counted by the connection's handler).
    // The server serves its clients in any order: the destruction sent on our
    // connection is waited for before the other one asks.
    XSync(hw->display, False);
    XWindowAttributes a;
    EXPECT_EQ(XGetWindowAttributes(other, id, &a), 0);
    XCloseDisplay(other);
}

// Flags whose bit 0 is clear, apart from fullscreen, give a fixed size: PSize, PMinSize and
// PMaxSize, with minimum equal to maximum equal to the requested size. PPosition and PWinGravity
// (north-west) are always set. WINDOW_GL adds bit 8 and does not change the rule.
TEST_F(WindowX, SizeHintsByFlags)
{
    struct {
        int flags;
        bool fixed;
    } cases[] = {
        {WINDOW_NORMAL, true}, {WINDOW_RESIZE, false}, {WINDOW_NOMENU, true}, {WINDOW_NOMENU_RESIZE, false},
        {WINDOW_FULLSCREEN, false}, {WINDOW_GL + WINDOW_NORMAL, true}, {WINDOW_GL + WINDOW_RESIZE, false},
    };
    for (auto& c : cases) {
        Value w = create(7, 9, 33, 44, c.flags, "hints");
        YrlWindow* record = _windowGet(w);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->flags, c.flags);
        XSizeHints hints;
        long supplied;
        ASSERT_TRUE(XGetWMNormalHints(hw->display, record->window, &hints, &supplied)) << c.flags;
        long fixed = PSize | PMinSize | PMaxSize;
        EXPECT_EQ(hints.flags, PPosition | PWinGravity | (c.fixed ? fixed : 0)) << c.flags;
        EXPECT_EQ(hints.win_gravity, NorthWestGravity);
        if (c.fixed) {
            EXPECT_EQ(hints.min_width, 33);
            EXPECT_EQ(hints.max_width, 33);
            EXPECT_EQ(hints.min_height, 44);
            EXPECT_EQ(hints.max_height, 44);
        }
        // Placement renews the hints by the same rule.
        stackPush(thread, w);
        pushInt(1);
        pushInt(2);
        pushInt(55);
        pushInt(66);
        EXPECT_EQ(callLink("windowSetPlacement"), w);
        pop();
        ASSERT_TRUE(XGetWMNormalHints(hw->display, record->window, &hints, &supplied));
        if (c.fixed) {
            EXPECT_EQ(hints.max_width, 55);
        }
        int width, height;
        _windowGetWH(record, &width, &height);
        EXPECT_EQ(width, 55);
        EXPECT_EQ(height, 66);
        // windowDestroy consumes the Window that create left on the stack, so each round leaves
        // the stack balanced.
        EXPECT_EQ(callLink("windowDestroy"), w);
        pop();
    }
}

TEST_F(WindowX, NilTitleAndPosition)
{
    // Nil x, nil y, width 30, height 20, nil flags and nil title. The window then gets the default
    // title, position (0, 0), border 1 and flags 0.
    pushNil();
    pushNil();
    pushInt(30);
    pushInt(20);
    pushNil();
    pushNil();
    Value w = callLink("windowCreate");
    YrlWindow* record = _windowGet(w);
    ASSERT_NE(record, nullptr);
    char* name = nullptr;
    ASSERT_TRUE(XFetchName(hw->display, record->window, &name));
    EXPECT_STREQ(name, "Yarlo");
    XFree(name);
    Window root;
    int x = -1, y = -1;
    unsigned int width, height, border, depth;
    XGetGeometry(hw->display, record->window, &root, &x, &y, &width, &height, &border, &depth);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(width, 30u);
    EXPECT_EQ(height, 20u);
    EXPECT_EQ(border, 1u);
    EXPECT_EQ(record->flags, 0);
    // The drop protocol version is announced.
    unsigned long length = 0;
    // The window announces drag and drop with XdndAware holding one long, the version 4 also kept
    // in hw->dropVersion.
    unsigned char* aware = read_property(hw->display, record->window, hw->atoms[HATOM_XDND_AWARE], &length);
    ASSERT_NE(aware, nullptr);
    EXPECT_EQ(length, sizeof(long));
    EXPECT_EQ(*(long*)aware, 4);
    XFree(aware);
    // The connection is opened on first use, so "connect now" comes right before the first "create
    // window".
    EXPECT_NE(takeLog().find("X11: connect now\ncreate window "), std::string::npos);
    callLink("windowDestroy");
    pop();
}

TEST_F(WindowX, DestroyedWindowsReadAsNil)
{
    // Stack discipline in this test: the Window left by create is only consumed by the final
    // windowDestroy. Each reader call pushes a copy and pops its result.
    Value w = create(0, 0, 20, 20, WINDOW_RESIZE, "gone");
    ASSERT_NE(_windowGet(w), nullptr);
    stackPush(thread, w);
    EXPECT_EQ(callLink("windowW"), valInt(20));
    pop();
    stackPush(thread, w);
    EXPECT_EQ(callLink("windowDestroy"), w);
    pop();
    // After windowDestroy the Value still exists, but _windowGet finds no record, and each size
    // and position reader gives nil.
    EXPECT_EQ(_windowGet(w), nullptr);
    const char* readers[] = {"windowW", "windowH", "windowX", "windowY"};
    for (const char* name : readers) {
        stackPush(thread, w);
        EXPECT_EQ(callLink(name), NIL) << name;
        pop();
    }
    stackPush(thread, w);
    // A setter on a destroyed window stores nothing yet still gives the window back. A second
    // windowDestroy also gives it back without failing, and the two pops clear that result and
    // create's Window.
    stackPush(thread, valInt(3));
    EXPECT_EQ(callLink("windowCbPaint"), w);
    EXPECT_EQ(callLink("windowDestroy"), w);
    pop();
    pop();
}

TEST_F(WindowX, ChildrenGoWithTheirParent)
{
    // windowCreateChild through its link; the child stays on the stack.
    auto child = [&](Value parent, int x) {
        stackPush(thread, parent);
        pushInt(x);
        pushInt(1);
        pushInt(10);
        pushInt(10);
        pushInt(CHILD_NORMAL);
        return callLink("windowCreateChild");
    };
    // Walks the list of all external roots (each cell holds a root at slot 0 and the next cell at
    // slot 1), counting the roots whose kind is the windows kind.
    auto windows = [&] {
        int n = 0;
        for (Value cell = context->extRoots->slots[EXTROOTS_ALL]; cell != NIL; cell = tabGet(cell, 1))
            if (valToBlock(tabGet(cell, 0))->slots[EXTROOT_KIND] == valInt(hw->windowsKind)) n++;
        return n;
    };
    // Windows made and left to their parents round after round neither stay
    // among the roots nor keep memory.
    int32_t blocks = 0;
    // Forty rounds of a parent, two children and a grandchild. Destroying only the parent must
    // release all four records and roots, logging four "destroy window" lines.
    for (int round = 0; round < 40; round++) {
        Value parent = create(0, 0, 40, 40, WINDOW_NORMAL, "parent");
        Value first = child(parent, 1);
        Value grandchild = child(first, 2);
        Value second = child(parent, 20);
        ASSERT_EQ(windows(), 4);
        Window ids[3] = {_windowGet(first)->window, _windowGet(grandchild)->window, _windowGet(second)->window};
        EXPECT_EQ(_windowGet(first)->parent, _windowGet(parent)->window);
        EXPECT_EQ(_windowGet(grandchild)->parent, ids[0]);
        takeLog();
        stackPush(thread, parent);
        EXPECT_EQ(callLink("windowDestroy"), parent);
        pop();
        EXPECT_EQ(windows(), 0);
        for (Value w : {parent, first, grandchild, second}) EXPECT_EQ(_windowGet(w), nullptr);
        for (Window id : ids) EXPECT_EQ(extrootsSearch(context, hw->windowsKind, (uint32_t)id), NIL);
        std::string log = takeLog();
        int released = 0;
        for (size_t at = log.find("destroy window "); at != std::string::npos; at = log.find("destroy window ", at + 1))
            released++;
        EXPECT_EQ(released, 4) << log;
        // The server's notices of the children find no window: no callback.
        XSync(hw->display, False);
        EXPECT_EQ(stdoutOf([&] { x11Event(-1, hw, 0); }), "");
        // Drops the four Windows that create and child left on the stack, so the collector can
        // reclaim them.
        stackDrop(thread, 4);
        memoryFullGC(context);
        memoryFullGC(context);
        // The block count after round 0's collections is the baseline, and 39 more rounds must not
        // grow it.
        if (round == 0) blocks = context->blockCount;
    }
    EXPECT_EQ(context->blockCount, blocks);
}

TEST_F(WindowX, CallbackSettersStoreInTheirSlots)
{
    // The Window left by create is each setter's window argument. Each setter consumes it with the
    // value and pushes it back, so the next setter finds it again.
    Value w = create(0, 0, 20, 20, WINDOW_NORMAL, "slots");
    YrlWindow* record = _windowGet(w);
    ASSERT_NE(record, nullptr);
    struct {
        const char* name;
        int slot;
    } setters[] = {
        {"windowCbClick", WCB_CLICK},     {"windowCbUnclick", WCB_UNCLICK}, {"windowCbMousemove", WCB_MOUSEMOVE},
        {"windowCbPaint", WCB_PAINT},     {"windowCbMove", WCB_MOVE},       {"windowCbSize", WCB_SIZE},
        {"windowCbDestroy", WCB_DESTROY}, {"windowCbClose", WCB_CLOSE},     {"windowCbKeydown", WCB_KEYDOWN},
        {"windowCbKeyup", WCB_KEYUP},     {"windowCbMousewheel", WCB_WHEEL}, {"windowCbDclick", WCB_DCLICK},
        {"windowCbDrop", WCB_DROP},
    };
    // The loop indexes setters by slot count, so the table must list exactly WCB_COUNT setters.
    // Values 100 + i make a wrong slot visible.
    for (int i = 0; i < WCB_COUNT; i++) {
        stackPush(thread, valInt(100 + i));
        EXPECT_EQ(callLink(setters[i].name), w) << setters[i].name;
        EXPECT_EQ(record->callbacks[setters[i].slot], valInt(100 + i)) << setters[i].name;
    }
    // Setting nil clears the slot back to NIL.
    stackPush(thread, NIL);
    EXPECT_EQ(callLink("windowCbDrop"), w);
    EXPECT_EQ(record->callbacks[WCB_DROP], NIL);
    // A nil window: nothing stored, nil back.
    stackPush(thread, NIL);
    stackPush(thread, valInt(1));
    EXPECT_EQ(callLink("windowCbClick"), NIL);
    pop();
    callLink("windowDestroy");
}

}  // namespace

namespace {

// Press times handed out one by one by the window clock.
int32_t pressTimes[16];
// Index of the next time fakeClock hands out. Reset by the fixture and by tests that refill
// pressTimes.
int pressCount = 0;
// Gives pressTimes in order and repeats the last entry once all 16 are used. The drain reads it
// once per timed button press.
int32_t fakeClock()
{
    return pressCount < 16 ? pressTimes[pressCount++] : pressTimes[15];
}

// Each callback prints one line: its window's current width (or "released" once windowW gives
// nil), the event name, then its numbers, e.g. "11 click 1 2 1". close returns 1, nil, a failing
// division and a self-destroy on its first four calls, counting across windows. quit exits, and
// sizedestroys destroys its window from inside its own size callback.
const char* const callbackSource = R"(
fun windowname w = if (windowW w) == nil then "released" else itoa windowW w;;
fun i x = strcat " " itoa x;;
fun show w name args =
  Secholn strcatlist (windowname w) :: " " :: name :: (strcatlist args) :: nil; 0;;
fun click w x y b = show w "click" (i x) :: (i y) :: (i b) :: nil;;
fun dclick w x y b = show w "dclick" (i x) :: (i y) :: (i b) :: nil;;
fun unclick w x y b = show w "unclick" (i x) :: (i y) :: (i b) :: nil;;
fun move w x y = show w "move" (i x) :: (i y) :: nil;;
fun motion w x y = show w "motion" (i x) :: (i y) :: nil;;
fun size w x y = show w "size" (i x) :: (i y) :: nil;;
fun wheel w s z x y = show w "wheel" (i s) :: (i z) :: (i x) :: (i y) :: nil;;
fun key w k = show w "key" (i k) :: nil;;
fun keyup w k = show w "keyup" (i k) :: nil;;
fun paint w = show w "paint" nil;;
fun destroyed w = show w "destroyed" nil;;
var closes = 0;;
fun close w =
  set closes = closes + 1;
  show w "close" (i closes) :: nil;
  if closes == 1 then 1
  else if closes == 2 then nil
  else if closes == 3 then 1 / 0
  else if closes == 4 then (windowDestroy w; 0)
  else 0;;
fun quit w x y b = Secholn "exit"; exit; 0;;
fun sizedestroys w x y = show w "size" nil; windowDestroy w; 0;;

fun setup w =
  windowCbClick w #click; windowCbDclick w #dclick; windowCbUnclick w #unclick;
  windowCbMove w #move; windowCbMousemove w #motion; windowCbSize w #size;
  windowCbMousewheel w #wheel; windowCbKeydown w #key; windowCbKeyup w #keyup;
  windowCbPaint w #paint; windowCbDestroy w #destroyed; windowCbClose w #close;
  0;;

fun main args =
  setup windowCreate 0 0 11 11 WINDOW_NORMAL "eleven";
  setup windowCreate 100 0 22 22 WINDOW_NORMAL "twentytwo";
  let windowCreate 200 0 33 33 WINDOW_NORMAL "quit" -> w in (
    windowCbClick w #quit;
    windowCbKeydown w #key
  );
  let windowCreate 300 0 44 44 WINDOW_NORMAL "sizer" -> w in (
    windowCbSize w #sizedestroys;
    windowCbMove w #move;
    windowCbClose w #close;
    windowCbDestroy w #destroyed
  );
  0;;
)";

// Runs callbackSource's main to create the four windows, then feeds them synthetic events from a
// second connection and drains once per check.
struct WindowDrain : WindowX {
    Display* other = nullptr;

    const char* source() override { return callbackSource; }

    void SetUp() override
    {
        WindowX::SetUp();
        if (!server) return;
        other = XOpenDisplay(nullptr);
        ASSERT_NE(other, nullptr);
        // The fake clock and the press time are set only after main has run, so every press the
        // tests send is timed from a clean state.
        runProgram();
        hw->clock = fakeClock;
        hw->lastPressTime = 0;
        pressCount = 0;
        // The exposures of the first mapping are drained here.
        drain();
    }
    void TearDown() override
    {
        if (other) XCloseDisplay(other);
        WindowX::TearDown();
    }
    // Finds a top-level window by its title among the root's direct children, giving 0 when none
    // has it.
    Window named(const char* name)
    {
        Window r, p, *children = nullptr;
        unsigned int n = 0;
        Window found = 0;
        XQueryTree(other, DefaultRootWindow(other), &r, &p, &children, &n);
        for (unsigned int i = 0; i < n && !found; i++) {
            char* title = nullptr;
            if (XFetchName(other, children[i], &title) && title) {
                if (!strcmp(title, name)) found = children[i];
                XFree(title);
            }
        }
        if (children) XFree(children);
        return found;
    }
    // XSendEvent with the press or release mask delivers to the clients that selected it on the
    // window, which is the machine's connection.
    void button(Window w, int type, int x, int y, unsigned int b)
    {
        XEvent e;
        memset(&e, 0, sizeof e);
        e.xbutton.type = type;
        e.xbutton.window = w;
        e.xbutton.x = x;
        e.xbutton.y = y;
        e.xbutton.button = b;
        e.xbutton.same_screen = True;
        XSendEvent(other, w, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
    }
    void motion(Window w, int x, int y)
    {
        XEvent e;
        memset(&e, 0, sizeof e);
        e.xmotion.type = MotionNotify;
        e.xmotion.window = w;
        e.xmotion.x = x;
        e.xmotion.y = y;
        e.xmotion.same_screen = True;
        XSendEvent(other, w, False, PointerMotionMask, &e);
    }
    void key(Window w, KeySym keysym)
    {
        XEvent e;
        memset(&e, 0, sizeof e);
        e.xkey.type = KeyPress;
        e.xkey.window = w;
        e.xkey.keycode = XKeysymToKeycode(other, keysym);
        e.xkey.same_screen = True;
        XSendEvent(other, w, False, KeyPressMask, &e);
    }
    void closeRequest(Window w)
    {
        XEvent e;
        memset(&e, 0, sizeof e);
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(other, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = (long)XInternAtom(other, "WM_DELETE_WINDOW", False);
        XSendEvent(other, w, False, NoEventMask, &e);
    }
    // Everything sent so far reaches the machine's queue, then one drain
    // runs; what the callbacks printed.
    std::string drain()
    {
        XSync(other, False);
        XSync(hw->display, False);
        int32_t top = thread->top;
        std::string out = stdoutOf([&] { x11Event(-1, hw, 0); });
        EXPECT_EQ(thread->top, top);
        return out;
    }
};

// Presses 300 ms apart or less are double clicks. With the times handed out, press 2 (1300) and
// press 3 (1600) follow within 500 ms, and so does the press at 1800 even though it is in another
// window. The press at 2400 comes 600 ms later and is a click.
TEST_F(WindowDrain, PressesWithinHalfASecondAreDoubleClicks)
{
    Window a = named("eleven"), b = named("twentytwo");
    ASSERT_TRUE(a && b);
    int32_t times[] = {1000, 1300, 1600, 1800, 2400, 2401};
    memcpy(pressTimes, times, sizeof times);
    button(a, ButtonPress, 1, 2, 1);
    button(a, ButtonRelease, 1, 2, 1);
    button(a, ButtonPress, 3, 4, 1);
    button(a, ButtonPress, 5, 6, 2);
    button(b, ButtonPress, 7, 8, 1);   // 200 ms after the last press, in another window
    // Button 3 produces no callback and takes no time from the clock, so the next press gets 2400.
    button(b, ButtonPress, 9, 10, 3);  // button 3: nothing, no press time
    button(b, ButtonRelease, 9, 10, 3);
    button(b, ButtonPress, 11, 12, 2);   // 600 ms later
    button(b, ButtonRelease, 11, 12, 2);
    EXPECT_EQ(drain(),
              "11 click 1 2 1\n11 unclick 1 2 1\n11 dclick 3 4 1\n11 dclick 5 6 2\n22 dclick 7 8 1\n"
              "22 click 11 12 2\n22 unclick 11 12 2\n");
    EXPECT_EQ(hw->lastPressTime, 2400);
    // Across a wrap of the clock the difference still counts.
    int32_t wrap[] = {INT32_MAX - 100, INT32_MIN + 100};
    memcpy(pressTimes, wrap, sizeof wrap);
    pressCount = 0;
    button(a, ButtonPress, 1, 1, 1);
    button(a, ButtonPress, 2, 2, 1);
    EXPECT_EQ(drain(), "11 click 1 1 1\n11 dclick 2 2 1\n");
}

// Button 4 counts +1 and button 5 counts -1, summed across windows within one drain: 1 + 1 + 1 - 1
// = 2. One wheel callback goes to the last wheel event's window at its position (4, -5), and
// releases count nothing.
TEST_F(WindowDrain, WheelStepsAddUpOverOneDrain)
{
    Window a = named("eleven"), b = named("twentytwo");
    button(a, ButtonPress, 1, 1, 4);
    button(a, ButtonPress, 2, 2, 4);
    button(b, ButtonPress, 3, 3, 4);
    button(b, ButtonPress, 4, -5, 5);
    button(b, ButtonRelease, 4, 5, 5);
    EXPECT_EQ(drain(), "22 wheel 2 0 4 -5\n");
    // Steps that cancel to 0 give no callback at all.
    button(a, ButtonPress, 1, 1, 4);
    button(a, ButtonPress, 1, 1, 5);
    EXPECT_EQ(drain(), "");
}

TEST_F(WindowDrain, QueuedMotionIsOneCallbackWithTheLastPosition)
{
    Window a = named("eleven"), b = named("twentytwo");
    motion(a, 1, 2);
    motion(a, 3, 4);
    motion(b, 5, 6);
    // Event coordinates travel as 16-bit signed values in the X protocol, so 40000 arrives as
    // 40000 - 65536 = -25536.
    motion(a, 40000, -7);
    key(a, XK_a);
    motion(a, 8, 9);
    // Only the motion right behind merges: another window's motion and a key
    // keep their place, and each window gets its own position.
    EXPECT_EQ(drain(), "11 motion 3 4\n22 motion 5 6\n11 motion -25536 -7\n11 key 97\n11 motion 8 9\n");
    motion(b, 1, 2);
    motion(b, 40000, -7);
    // Two queued motions of the same window merge into one callback at the last position.
    EXPECT_EQ(drain(), "22 motion -25536 -7\n");
}

TEST_F(WindowDrain, ConfigureRunsSizeThenMove)
{
    Window a = named("eleven"), s = named("sizer");
    // The window gets two ConfigureNotify events. Each runs the size callback and then the move
    // callback, so "size 50 60 / move 31 41" appears twice.
    XMoveResizeWindow(other, a, 30, 40, 50, 60);
    XMoveWindow(other, a, 31, 41);
    XResizeWindow(other, s, 10, 10);
    std::string out = drain();
    // The resized window is exposed again: paints may follow the sizes. The
    // sizes are the events'; each move gives the position as windowX and
    // windowY give it when the callback runs, so both give the last one.
    EXPECT_EQ(out.find("50 size 50 60\n50 move 31 41\n"), 0u) << out;
    EXPECT_NE(out.find("50 size 50 60\n50 move 31 41\n", 1), std::string::npos) << out;
    // The sizer's own size callback destroys it. No line may come from its released record or
    // mention its old width 44.
    EXPECT_EQ(out.find("released"), std::string::npos) << out;
    EXPECT_EQ(out.find("44"), std::string::npos) << out;
    EXPECT_EQ(out.find("move 0 0"), std::string::npos) << "the destroyed sizer moves nowhere: " << out;
}

TEST_F(WindowDrain, CloseResultsDecide)
{
    Window a = named("eleven"), b = named("twentytwo");
    // The first close returns 1 and keeps the window. The second returns nil, so the window is
    // destroyed and its destroy callback runs after release, printing "released". The third fails
    // at run time (division by zero), which also destroys the window.
    closeRequest(a);   // 1: kept
    EXPECT_EQ(drain(), "11 close 1\n");
    closeRequest(a);   // nil: destroyed, then the destroy callback on the released window
    // Clears the log so the next read holds only this close's lines.
    std::string log = takeLog();
    EXPECT_EQ(drain(), "11 close 2\nreleased destroyed\n");
    log = takeLog();
    EXPECT_NE(log.find("manage Destroy event\n"), std::string::npos) << log;
    closeRequest(b);   // a failed run: destroyed
    EXPECT_EQ(drain(), "22 close 3\nreleased destroyed\n");
}

TEST_F(WindowDrain, CloseCallbackDestroyingItsWindow)
{
    Window a = named("eleven"), b = named("twentytwo"), sizer = named("sizer");
    // These three closes use up counts 1 to 3, so the sizer's request is the fourth.
    closeRequest(a);
    closeRequest(a);
    closeRequest(b);
    drain();
    // The fourth close callback destroys its window itself and gives 0: the
    // released record is not used again, no destroy callback can run.
    closeRequest(sizer);
    EXPECT_EQ(drain(), "44 close 4\n");
    EXPECT_EQ(extrootsSearch(context, hw->windowsKind, (uint32_t)sizer), NIL);
    EXPECT_EQ(extrootsSearch(context, hw->windowsKind, (uint32_t)a), NIL);
}

TEST_F(WindowDrain, AnExitEndsTheDrain)
{
    // The click runs quit, which sets the exit state. The drain stops at once, so the key sent
    // after it is not handled yet.
    Window q = named("quit");
    // The one time the click needs, so the press has a defined time.
    int32_t times[] = {5000};
    memcpy(pressTimes, times, sizeof times);
    button(q, ButtonPress, 1, 1, 1);
    key(q, XK_b);
    EXPECT_EQ(drain(), "exit\n");
    EXPECT_NE(context->exitState, 0);
    // The key stays queued while the exit stands.
    EXPECT_EQ(XPending(hw->display) > 0 || XEventsQueued(hw->display, QueuedAlready) > 0, true);
    context->exitState = 0;
    // With the exit cleared, the next drain delivers the waiting key: 98 is 'b', to the window 33
    // wide.
    EXPECT_EQ(drain(), "33 key 98\n");
}

// ---------------------------------------------------------------------------
// The server goes away under open windows: each case has a server of its
// own that it kills. With an Xlib that hands the loss back (an exit handler
// that returns) and, forced, as with one that cannot (each call guarded).

struct LossCase {
    // Whether every X call is forced through x11ApiForceGuards's guarded path.
    bool guards;
    // Whether the first window is created with WINDOW_GL.
    bool gl;
};
// Lets googletest print a case readably in failure messages.
void PrintTo(const LossCase& c, std::ostream* os)
{
    *os << (c.guards ? "guarded calls" : "exit handler") << (c.gl ? ", a GL window" : "");
}

// Each case owns a server that it stops while two windows, one with a cursor, are open. The
// destroy callbacks print the names bound with fixarg2.
struct WindowLoss : MachineFixture, ::testing::WithParamInterface<LossCase> {
    PrivateXvfb own;
    HWindow* hw = nullptr;

    void SetUp() override
    {
        if (!own.start()) GTEST_SKIP() << "no Xvfb";
        // Guards are chosen before the machine starts, so the connection is made in that mode.
        x11ApiForceGuards(GetParam().guards);
        MachineFixture::SetUp();
        std::string source = std::string(
            "var cursor = nil;;\n"
            "fun destroyed w name = Secholn strcat \"destroyed \" name; 0;;\n"
            "fun main =\n"
            "  let windowCreate 0 0 30 20 ") + (GetParam().gl ? "WINDOW_GL" : "WINDOW_NORMAL") +
            " \"first\" -> a in windowCbDestroy a fixarg2 #destroyed \"first\";\n"
            "  let windowCreate 40 0 30 20 WINDOW_RESIZE \"second\" -> b in (\n"
            "    windowCbDestroy b fixarg2 #destroyed \"second\";\n"
            "    set cursor = cursorCreate bitmapErase bitmapCreate 32 32 0xFF 0 0;\n"
            "    cursorSet b cursor);\n"
            "  0;;";
        runProgram(source.c_str());
        hw = (HWindow*)hostGetHWindow(context);
        ASSERT_NE(hw, nullptr);
        ASSERT_NE(hw->display, nullptr);
        // Handles the events from the windows' creation so the case starts from an empty queue.
        x11Event(-1, hw, 0);
        takeLog();
    }
    void TearDown() override
    {
        // The machine is taken down while its server still runs. Resetting the guards keeps later
        // tests on the default path.
        MachineFixture::TearDown();
        own.stop();
        x11ApiForceGuards(false);
    }
    int windowCount()
    {
        int n = 0;
        for (Value cell = context->extRoots->slots[EXTROOTS_ALL]; cell != NIL; cell = tabGet(cell, 1))
            if (valToBlock(tabGet(cell, 0))->slots[EXTROOT_KIND] == valInt(hw->windowsKind)) n++;
        return n;
    }
    // The lost connection's windows were destroyed with their callbacks; no
    // display remains, and what connects answers as without one.
    void expectDestroyed(const std::string& out)
    {
        EXPECT_NE(out.find("destroyed first\n"), std::string::npos) << out;
        EXPECT_NE(out.find("destroyed second\n"), std::string::npos) << out;
        EXPECT_EQ(windowCount(), 0);
        EXPECT_EQ(hw->display, nullptr);
        EXPECT_EQ(hw->lostDisplay, nullptr);
        EXPECT_EQ(hw->connectionFd, -1);
        // The native returns -1 because connecting again fails, which the log's "cannot open
        // display" confirms.
        EXPECT_EQ(((NativeFunction)rowNamed("screenSize")->value)(thread, hw), -1);
        EXPECT_EQ(takeLog().find("X11: connect now\nX11: cannot open display\n") != std::string::npos, true);
    }
};

TEST_P(WindowLoss, SeenByTheDrain)
{
    // The connection's descriptor must be watched by the event loop before the loss.
    int fd = hw->connectionFd;
    ASSERT_GE(unixhookFd_byfd(context, fd), 0);
    own.stop();   // DISPLAY goes too: no later connection can open
    // Drained as the loop would when the descriptor turns readable. The drain meets the loss,
    // removes the watch and destroys both windows.
    std::string out = stdoutOf([&] { x11Event(fd, hw, HOOK_READ); });
    EXPECT_NE(takeLog().find("X11: connection lost\n"), std::string::npos);
    EXPECT_LT(unixhookFd_byfd(context, fd), 0);
    expectDestroyed(out);
    // With the windows gone and nothing else running, the machine asks to exit.
    EXPECT_EQ(context->exitState, 1);   // nothing else keeps the machine alive
}

TEST_P(WindowLoss, SeenByANative)
{
    own.stop();
    // The first window reader to meet the loss still answers; after it the
    // windows read as destroyed and the connecting natives refuse, before the
    // drain has destroyed anything.
    Value second = NIL;
    // Keeps the last window root in the list. Any window serves the reader calls below.
    for (Value cell = context->extRoots->slots[EXTROOTS_ALL]; cell != NIL; cell = tabGet(cell, 1))
        if (valToBlock(tabGet(cell, 0))->slots[EXTROOT_KIND] == valInt(hw->windowsKind))
            second = valToBlock(tabGet(cell, 0))->slots[EXTROOT_VALUE];
    ASSERT_NE(second, NIL);
    // Reads until the API notes the loss, at most three times.
    for (int i = 0; i < 3 && !x11ApiLost(hw->display); i++) {
        stackPush(thread, second);
        callLink("windowW");
        pop();
    }
    ASSERT_TRUE(x11ApiLost(hw->display));
    stackPush(thread, second);
    EXPECT_EQ(callLink("windowW"), NIL);
    pop();
    EXPECT_EQ(_windowGet(second), nullptr);
    // A connecting native now refuses (-1) even though no drain has run yet.
    EXPECT_EQ(((NativeFunction)rowNamed("keyboardState")->value)(thread, hw), -1);
    EXPECT_NE(takeLog().find("X11: connection lost\nX11: connect now\nX11: cannot open display\n"),
              std::string::npos);
    // Both roots stay until a drain, and the lost connection is kept in lostDisplay for that drain
    // to clean up.
    EXPECT_EQ(windowCount(), 2);
    EXPECT_NE(hw->lostDisplay, nullptr);
    std::string out = stdoutOf([&] { x11Event(-1, hw, 0); });
    expectDestroyed(out);
}

// All four combinations of exit handler or guarded calls, with and without a GL window. Names are
// built from the case, e.g. GuardedWithGL.
INSTANTIATE_TEST_SUITE_P(Xlib, WindowLoss,
                         ::testing::Values(LossCase{false, true}, LossCase{false, false}, LossCase{true, false}, LossCase{true, true}),
                         [](const ::testing::TestParamInfo<LossCase>& info) {
                             return std::string(info.param.guards ? "Guarded" : "ExitHandler") +
                                    (info.param.gl ? "WithGL" : "");
                         });

}  // namespace
