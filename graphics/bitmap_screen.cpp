// Bitmaps on the screen, and the clipboard over cut buffer 0.
#include <cstdlib>
#include <cstring>

#include "graphics/x11_api.h"
#include "graphics/bitmap.h"
#include "graphics/window.h"
#include "host/host.h"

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

// fun[S]S
int clipboardCopyS(VmThread* thread, void*)
{
    Value text = stackGet(thread, 0);
    if (text == NIL) return 0;
    HWindow* hwindow = (HWindow*)hostGetHWindow(thread->context);
    if (hwindowStartX(hwindow, nullptr)) return 0;
    x11Api.XStoreBytes(hwindow->display, valStrStart(text), valStrLength(text));
    x11Api.XFlush(hwindow->display);
    return 0;
}

// fun[]S
int clipboardPasteS(VmThread* thread, void*)
{
    HWindow* hwindow = (HWindow*)hostGetHWindow(thread->context);
    if (hwindowStartX(hwindow, nullptr)) return nativeReturn(thread, 0, NIL);
    int length = 0;
    char* bytes = x11Api.XFetchBytes(hwindow->display, &length);
    if (!bytes) return nativeReturn(thread, 0, NIL);
    size_t n = strnlen(bytes, length > 0 ? (size_t)length : 0);
    stackPushbinary(thread, bytes, (int32_t)n);
    x11Api.XFree(bytes);
    return 0;
}
