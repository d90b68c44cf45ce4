// Opening Xlib at first use, and living on when a connection is lost.
#include "graphics/x11_api.h"

#include <csetjmp>
#include <type_traits>

X11Api x11Api;

static const char* const _x11Names[] = {X11_API(HOST_DL_NAME) nullptr};
static HostDlLibrary _x11Library = {hostDlFilesX11, _x11Names, (void**)&x11Api, 0};

static_assert(sizeof(X11Api) == sizeof(_x11Names) - sizeof(void*), "one slot per name");

// The functions as the library has them; x11Api holds them, or the guarded
// calls below.
static X11Api _x11Real;

// Since Xlib 1.8 a handler that runs after the I/O error handler may return:
// Xlib then marks the connection dead, and every later call on it returns at
// once. Looked up, since older versions lack it.
typedef void (*X11ExitHandler)(Display*, void*);
typedef void (*X11SetExitHandler)(Display*, X11ExitHandler, void*);
static X11SetExitHandler _x11SetExitHandler;
static XIOErrorHandler _x11PreviousIOHandler;
static bool _x11Guarded;

static thread_local Display* _x11Watched;
static thread_local bool _x11WatchedLost;
static thread_local bool _x11WatchedReturns;   // lost through the exit handler

// Without that handler Xlib ends the process once its I/O error handler
// returns. Then every call through x11Api marks a point to come back to: the
// handler leaves the library by a jump to the innermost one, and that call
// returns a zero result. Only Xlib's own frames are left that way, never ours;
// a connection left mid-call is never called again (nor closed).
struct X11Guard {
    jmp_buf jump;
    X11Guard* outer;
};
static thread_local X11Guard* _x11Guard;
// The last connection left that way, kept reachable: its memory stays taken.
static Display* _x11Left;

template <typename T, T X11Api::*slot> struct X11Guarded;
template <typename R, typename... A, R (*X11Api::*slot)(A...)> struct X11Guarded<R (*)(A...), slot> {
    static R call(A... args)
    {
        X11Guard guard;
        guard.outer = _x11Guard;
        if (setjmp(guard.jump)) {
            _x11Guard = guard.outer;
            return R();
        }
        _x11Guard = &guard;
        if constexpr (std::is_void_v<R>) {
            (_x11Real.*slot)(args...);
            _x11Guard = guard.outer;
        } else {
            R result = (_x11Real.*slot)(args...);
            _x11Guard = guard.outer;
            return result;
        }
    }
};

static void _x11GuardCalls(bool on)
{
    _x11Guarded = on;
    if (!on) {
        x11Api = _x11Real;
        return;
    }
#define X11_GUARD(name) x11Api.name = X11Guarded<decltype(X11Api::name), &X11Api::name>::call;
    X11_API(X11_GUARD)
#undef X11_GUARD
}

static int _x11IOError(Display* display)
{
    if (display && display == _x11Watched) {
        _x11WatchedLost = true;
        // The exit handler follows and returns.
        if (_x11WatchedReturns) return 0;
        if (_x11Guard) longjmp(_x11Guard->jump, 1);
    }
    // Not our connection, or no call of ours to return from: Xlib's way.
    return _x11PreviousIOHandler ? _x11PreviousIOHandler(display) : 0;
}

static void _x11ExitHandler(Display* display, void*)
{
    if (display == _x11Watched) _x11WatchedLost = true;
}

int x11ApiOpen()
{
    if (_x11Library.state) return _x11Library.state > 0 ? 0 : -1;
    if (hostDlLoad(&_x11Library)) return -1;
    _x11Real = x11Api;
    _x11SetExitHandler = (X11SetExitHandler)hostDlFind(&_x11Library, "XSetIOErrorExitHandler");
    _x11PreviousIOHandler = x11Api.XSetIOErrorHandler(_x11IOError);
    _x11GuardCalls(!_x11SetExitHandler);
    return 0;
}

void x11ApiWatch(Display* display)
{
    _x11Watched = display;
    _x11WatchedLost = false;
    _x11WatchedReturns = !_x11Guarded && _x11SetExitHandler;
    if (_x11WatchedReturns) _x11SetExitHandler(display, _x11ExitHandler, nullptr);
}

bool x11ApiLost(Display* display)
{
    return display && display == _x11Watched && _x11WatchedLost;
}

bool x11ApiLostClosable()
{
    return _x11WatchedReturns;
}

void x11ApiForget(Display* display)
{
    if (!display || display != _x11Watched) return;
    if (_x11WatchedLost && !_x11WatchedReturns) _x11Left = display;
    _x11Watched = nullptr;
    _x11WatchedLost = false;
    _x11WatchedReturns = false;
}

void x11ApiForceGuards(bool on)
{
    if (x11ApiOpen()) return;
    _x11GuardCalls(on || !_x11SetExitHandler);
}
