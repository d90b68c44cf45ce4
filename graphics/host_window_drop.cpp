// File drops: the target side of the drag-and-drop protocol (version 4),
// with the dropped data fetched as a text/uri-list selection when the source
// offers one, else as STRING, else as text/plain. A drop is taken only where
// a drop callback will get it, and always as a copy: a move would tell the
// source to delete what was dragged.
#include <X11/Xatom.h>
#include <cctype>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "core/extroots.h"
#include "graphics/x11_api.h"
#include "graphics/window.h"
#include "host/host.h"

static unsigned char* hwindowReadProperty(Display* display, Window window, Atom property, Bool remove,
                                          unsigned long* length)
{
    long units = 1024;
    // Doubling from 1024 units reaches the protocol's limit long before 20 rounds.
    for (int round = 0; round < 20; round++) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        // The server deletes only a property read to its end.
        if (x11Api.XGetWindowProperty(display, window, property, 0, units, remove, AnyPropertyType, &type, &format,
                                      &count, &remaining, &data) != Success)
            return nullptr;
        if (remaining == 0) {
            if (!data) return nullptr;
            if (length) {
                unsigned long unit = format == 32 ? sizeof(long) : format == 16 ? sizeof(short) : 1;
                *length = count * unit;
            }
            return data;
        }
        if (data) x11Api.XFree(data);
        units *= 2;
    }
    return nullptr;
}

unsigned char* read_property(Display* display, Window window, Atom property, unsigned long* length)
{
    return hwindowReadProperty(display, window, property, False, length);
}

unsigned char* hwindowTakeProperty(Display* display, Window window, Atom property, unsigned long* length)
{
    return hwindowReadProperty(display, window, property, True, length);
}

static void hwindowSendMessage(HWindow* hwindow, Window to, Atom type, long l0, long l1, long l2, long l3, long l4)
{
    XEvent event;
    memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.display = hwindow->display;
    event.xclient.window = to;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = l0;
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    x11Api.XSendEvent(hwindow->display, to, False, NoEventMask, &event);
    x11Api.XFlush(hwindow->display);
}

static int hwindowOffers(const long* types, size_t count, Atom type)
{
    for (size_t i = 0; i < count; i++)
        if ((Atom)types[i] == type) return 1;
    return 0;
}

// A drag enters a window: the types it offers decide what its drop is asked
// for, never one it does not offer. Bit 0 of data 1 says that the source
// lists more than the three types of the message in its XdndTypeList
// property.
void hwindowDropEnter(HWindow* hwindow, XClientMessageEvent* event)
{
    Window source = (Window)event->data.l[0];
    const long* types = &event->data.l[2];
    size_t count = 3;
    unsigned char* list = nullptr;
    if (event->data.l[1] & 1) {
        unsigned long length = 0;
        list = read_property(hwindow->display, source, hwindow->atoms[HATOM_XDND_TYPE_LIST], &length);
        if (list) {
            // Xlib hands a list of 32-bit items back as longs.
            types = (const long*)list;
            count = length / sizeof(long);
        }
    }
    Atom preferred[3] = {hwindow->atoms[HATOM_URI_LIST], XA_STRING, hwindow->atoms[HATOM_TEXT_PLAIN]};
    hwindow->dropEnterType = None;
    for (Atom type : preferred) {
        if (!hwindowOffers(types, count, type)) continue;
        hwindow->dropEnterType = type;
        break;
    }
    if (list) x11Api.XFree(list);
    hwindow->dropEnterTarget = event->window;
    hwindow->dropEnterSource = source;
}

Value hwindowDropTarget(HWindow* hwindow, Window top, int* x, int* y)
{
    VmContext* context = hwindow->context;
    Display* display = hwindow->display;
    Window root = RootWindow(display, hwindow->screen);
    Value found = extrootsSearch(context, hwindow->windowsKind, (uint32_t)top);
    if (!_windowGet(found)) return NIL;
    *x = *y = 0;
    // Down the windows under the point, as a click goes to the deepest;
    // windows of other clients end the way.
    Window current = top;
    for (int level = 0; level < 64 && current != None; level++) {
        Value value = extrootsSearch(context, hwindow->windowsKind, (uint32_t)current);
        YrlWindow* record = _windowGet(value);
        Window child = None;
        int wx = 0, wy = 0;
        if (!record || !x11Api.XTranslateCoordinates(display, root, current, hwindow->dropX, hwindow->dropY, &wx, &wy,
                                                     &child))
            break;
        if (current == top || record->callbacks[WCB_DROP] != NIL) {
            found = value;
            *x = wx;
            *y = wy;
        }
        current = child;
    }
    return found;
}

// The window that a drop onto this top-level window goes to has a callback,
// and the source offered a type that can carry the paths.
static int hwindowDropTaken(HWindow* hwindow, Window top, Window source)
{
    if (top != hwindow->dropEnterTarget || source != hwindow->dropEnterSource || hwindow->dropEnterType == None)
        return 0;
    int x, y;
    YrlWindow* record = _windowGet(hwindowDropTarget(hwindow, top, &x, &y));
    return record && record->callbacks[WCB_DROP] != NIL;
}

void hwindowDropPosition(HWindow* hwindow, XClientMessageEvent* event)
{
    unsigned long position = (unsigned long)event->data.l[2];
    hwindow->dropX = (int)((position >> 16) & 0xFFFF);
    hwindow->dropY = (int)(position & 0xFFFF);
    hwindow->dropSource = (Window)event->data.l[0];
    int taken = hwindowDropTaken(hwindow, event->window, hwindow->dropSource);
    hwindowSendMessage(hwindow, hwindow->dropSource, hwindow->atoms[HATOM_XDND_STATUS], (long)event->window, taken, 0,
                       1, taken ? (long)hwindow->atoms[HATOM_XDND_ACTION_COPY] : None);
}

static void hwindowDropFinish(HWindow* hwindow, Window target, int success)
{
    hwindowSendMessage(hwindow, hwindow->dropSource, hwindow->atoms[HATOM_XDND_FINISHED], (long)target, success,
                       success ? (long)hwindow->atoms[HATOM_XDND_ACTION_COPY] : None, 0, 0);
}

void hwindowDropRequest(HWindow* hwindow, XClientMessageEvent* event)
{
    Window source = (Window)event->data.l[0];
    hwindow->dropSource = source;
    // A drop that nothing here takes is over at once.
    if (!hwindowDropTaken(hwindow, event->window, source)) {
        hwindowDropFinish(hwindow, event->window, 0);
        return;
    }
    x11Api.XConvertSelection(hwindow->display, hwindow->atoms[HATOM_XDND_SELECTION], hwindow->dropEnterType,
                             hwindow->atoms[HATOM_PRIMARY], event->window, (Time)event->data.l[2]);
}

// Whether a URI's host names this machine: none, "localhost", or its own
// name (host names ignore case).
static int hwindowDropLocalHost(const char* host, size_t length)
{
    if (length == 0) return 1;
    if (length == 9 && strncasecmp(host, "localhost", 9) == 0) return 1;
    char name[256];
    if (gethostname(name, sizeof name) != 0) return 0;
    name[sizeof name - 1] = 0;
    return strlen(name) == length && strncasecmp(host, name, length) == 0;
}

const char* hwindowDropPath(const char* entry, size_t* length)
{
    const char* end = entry;
    while ((unsigned char)*end > 31) end++;
    const char* path = entry;
    while (path < end && *path != '/') path++;
    if (path == end || !hwindowDropLocalHost(entry, (size_t)(path - entry))) return nullptr;
    *length = (size_t)(end - path);
    return path;
}

void hwindowDrop(VmThread* thread, HWindow* hwindow, Value window, YrlWindow* record, const char* data)
{
    int x, y;
    window = hwindowDropTarget(hwindow, record->window, &x, &y);
    record = _windowGet(window);
    if (!record || record->callbacks[WCB_DROP] == NIL) return;
    // Each path: what follows "file://" and its host, up to the first control byte.
    std::vector<std::pair<const char*, size_t>> paths;
    for (const char* p = strstr(data, "file://"); p; p = strstr(p, "file://")) {
        p += 7;
        size_t length = 0;
        const char* path = hwindowDropPath(p, &length);
        if (path) paths.push_back({path, length});
    }
    if (paths.empty()) return;
    stackPush(thread, window);
    stackPush(thread, valInt(x));
    stackPush(thread, valInt(y));
    stackPush(thread, NIL);
    for (size_t i = paths.size(); i-- > 0;) {
        stackPushbinary(thread, paths[i].first, (int32_t)paths[i].second);
        // [head, tail]: the new string goes below the list built so far.
        Value head = stackGet(thread, 0);
        stackSet(thread, 0, stackGet(thread, 1));
        stackSet(thread, 1, head);
        stackDeftab(thread, 2);
    }
    hostRunCallback(thread, record->callbacks[WCB_DROP], 4, nullptr);
}

void hwindowDropSelection(VmThread* thread, HWindow* hwindow, Value window, YrlWindow* record, XSelectionEvent* event)
{
    if (event->selection != hwindow->atoms[HATOM_XDND_SELECTION]) return;
    unsigned char* data = nullptr;
    // A conversion the source refused names no property. The property is
    // deleted as it is read: the requestor's part of the transfer.
    if (event->property != None)
        data = hwindowTakeProperty(hwindow->display, event->requestor, hwindow->atoms[HATOM_PRIMARY], nullptr);
    // The program's standard output is its own: the data goes to the log.
    if (data) memoryPrintf(thread->context, LOG_DIAG, "data=%s\n", (const char*)data);
    hwindowDropFinish(hwindow, event->requestor, data != nullptr);
    if (data) {
        hwindowDrop(thread, hwindow, window, record, (const char*)data);
        x11Api.XFree(data);
    }
}
