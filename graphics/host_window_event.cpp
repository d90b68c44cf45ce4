// The drain of the X event queue: events of the program's windows become
// calls of their callbacks on the main thread.
#include <cstdlib>
#include <cstring>

#include "core/extroots.h"
#include "graphics/x11_api.h"
#include "graphics/window.h"
#include "host/host.h"

static void hwindowCall(VmThread* thread, Value window, YrlWindow* record, int slot, int count, const int* args)
{
    Value callback = record->callbacks[slot];
    if (callback == NIL) return;
    stackPush(thread, window);
    for (int i = 0; i < count; i++) stackPush(thread, valInt(args[i]));
    hostRunCallback(thread, callback, 1 + count, nullptr);
}

void hwindowClick(VmThread* thread, Value window, YrlWindow* record, int x, int y, int button)
{
    int args[3] = {x, y, button};
    hwindowCall(thread, window, record, WCB_CLICK, 3, args);
}

void hwindowDclick(VmThread* thread, Value window, YrlWindow* record, int x, int y, int button)
{
    int args[3] = {x, y, button};
    hwindowCall(thread, window, record, WCB_DCLICK, 3, args);
}

void hwindowUnclick(VmThread* thread, Value window, YrlWindow* record, int x, int y, int button)
{
    int args[3] = {x, y, button};
    hwindowCall(thread, window, record, WCB_UNCLICK, 3, args);
}

void hwindowMousemove(VmThread* thread, Value window, YrlWindow* record, int x, int y)
{
    int args[2] = {x, y};
    hwindowCall(thread, window, record, WCB_MOUSEMOVE, 2, args);
}

void hwindowMousewheel(VmThread* thread, Value window, YrlWindow* record, int steps, int x, int y)
{
    int args[4] = {steps, 0, x, y};
    hwindowCall(thread, window, record, WCB_WHEEL, 4, args);
}

void hwindowPaint(VmThread* thread, Value window, YrlWindow* record)
{
    hwindowCall(thread, window, record, WCB_PAINT, 0, nullptr);
}

void hwindowSize(VmThread* thread, Value window, YrlWindow* record, int width, int height)
{
    int args[2] = {width, height};
    hwindowCall(thread, window, record, WCB_SIZE, 2, args);
}

void hwindowMove(VmThread* thread, Value window, YrlWindow* record, int x, int y)
{
    int args[2] = {x, y};
    hwindowCall(thread, window, record, WCB_MOVE, 2, args);
}

void hwindowKeydown(VmThread* thread, Value window, YrlWindow* record, int code)
{
    hwindowCall(thread, window, record, WCB_KEYDOWN, 1, &code);
}

void hwindowKeyup(VmThread* thread, Value window, YrlWindow* record, int code)
{
    hwindowCall(thread, window, record, WCB_KEYUP, 1, &code);
}

void hwindowDestroyevent(VmThread* thread, HWindow* hwindow, Value window, YrlWindow* record)
{
    memoryPrintf(thread->context, LOG_DIAG, "manage Destroy event\n");
    stackPush(thread, window);
    // Its children go first, each with its own destroy callback, the deepest
    // first, as the server destroys them. A callback that destroys this
    // window itself leaves it no callback to run.
    for (Value leaf = windowLeaf(hwindow, window); leaf != window; leaf = windowLeaf(hwindow, window)) {
        hwindowDestroyevent(thread, hwindow, leaf, windowRecord(leaf));
        record = windowRecord(window);
        if (!record) {
            stackDrop(thread, 1);
            return;
        }
    }
    // The callback lives in the record: kept on the stack once the record is
    // gone, and taken off just before the run puts it back in the same slot
    // (no allocation in between).
    stackPush(thread, record->callbacks[WCB_DESTROY]);
    windowForget(hwindow, window);
    Value callback = stackPull(thread);
    if (callback == NIL) {
        stackDrop(thread, 1);
        return;
    }
    hostRunCallback(thread, callback, 1, nullptr);
}

void hwindowCloseevent(VmThread* thread, HWindow* hwindow, Value window, YrlWindow* record)
{
    Value callback = record->callbacks[WCB_CLOSE];
    if (callback != NIL) {
        stackPush(thread, window);
        Value result = NIL;
        int status = hostRunCallback(thread, callback, 1, &result);
        if (status == 0 && result != NIL && valToInt(result) != 0) return;
        // The callback may have destroyed the window itself.
        record = _windowGet(window);
        if (!record) return;
    }
    hwindowDestroyevent(thread, hwindow, window, record);
}

int hwindowKeycode(XKeyEvent* event)
{
    unsigned char byte = 255;
    KeySym keysym = 0;
    x11Api.XLookupString(event, (char*)&byte, 1, &keysym, nullptr);
    int code;
    if (byte != 0 && byte != 255)
        code = (int)(signed char)byte;
    else
        code = (int)(keysym & 0xFFFF);
    return code == 127 ? 65535 : code;
}

// Whether a press of button 1 or 2 at this event time is a double click; it
// becomes the last press. The server's time tells when the press was made,
// however late the loop reads it; a synthetic press without one
// (CurrentTime) takes the clock at handling. Times of the two clocks are
// never compared: a press after one timed by the other clock is a click.
static int hwindowPressIsDouble(HWindow* hwindow, Time time)
{
    int server = time != CurrentTime;
    uint32_t now = server ? (uint32_t)time : (uint32_t)hwindow->clock();
    uint32_t elapsed = now - (uint32_t)hwindow->lastPressTime;
    int sameClock = server == hwindow->lastPressServer;
    hwindow->lastPressTime = (int32_t)now;
    hwindow->lastPressServer = server;
    return sameClock && elapsed < 500;
}

// One event of a live window, whose value is on top of the stack.
static void hwindowDispatch(VmThread* thread, HWindow* hwindow, XEvent* event, Value window, YrlWindow* record,
                             int32_t wheelSlot, int* wheelTotal, int* wheelX, int* wheelY)
{
    Display* display = hwindow->display;
    switch (event->type) {
    case KeyPress:
        hwindowKeydown(thread, window, record, hwindowKeycode(&event->xkey));
        break;
    case KeyRelease:
        hwindowKeyup(thread, window, record, hwindowKeycode(&event->xkey));
        break;
    case ButtonPress: {
        int button = (int)event->xbutton.button;
        int x = (int16_t)event->xbutton.x, y = (int16_t)event->xbutton.y;
        if (button == 1 || button == 2) {
            if (hwindowPressIsDouble(hwindow, event->xbutton.time))
                hwindowDclick(thread, window, record, x, y, button);
            else
                hwindowClick(thread, window, record, x, y, button);
        } else if (button == 4 || button == 5) {
            *wheelTotal += button == 4 ? 1 : -1;
            *wheelX = x;
            *wheelY = y;
            stackSet(thread, thread->top - wheelSlot, window);
        }
        break;
    }
    case ButtonRelease: {
        int button = (int)event->xbutton.button;
        if (button == 1 || button == 2)
            hwindowUnclick(thread, window, record, (int16_t)event->xbutton.x, (int16_t)event->xbutton.y, button);
        break;
    }
    case MotionNotify: {
        // Only the motion of the same window right behind it merges: a press,
        // a key or another window's event keeps its place in between.
        XEvent last = *event, next;
        while (!x11ApiLost(display) && x11Api.XPending(display)) {
            memset(&next, 0, sizeof next);
            x11Api.XPeekEvent(display, &next);
            if (next.type != MotionNotify || next.xmotion.window != event->xmotion.window) break;
            x11Api.XNextEvent(display, &last);
        }
        hwindowMousemove(thread, window, record, (int16_t)last.xmotion.x, (int16_t)last.xmotion.y);
        break;
    }
    case Expose:
        hwindowPaint(thread, window, record);
        break;
    case ConfigureNotify: {
        hwindowSize(thread, window, record, event->xconfigure.width, event->xconfigure.height);
        // The event's position is relative to the parent the window had when
        // it was sent, which a window manager starting or stopping changes
        // (and a manager's synthetic one is in root coordinates): the move
        // callback gets the position as windowX and windowY give it now.
        record = _windowGet(window);
        if (record && record->callbacks[WCB_MOVE] != NIL) {
            int x, y;
            windowPlacement(hwindow, record, &x, &y);
            hwindowMove(thread, window, record, x, y);
        }
        break;
    }
    case SelectionNotify:
        hwindowDropSelection(thread, hwindow, window, record, &event->xselection);
        break;
    case ClientMessage: {
        XClientMessageEvent* message = &event->xclient;
        if (message->message_type == hwindow->atoms[HATOM_WM_PROTOCOLS] &&
            (Atom)message->data.l[0] == hwindow->atoms[HATOM_WM_DELETE_WINDOW])
            hwindowCloseevent(thread, hwindow, window, record);
        else if (message->message_type == hwindow->atoms[HATOM_XDND_ENTER])
            hwindowDropEnter(hwindow, message);
        else if (message->message_type == hwindow->atoms[HATOM_XDND_POSITION])
            hwindowDropPosition(hwindow, message);
        else if (message->message_type == hwindow->atoms[HATOM_XDND_DROP])
            hwindowDropRequest(hwindow, message);
        break;
    }
    default:
        break;
    }
}

// The windows of a connection whose server went away are destroyed as for a
// close; the loop goes on with whatever else keeps the program alive.
static void hwindowLoseConnection(VmThread* thread, HWindow* hwindow)
{
    hwindowDetachLost(hwindow);
    hwindowReleaseLost(thread, hwindow);
}

int x11Event(int, void* userData, int)
{
    HWindow* hwindow = (HWindow*)userData;
    if (!hwindow || (!hwindow->display && !hwindow->lostDisplay)) return 0;
    VmContext* context = hwindow->context;
    VmThread* thread = context->mainThread;
    if (context->exitState || !thread) return 0;
    Display* display = hwindow->display;
    if (!display || x11ApiLost(display)) {
        hwindowLoseConnection(thread, hwindow);
        if (!context->exitState && extrootsEmpty(context)) memoryAlive(context);
        return 0;
    }
    x11Api.XFlush(display);
    int32_t base = thread->top;
    // The window of the last wheel step is kept on the stack until the end.
    stackPush(thread, NIL);
    int32_t wheelSlot = thread->top;
    int wheelTotal = 0, wheelX = 0, wheelY = 0;
    while (!x11ApiLost(display) && x11Api.XPending(display)) {
        if (context->exitState) {
            wheelTotal = 0;
            break;
        }
        XEvent event;
        memset(&event, 0, sizeof event);
        x11Api.XNextEvent(display, &event);
        if (x11ApiLost(display)) break;
        Value window = extrootsSearch(context, hwindow->windowsKind, (uint32_t)event.xany.window);
        YrlWindow* record = _windowGet(window);
        if (!record) continue;
        stackPush(thread, window);
        hwindowDispatch(thread, hwindow, &event, window, record, wheelSlot, &wheelTotal, &wheelX, &wheelY);
        if (thread->top > wheelSlot) stackDrop(thread, thread->top - wheelSlot);
        x11Api.XFlush(display);
    }
    if (wheelTotal != 0 && !context->exitState) {
        Value window = stackGet(thread, 0);
        YrlWindow* record = _windowGet(window);
        if (record) hwindowMousewheel(thread, window, record, wheelTotal, wheelX, wheelY);
    }
    if (thread->top > base) stackDrop(thread, thread->top - base);
    if (!context->exitState && (x11ApiLost(display) || hwindow->lostDisplay)) hwindowLoseConnection(thread, hwindow);
    // With the last window gone the program is over: the loop must not wait
    // on a connection first.
    if (!context->exitState && extrootsEmpty(context)) memoryAlive(context);
    return 0;
}
