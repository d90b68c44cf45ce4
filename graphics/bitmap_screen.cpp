// Bitmaps on the screen, and the clipboard over cut buffer 0.
#include <cstdlib>
#include <cstring>
#include <X11/Xatom.h>

#include "graphics/x11_api.h"
#include "graphics/bitmap.h"
#include "graphics/window.h"
#include "host/host.h"
#include "util/util.h"

int yrlbitmapRequireDib(YrlBitmap* bitmap)
{
    if (!bitmap) return -1;
    if (bitmap->image) return 0;
    HWindow* hwindow = (HWindow*)hostGetHWindow(bitmap->context);
    if (hwindowStartX(hwindow, nullptr)) return -1;
    if (bitmap->width <= 0 || bitmap->height <= 0 || !bitmap->pixels) return -1;
    // The image shares the pixels: what is drawn shows at the next copy.
    XImage* image = x11Api.XCreateImage(hwindow->display, hwindow->visual, (unsigned)hwindow->depth, ZPixmap, 0,
                                 (char*)bitmap->pixels, (unsigned)bitmap->width, (unsigned)bitmap->height, 8, 0);
    if (!image) return -1;
    bitmap->image = image;
    return 0;
}

void yrlbitmapBlitScreen(YrlBitmap* bitmap, YrlWindow* window, int32_t x, int32_t y, int32_t sx, int32_t sy,
                         int32_t w, int32_t h)
{
    if (!bitmap || !window) return;
    if (yrlbitmapRequireDib(bitmap)) return;
    // 64-bit sums: no argument can make them wrap.
    int64_t X = x, Y = y, SX = sx, SY = sy, W = w, H = h;
    if (SX < 0) {
        X -= SX;
        W += SX;
        SX = 0;
    }
    if (SX + W > bitmap->width) W = bitmap->width - SX;
    if (SY < 0) {
        Y -= SY;
        H += SY;
        SY = 0;
    }
    if (SY + H > bitmap->height) H = bitmap->height - SY;
    if (W <= 0 || H <= 0) return;
    // X coordinates are 16-bit: a copy that far off the window shows nothing.
    if (X < -32768 || X > 32767 || Y < -32768 || Y > 32767) return;
    x11Api.XPutImage(window->display, window->window, window->gc, bitmap->image, (int)SX, (int)SY, (int)X, (int)Y,
              (unsigned)W, (unsigned)H);
    x11Api.XFlush(window->display);
}

// fun[Window I I Bitmap I I I I]Window
int bitmapToWindow(VmThread* thread, void*)
{
    YrlWindow* window = _windowGet(stackGet(thread, 7));
    YrlBitmap* bitmap = _bitmapGet(stackGet(thread, 4));
    if (window && bitmap) {
        int32_t x = valToInt(stackGet(thread, 6));
        int32_t y = valToInt(stackGet(thread, 5));
        int32_t sx = valToInt(stackGet(thread, 3));
        int32_t sy = valToInt(stackGet(thread, 2));
        Value wv = stackGet(thread, 1), hv = stackGet(thread, 0);
        int32_t w = wv == NIL ? bitmap->width : valToInt(wv);
        int32_t h = hv == NIL ? bitmap->height : valToInt(hv);
        if (w >= 0 && h >= 0 && window->window) yrlbitmapBlitScreen(bitmap, window, x, y, sx, sy, w, h);
    }
    return nativeReturnFirst(thread, 8);
}

// Cut buffer 0 is a property of the first screen's root window, as Xlib's
// XStoreBytes and XFetchBytes keep it.

// The most text one request carries: the server refuses a longer one, so a
// text is stored in pieces of this size.
static int32_t clipboardPiece(Display* display)
{
    long units = x11Api.XExtendedMaxRequestSize(display);
    if (units <= 0) units = x11Api.XMaxRequestSize(display);
    if (units > (1L << 22)) units = 1L << 22;
    // Less the head of a ChangeProperty request, a big one's included.
    long bytes = units * 4 - 32;
    return bytes < 4 ? 4 : (int32_t)bytes;
}

// fun[S]S
int clipboardCopyS(VmThread* thread, void*)
{
    Value text = stackGet(thread, 0);
    if (text == NIL) return 0;
    HWindow* hwindow = (HWindow*)hostGetHWindow(thread->context);
    if (hwindowStartX(hwindow, nullptr)) return 0;
    Display* display = hwindow->display;
    Window root = RootWindow(display, 0);
    // Nothing here allocates on the heap: the bytes stay where they are.
    const unsigned char* bytes = (const unsigned char*)valStrStart(text);
    int32_t length = valStrLength(text);
    int32_t piece = clipboardPiece(display);
    // The first piece replaces what the buffer held, the others follow it.
    int mode = PropModeReplace;
    int32_t at = 0;
    do {
        int32_t n = length - at < piece ? length - at : piece;
        x11Api.XChangeProperty(display, root, XA_CUT_BUFFER0, XA_STRING, 8, mode, bytes + at, n);
        at += n;
        mode = PropModeAppend;
    } while (at < length);
    x11Api.XFlush(display);
    return 0;
}

// Units of 4 bytes asked for at a time: a long text comes in several replies.
enum { CLIPBOARD_READ_UNITS = 1 << 20 };

// fun[]S
int clipboardPasteS(VmThread* thread, void*)
{
    HWindow* hwindow = (HWindow*)hostGetHWindow(thread->context);
    if (hwindowStartX(hwindow, nullptr)) return nativeReturn(thread, 0, NIL);
    Display* display = hwindow->display;
    Window root = RootWindow(display, 0);
    char* text = nullptr;
    size_t received = 0, used = 0, room = 0;
    bool whole = false;
    // Only the bytes before the first NUL make the string: the reading ends there.
    for (;;) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (x11Api.XGetWindowProperty(display, root, XA_CUT_BUFFER0, (long)(received / 4), CLIPBOARD_READ_UNITS, False,
                                      XA_STRING, &type, &format, &items, &after, &data) != Success)
            break;
        // Text is 8 or 16 bits a unit; 32-bit data comes as longs, no text.
        if (type != XA_STRING || (format != 8 && format != 16) || !data) {
            if (data) x11Api.XFree(data);
            break;
        }
        size_t n = items * (size_t)(format / 8);
        size_t kept = strnlen((const char*)data, n);
        if (used + kept > (size_t)STR_MAX || (n == 0 && after != 0)) {
            x11Api.XFree(data);
            break;
        }
        if (used + kept > room) {
            size_t want = room ? room : 4096;
            while (want < used + kept) want *= 2;
            char* bigger = (char*)realloc(text, want);
            if (!bigger) {
                x11Api.XFree(data);
                break;
            }
            text = bigger;
            room = want;
        }
        if (kept) memcpy(text + used, data, kept);
        used += kept;
        received += n;
        x11Api.XFree(data);
        if (after == 0 || kept < n) {
            whole = true;
            break;
        }
    }
    // An empty buffer holds nothing: nil, as for no buffer at all.
    if (!whole || received == 0) {
        free(text);
        return nativeReturn(thread, 0, NIL);
    }
    stackPushbinary(thread, used ? text : "", (int32_t)used);
    free(text);
    return 0;
}
