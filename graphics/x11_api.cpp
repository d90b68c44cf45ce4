// Opening Xlib at first use, and living on when a connection is lost.
#include "graphics/x11_api.h"

#include <csetjmp>
#include <type_traits>

X11Api x11Api;

static const char* const x11Names[] = {X11_API(HOST_DL_NAME) nullptr};
static HostDlLibrary x11Library = {hostDlFilesX11, x11Names, (void**)&x11Api, 0};

static_assert(sizeof(X11Api) == sizeof(x11Names) - sizeof(void*), "one slot per name");

// The functions as the library has them; x11Api holds them, or the guarded
// calls below.
static X11Api x11Real;

// Since Xlib 1.8 a handler that runs after the I/O error handler may return:
// Xlib then marks the connection dead, and every later call on it returns at
// once. Looked up, since older versions lack it.
typedef void (*X11ExitHandler)(Display*, void*);
typedef void (*X11SetExitHandler)(Display*, X11ExitHandler, void*);
static X11SetExitHandler x11SetExitHandler;
static XIOErrorHandler x11PreviousIOHandler;
static bool x11Guarded;

static thread_local Display* x11Watched;
static thread_local bool x11WatchedLost;
static thread_local bool x11WatchedReturns;   // lost through the exit handler

// Without that handler Xlib ends the process once its I/O error handler
// returns. Then every call through x11Api marks a point to come back to: the
// handler leaves the library by a jump to the innermost one, and that call
// returns a zero result. Only Xlib's own frames are left that way, never ours;
// a connection left mid-call is never called again (nor closed).
struct X11Guard {
    jmp_buf jump;
    X11Guard* outer;
};
static thread_local X11Guard* x11Guard;
// The last connection left that way, kept reachable: its memory stays taken.
static Display* x11Left;

template <typename T, T X11Api::*slot> struct X11Guarded;
template <typename R, typename... A, R (*X11Api::*slot)(A...)> struct X11Guarded<R (*)(A...), slot> {
    static R call(A... args)
    {
        X11Guard guard;
        guard.outer = x11Guard;
        if (setjmp(guard.jump)) {
            x11Guard = guard.outer;
            return R();
        }
        x11Guard = &guard;
        if constexpr (std::is_void_v<R>) {
            (x11Real.*slot)(args...);
            x11Guard = guard.outer;
        } else {
            R result = (x11Real.*slot)(args...);
            x11Guard = guard.outer;
            return result;
        }
    }
};

static void x11GuardCalls(bool on)
{
    x11Guarded = on;
    if (!on) {
        x11Api = x11Real;
        return;
    }
#define X11_GUARD(name) x11Api.name = X11Guarded<decltype(X11Api::name), &X11Api::name>::call;
    X11_API(X11_GUARD)
#undef X11_GUARD
}

static int x11IOError(Display* display)
{
    if (display && display == x11Watched) {
        x11WatchedLost = true;
        // The exit handler follows and returns.
        if (x11WatchedReturns) return 0;
        if (x11Guard) longjmp(x11Guard->jump, 1);
    }
    // Not our connection, or no call of ours to return from: Xlib's way.
    return x11PreviousIOHandler ? x11PreviousIOHandler(display) : 0;
}

static void x11ExitHandler(Display* display, void*)
{
    if (display == x11Watched) x11WatchedLost = true;
}

int x11ApiOpen()
{
    if (x11Library.state) return x11Library.state > 0 ? 0 : -1;
    if (hostDlLoad(&x11Library)) return -1;
    x11Real = x11Api;
    x11SetExitHandler = (X11SetExitHandler)hostDlFind(&x11Library, "XSetIOErrorExitHandler");
    x11PreviousIOHandler = x11Api.XSetIOErrorHandler(x11IOError);
    x11GuardCalls(!x11SetExitHandler);
    return 0;
}

void x11ApiWatch(Display* display)
{
    x11Watched = display;
    x11WatchedLost = false;
    x11WatchedReturns = !x11Guarded && x11SetExitHandler;
    if (x11WatchedReturns) x11SetExitHandler(display, x11ExitHandler, nullptr);
}

bool x11ApiLost(Display* display)
{
    return display && display == x11Watched && x11WatchedLost;
}

bool x11ApiLostClosable()
{
    return x11WatchedReturns;
}

void x11ApiForget(Display* display)
{
    if (!display || display != x11Watched) return;
    if (x11WatchedLost && !x11WatchedReturns) x11Left = display;
    x11Watched = nullptr;
    x11WatchedLost = false;
    x11WatchedReturns = false;
}

void x11ApiForceGuards(bool on)
{
    if (x11ApiOpen()) return;
    x11GuardCalls(on || !x11SetExitHandler);
}
