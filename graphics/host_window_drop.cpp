// File drops: the target side of the drag-and-drop protocol (version 4),
// with the dropped data fetched as a text/uri-list selection when the source
// offers one, else as STRING. The answer is always a copy: a move would tell
// the source to delete what was dragged.
#include <X11/Xatom.h>
#include <cstring>
#include <vector>

#include "graphics/x11_api.h"
#include "graphics/window.h"
#include "host/host.h"

unsigned char* read_property(Display* display, Window window, Atom property, unsigned long* length)
{
    long units = 1024;
    // Doubling from 1024 units reaches the protocol's limit long before 20 rounds.
    for (int round = 0; round < 20; round++) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        if (x11Api.XGetWindowProperty(display, window, property, 0, units, False, AnyPropertyType, &type, &format, &count,
                               &remaining, &data) != Success)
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
// for. Bit 0 of data 1 says that the source lists more than the three types
// of the message in its XdndTypeList property.
void hwindowDropEnter(HWindow* hwindow, XClientMessageEvent* event)
{
    Atom uriList = hwindow->atoms[HATOM_URI_LIST];
    Window source = (Window)event->data.l[0];
    int offered = hwindowOffers(&event->data.l[2], 3, uriList);
    if (!offered && (event->data.l[1] & 1)) {
        unsigned long length = 0;
        unsigned char* list = read_property(hwindow->display, source, hwindow->atoms[HATOM_XDND_TYPE_LIST], &length);
        if (list) {
            // Xlib hands a list of 32-bit items back as longs.
            offered = hwindowOffers((const long*)list, length / sizeof(long), uriList);
            x11Api.XFree(list);
        }
    }
    hwindow->dropEnterTarget = event->window;
    hwindow->dropEnterSource = source;
    hwindow->dropEnterType = offered ? uriList : XA_STRING;
}

void hwindowDropPosition(HWindow* hwindow, XClientMessageEvent* event)
{
    unsigned long position = (unsigned long)event->data.l[2];
    hwindow->dropX = (int)((position >> 16) & 0xFFFF);
    hwindow->dropY = (int)(position & 0xFFFF);
    hwindow->dropSource = (Window)event->data.l[0];
    hwindowSendMessage(hwindow, hwindow->dropSource, hwindow->atoms[HATOM_XDND_STATUS], (long)event->window, 1, 0, 1,
                        (long)hwindow->atoms[HATOM_XDND_ACTION_COPY]);
}

void hwindowDropRequest(HWindow* hwindow, XClientMessageEvent* event)
{
    // A source that never entered this window is asked for STRING.
    Atom type = XA_STRING;
    if (event->window == hwindow->dropEnterTarget && (Window)event->data.l[0] == hwindow->dropEnterSource)
        type = hwindow->dropEnterType;
    x11Api.XConvertSelection(hwindow->display, hwindow->atoms[HATOM_XDND_SELECTION], type,
                      hwindow->atoms[HATOM_PRIMARY], event->window, (Time)event->data.l[2]);
}

void hwindowDrop(VmThread* thread, HWindow* hwindow, Value window, YrlWindow* record, const char* data)
{
    Value callback = record->callbacks[WCB_DROP];
    if (callback == NIL) return;
    // Each path: what follows "file://" up to the first control byte.
    std::vector<std::pair<const char*, size_t>> paths;
    for (const char* p = strstr(data, "file://"); p; p = strstr(p, "file://")) {
        p += 7;
        const char* end = p;
        while ((unsigned char)*end > 31) end++;
        paths.push_back({p, (size_t)(end - p)});
        p = end;
    }
    if (paths.empty()) return;
    int wx, wy;
    windowXY(hwindow->display, record->window, RootWindow(hwindow->display, hwindow->screen), &wx, &wy);
    stackPush(thread, window);
    stackPush(thread, valInt(hwindow->dropX - wx));
    stackPush(thread, valInt(hwindow->dropY - wy));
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
    unsigned char* data = nullptr;
    // A conversion the source refused names no property: what lies in
    // PRIMARY is the data of an earlier drop.
    if (event->property != None)
        data = read_property(hwindow->display, event->requestor, hwindow->atoms[HATOM_PRIMARY], nullptr);
    // The program's standard output is its own: the data goes to the log.
    if (data) memoryPrintf(thread->context, LOG_DIAG, "data=%s\n", (const char*)data);
    hwindowSendMessage(hwindow, hwindow->dropSource, hwindow->atoms[HATOM_XDND_FINISHED], (long)event->requestor, 1,
                        (long)hwindow->atoms[HATOM_XDND_ACTION_COPY], 0, 0);
    if (data) {
        hwindowDrop(thread, hwindow, window, record, (const char*)data);
        x11Api.XFree(data);
    }
}
