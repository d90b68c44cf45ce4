// OpenGL natives. Most pass their arguments straight to the function of the
// same name; the others turn language values into GL objects and back.
#include "graphics/host_gl.h"

#include <cstdint>
#include <cstdlib>

#include "graphics/bitmap.h"
#include "graphics/gl_api.h"
#include "graphics/window.h"
#include "host/host.h"

// ---------------------------------------------------------------------------
// Records.

static void yglTextureDelete(GlTexture* texture)
{
    if (texture->name && glApiOpen() == 0) glApi.glDeleteTextures(1, &texture->name);
    free(texture->pixels);
    free(texture);
}

static void yglTextureRelease(VmContext*, void* record) { yglTextureDelete((GlTexture*)record); }

static void yglListRelease(VmContext*, void* record)
{
    GlList* list = (GlList*)record;
    if (list->name && glApiOpen() == 0) glApi.glDeleteLists(list->name, 1);
    free(list);
}

static void yglFeedbackDelete(GlFeedbackBuffer* buffer)
{
    free(buffer->area);
    free(buffer);
}

static void feedbackBufferRelease(VmContext*, void* record)
{
    GlFeedbackBuffer* buffer = (GlFeedbackBuffer*)record;
    // OpenGL writes into the area until feedback mode is left: an area the
    // current context still holds waits for shutdown instead of being freed.
    GLint mode = 0;
    GLvoid* held = nullptr;
    if (glApiOpen() == 0) glApi.glGetIntegerv(GL_RENDER_MODE, &mode);
    if (mode == GL_FEEDBACK) glApi.glGetPointerv(GL_FEEDBACK_BUFFER_POINTER, &held);
    if (held && held == (GLvoid*)buffer->area && buffer->state) {
        buffer->next = buffer->state->orphans;
        buffer->state->orphans = buffer;
        return;
    }
    yglFeedbackDelete(buffer);
}

static const ExternalType glTextureType = {"Texture", yglTextureRelease, nullptr};
static const ExternalType glListType = {"openGL List", yglListRelease, nullptr};
static const ExternalType glFeedbackType = {"feedbackBuffer", feedbackBufferRelease, nullptr};

GlTexture* yglTextureRecord(Value value) { return (GlTexture*)nativeRecord(value, &glTextureType); }
GlList* yglListRecord(Value value) { return (GlList*)nativeRecord(value, &glListType); }
GlFeedbackBuffer* yglFeedbackBufferRecord(Value value) { return (GlFeedbackBuffer*)nativeRecord(value, &glFeedbackType); }

// ---------------------------------------------------------------------------
// Pixels and client arrays.

uint8_t* yglCopyRGBA(const YrlBitmap* bitmap, int32_t x, int32_t y, int32_t w, int32_t h, int upward)
{
    if (w < 0 || h < 0) return nullptr;
    uint64_t bytes = (uint64_t)w * (uint64_t)h * 4u;
    if (bytes > (uint64_t)SIZE_MAX) return nullptr;
    uint8_t* copy = (uint8_t*)malloc(bytes ? (size_t)bytes : 1);
    if (!copy) return nullptr;
    uint8_t* out = copy;
    for (int32_t row = 0; row < h; row++) {
        int32_t sy = upward ? y + h - 1 - row : y + row;
        const uint8_t* in = bitmap->pixels + (size_t)sy * (size_t)bitmap->pitch + (size_t)x * 4u;
        for (int32_t i = 0; i < w; i++, in += 4, out += 4) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = in[3];
        }
    }
    return copy;
}

int yglArrayReserve(GlClientArray* array, int64_t n)
{
    if (n <= array->capacity) return 0;
    int64_t capacity = array->capacity > 0 ? array->capacity : YGL_ARRAY_START;
    while (capacity < n) capacity *= 2;
    uint64_t bytes = (uint64_t)capacity * sizeof(float);
    if (capacity > INT32_MAX || bytes > (uint64_t)SIZE_MAX) return -1;
    float* data = (float*)malloc((size_t)bytes);
    if (!data) return -1;
    free(array->data);
    array->data = data;
    array->capacity = (int32_t)capacity;
    return 0;
}

// ---------------------------------------------------------------------------
// Windows.

// fun[Window]Window
static int yglMakeCurrent(VmThread* thread, void*)
{
    // Arguments are read by depth: stackGet(thread, 0) is the top value, which is the last
    // argument. The native returns without nativeReturn, so the window argument is left in place,
    // matching the Window result of its signature. A window without a GLX context is left
    // untouched.
    YrlWindow* window = _windowGet(stackGet(thread, 0));
    if (window && window->glxContext) glApi.glXMakeCurrent(window->display, window->window, window->glxContext);
    return 0;
}

// fun[Window]Window
static int yglSwapBuffers(VmThread* thread, void*)
{
    // Same shape as yglMakeCurrent: only a window that has a GLX context swaps, and the window
    // stays as the result.
    YrlWindow* window = _windowGet(stackGet(thread, 0));
    if (window && window->glxContext) glApi.glXSwapBuffers(window->display, window->window);
    return 0;
}

// fun[Window fun[I I I]I]Window: runs the callback with the window's size and
// whether this is the window's first frame; the result is nil.
static int yglDrawFrame(VmThread* thread, void* userData)
{
    // The window is one below the top (stackGet 1) because the callback is the last argument. A
    // missing window or context skips the callback and answers nil.
    GlState* state = (GlState*)userData;
    YrlWindow* window = _windowGet(stackGet(thread, 1));
    if (!window || !window->glxContext) return nativeReturn(thread, 2, NIL);
    int width, height;
    _windowGetWH(window, &width, &height);
    Value callback = stackGet(thread, 0);
    stackPush(thread, valInt(width));
    stackPush(thread, valInt(height));
    // The third callback argument is 1 when the window last drew under another generation. For
    // example, with state generation 1 and window generation 0, the callback gets 1, the window is
    // stamped 1, and the next frame gets 0.
    stackPush(thread, valInt(window->glGeneration != state->generation ? 1 : 0));
    // The stamp is written before the callback runs, so a failing callback still leaves the next
    // frame marked as not first.
    window->glGeneration = state->generation;
    // The callback may destroy the window: its record is not read again. Its
    // error becomes this native's.
    int status = hostRunCallback(thread, callback, 3, nullptr);
    // A nonzero status skips nativeReturn and leaves the stack as the callback left it.
    if (status) return status;
    return nativeReturn(thread, 2, NIL);
}

// ---------------------------------------------------------------------------
// Textures.

// fun[]glTexture
static int yglTextureCreate(VmThread* thread, void*)
{
    // calloc leaves the name at zero, so when the API cannot be opened the record holds name 0,
    // and yglTextureDelete skips the GL delete for it. A failed allocation answers nil.
    GlTexture* texture = (GlTexture*)calloc(1, sizeof(GlTexture));
    if (!texture) return nativeReturn(thread, 0, NIL);
    if (glApiOpen() == 0) glApi.glGenTextures(1, &texture->name);
    nativePushRecord(thread, &glTextureType, texture, 0);
    return 0;
}

// fun[I glTexture]I
static int yglBindTexture(VmThread* thread, void*)
{
    // Argument 0 is the target and the texture is on top. A value that is not a live texture
    // answers -1 and binds nothing.
    GlTexture* texture = yglTextureRecord(stackGet(thread, 0));
    if (!texture) return nativeReturn(thread, 2, valInt(-1));
    if (glApiOpen() == 0) glApi.glBindTexture((GLenum)nativeArgInt(thread, 2, 0), texture->name);
    return nativeReturn(thread, 2, valInt(0));
}

// Binds the texture and makes its new RGBA copy of the whole bitmap; 0, or -1
// when the copy cannot be had.
static int yglTextureUpload(GlTexture* texture, GLenum target, const YrlBitmap* bitmap)
{
    // The old pixel copy is freed before the new one is made. If the copy fails, the texture is
    // left with no pixels and the caller answers -1 without calling GL. Rows are copied top row
    // first (upward 0).
    if (glApiOpen() == 0) glApi.glBindTexture(target, texture->name);
    free(texture->pixels);
    texture->pixels = yglCopyRGBA(bitmap, 0, 0, bitmap->width, bitmap->height, 0);
    return texture->pixels ? 0 : -1;
}

// fun[glTexture I I I I Bitmap]I: (texture, target, level, internal format,
// border, bitmap)
static int yglTexImage2D(VmThread* thread, void*)
{
    // With arity 6, nativeArg counts from the first argument: index 0 is the texture and index 5
    // is the bitmap.
    GlTexture* texture = yglTextureRecord(nativeArg(thread, 6, 0));
    YrlBitmap* bitmap = _bitmapGet(nativeArg(thread, 6, 5));
    if (!texture || !bitmap) return nativeReturn(thread, 6, valInt(-1));
    GLenum target = (GLenum)nativeArgInt(thread, 6, 1);
    if (yglTextureUpload(texture, target, bitmap)) return nativeReturn(thread, 6, valInt(-1));
    // The RGBA copy stays owned by the texture after the call. It is freed on the next upload or
    // when the record is released.
    if (glApiOpen() == 0)
        glApi.glTexImage2D(target, nativeArgInt(thread, 6, 2), nativeArgInt(thread, 6, 3), bitmap->width,
                           bitmap->height, nativeArgInt(thread, 6, 4), GL_RGBA, GL_UNSIGNED_BYTE, texture->pixels);
    return nativeReturn(thread, 6, valInt(0));
}

// fun[glTexture I I Bitmap]I: (texture, target, internal format, bitmap)
static int ygluBuild2DMipmaps(VmThread* thread, void*)
{
    // Arguments by index are: 0 texture, 1 target, 2 internal format, 3 bitmap.
    GlTexture* texture = yglTextureRecord(nativeArg(thread, 4, 0));
    YrlBitmap* bitmap = _bitmapGet(nativeArg(thread, 4, 3));
    if (!texture || !bitmap) return nativeReturn(thread, 4, valInt(-1));
    GLenum target = (GLenum)nativeArgInt(thread, 4, 1);
    if (yglTextureUpload(texture, target, bitmap)) return nativeReturn(thread, 4, valInt(-1));
    // GLU sizes its levels from queries that, with no current context,
    // answer nothing: it would read garbage and crash.
    if (gluApiOpen() == 0 && glApi.glXGetCurrentContext())
        gluApi.gluBuild2DMipmaps(target, nativeArgInt(thread, 4, 2), bitmap->width, bitmap->height, GL_RGBA,
                          GL_UNSIGNED_BYTE, texture->pixels);
    return nativeReturn(thread, 4, valInt(0));
}

// ---------------------------------------------------------------------------
// Display lists.

// fun[]glList
static int yglListCreate(VmThread* thread, void*)
{
    GlList* list = (GlList*)calloc(1, sizeof(GlList));
    if (!list) return nativeReturn(thread, 0, NIL);
    // Name 0 stands for "no list", both when the API cannot be opened and when glGenLists fails.
    // yglListRelease skips deleting it.
    list->name = glApiOpen() == 0 ? glApi.glGenLists(1) : 0;
    nativePushRecord(thread, &glListType, list, 0);
    return 0;
}

// fun[glList I]I
static int yglNewList(VmThread* thread, void*)
{
    // The list is argument 0, one below the mode on top. Unlike the texture natives, a bad record
    // answers nil rather than -1.
    GlList* list = yglListRecord(stackGet(thread, 1));
    if (!list) return nativeReturn(thread, 2, NIL);
    if (glApiOpen() == 0) glApi.glNewList(list->name, (GLenum)nativeArgInt(thread, 2, 1));
    return nativeReturn(thread, 2, valInt(0));
}

// fun[glList]I
static int yglCallList(VmThread* thread, void*)
{
    GlList* list = yglListRecord(stackGet(thread, 0));
    if (!list) return nativeReturn(thread, 1, NIL);
    // A list whose name is 0 is still passed to glCallList when the API opens.
    if (glApiOpen() == 0) glApi.glCallList(list->name);
    return nativeReturn(thread, 1, valInt(0));
}

// ---------------------------------------------------------------------------
// Pixels.

// fun[Bitmap I I I I]I: (bitmap, x, y, w, h) at the current raster position
static int yglDrawPixels(VmThread* thread, void*)
{
    // A nil width or height means the bitmap's full size. The rectangle is then clipped to the
    // bitmap before any pixel is read, because yglCopyRGBA checks no bounds.
    YrlBitmap* bitmap = _bitmapGet(nativeArg(thread, 5, 0));
    if (!bitmap) return nativeReturn(thread, 5, NIL);
    int64_t x = nativeArgInt(thread, 5, 1);
    int64_t y = nativeArgInt(thread, 5, 2);
    Value wv = nativeArg(thread, 5, 3), hv = nativeArg(thread, 5, 4);
    int64_t w = wv == NIL ? bitmap->width : valToInt(wv);
    int64_t h = hv == NIL ? bitmap->height : valToInt(hv);
    // Clipping on the left shrinks the width by the overhang. For example, on a 100-wide bitmap,
    // x=-10 and w=100 become x=0 and w=90. On the right, x=80 and w=50 become w=20.
    if (x < 0) {
        w += x;
        x = 0;
    }
    if (x + w > bitmap->width) w = bitmap->width - x;
    if (y < 0) {
        h += y;
        y = 0;
    }
    if (y + h > bitmap->height) h = bitmap->height - y;
    // A rectangle wholly outside the bitmap, or one given a zero or negative size, draws nothing
    // and answers nil.
    if (w <= 0 || h <= 0) return nativeReturn(thread, 5, NIL);
    // Rows are sent last row first (upward 1), because glDrawPixels takes its first row as the
    // bottom of the image.
    uint8_t* rgba = yglCopyRGBA(bitmap, (int32_t)x, (int32_t)y, (int32_t)w, (int32_t)h, 1);
    if (!rgba) return nativeReturn(thread, 5, NIL);
    if (glApiOpen() == 0) glApi.glDrawPixels((GLsizei)w, (GLsizei)h, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    // glDrawPixels has read the client memory by the time it returns, so the copy is freed right
    // away.
    free(rgba);
    return nativeReturn(thread, 5, valInt(0));
}

// fun[I I][I I I I]: the one pixel at (x, y) as [r g b a]
static int yglReadPixels(VmThread* thread, void*)
{
    // The pixel starts at zero, so when the API cannot be opened the answer is [0 0 0 0].
    GLubyte pixel[4] = {0, 0, 0, 0};
    if (glApiOpen() == 0)
        glApi.glReadPixels(nativeArgInt(thread, 2, 0), nativeArgInt(thread, 2, 1), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                           pixel);
    for (int i = 0; i < 4; i++) stackPush(thread, valInt(pixel[i]));
    // The four pushed integers are gathered into one tab. That tab is pulled back off and becomes
    // the result.
    stackDeftab(thread, 4);
    return nativeReturn(thread, 2, stackPull(thread));
}

// fun[F F F][F F F]: (x, y, z, 1) through the modelview then the projection
// matrix, divided by w unless it is zero
static int yglProject3d(VmThread* thread, void*)
{
    // The matrices start zeroed, so without the API p[3] stays 0, no division happens, and the
    // answer is [0 0 0].
    GLfloat modelview[16] = {0}, projection[16] = {0};
    if (glApiOpen() == 0) {
        glApi.glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
        glApi.glGetFloatv(GL_PROJECTION_MATRIX, projection);
    }
    float in[4] = {nativeArgFloat(thread, 3, 0), nativeArgFloat(thread, 3, 1), nativeArgFloat(thread, 3, 2), 1.0f};
    float v[4], p[4];
    for (int r = 0; r < 4; r++) {
        v[r] = 0.0f;
        // OpenGL matrices are column-major: row r, column c sits at index r + 4c. For example, a
        // modelview holding only a translation (5, 0, 0) has 5 at index 12, which gives v[0] = x +
        // 5 because in[3] is 1.
        for (int c = 0; c < 4; c++) v[r] += modelview[r + 4 * c] * in[c];
    }
    for (int r = 0; r < 4; r++) {
        p[r] = 0.0f;
        for (int c = 0; c < 4; c++) p[r] += projection[r + 4 * c] * v[c];
    }
    // A zero w leaves the clip coordinates undivided instead of producing infinities.
    if (p[3] != 0.0f)
        for (int i = 0; i < 3; i++) p[i] /= p[3];
    for (int i = 0; i < 3; i++) stackPush(thread, valFloat(p[i]));
    stackDeftab(thread, 3);
    return nativeReturn(thread, 3, stackPull(thread));
}

// ---------------------------------------------------------------------------
// Feedback buffers.

// fun[I I]glFeedbackBuffer: (type, size)
static int yglFeedbackBuffer(VmThread* thread, void* userData)
{
    // The size is argument 1 and the type is argument 0. A size of zero or less answers nil before
    // anything is allocated.
    int32_t size = nativeArgInt(thread, 2, 1);
    if (size <= 0) return nativeReturn(thread, 2, NIL);
    // The byte count is computed in 64 bits so that the SIZE_MAX check holds on 32-bit builds. It
    // is also the size reported for the record below.
    uint64_t bytes = (uint64_t)(uint32_t)size * sizeof(float);
    if (bytes > (uint64_t)SIZE_MAX) return nativeReturn(thread, 2, NIL);
    GlFeedbackBuffer* buffer = (GlFeedbackBuffer*)calloc(1, sizeof(GlFeedbackBuffer));
    float* area = (float*)calloc((size_t)size, sizeof(float));
    // Either allocation may fail. free accepts null, so both are freed together.
    if (!buffer || !area) {
        free(buffer);
        free(area);
        return nativeReturn(thread, 2, NIL);
    }
    // The state pointer lets feedbackBufferRelease park the buffer on this state's orphans list
    // while OpenGL still holds its area.
    buffer->state = (GlState*)userData;
    buffer->size = size;
    buffer->area = area;
    Value value = nativePushRecord(thread, &glFeedbackType, buffer, sizeof(GlFeedbackBuffer) + (size_t)bytes);
    // A nil value pulls what was pushed and answers nil without handing the area to OpenGL.
    if (value == NIL) {
        stackPull(thread);
        return nativeReturn(thread, 2, NIL);
    }
    // The record value now sits on top, so the arguments are one deeper and are read with arity 3.
    // Index 0 is still the type.
    if (glApiOpen() == 0) glApi.glFeedbackBuffer(size, (GLenum)nativeArgInt(thread, 3, 0), area);
    // The pushed copy comes off before nativeReturn, so the arity of 2 again matches the two
    // arguments.
    stackPull(thread);
    return nativeReturn(thread, 2, value);
}

// fun[glFeedbackBuffer I]F: (buffer, index)
static int yglFeedbackBufferGet(VmThread* thread, void*)
{
    GlFeedbackBuffer* buffer = yglFeedbackBufferRecord(stackGet(thread, 1));
    int32_t index = nativeArgInt(thread, 2, 1);
    // Any index outside 0..size-1 answers nil. Valid reads return whatever OpenGL wrote into the
    // area, or the zeros from calloc.
    if (!buffer || index < 0 || index >= buffer->size) return nativeReturn(thread, 2, NIL);
    return nativeReturn(thread, 2, valFloat(buffer->area[index]));
}

// ---------------------------------------------------------------------------
// Client arrays.

// Copies the tab of floats on top into the array; the float count, or -1 for
// a nil tab (or when the array cannot grow).
static int32_t yglArrayFill(VmThread* thread, GlClientArray* array, int32_t components)
{
    // Only the tab on top is read; the arguments below it are left to the caller. The float count
    // n, not a vertex count, is what yglArraysCover later compares against.
    Value tab = stackGet(thread, 0);
    if (tab == NIL) return -1;
    int32_t n = tabSize(tab);
    // If growth fails, the array keeps its old data, count and components, so what OpenGL was
    // given before stays valid.
    if (yglArrayReserve(array, n)) return -1;
    for (int32_t i = 0; i < n; i++) array->data[i] = valToFloat(tabGet(tab, i));
    // count and components are written only after every float is stored. yglArraysCover relies on
    // this pair.
    array->count = n;
    array->components = components;
    return n;
}

// Answers 1 only when every enabled array the natives feed holds enough floats for the given
// number of vertices. Any failure, including an API that cannot be opened, answers 0.
int yglArraysCover(GlState* state, int64_t vertices)
{
    static const GLenum capabilities[YGL_ARRAY_COUNT] = {GL_VERTEX_ARRAY, GL_COLOR_ARRAY, GL_NORMAL_ARRAY,
                                                         GL_TEXTURE_COORD_ARRAY};
    // Arrays that no native can point anywhere: enabled, OpenGL would read
    // them from address zero.
    static const GLenum unfed[] = {GL_INDEX_ARRAY, GL_EDGE_FLAG_ARRAY, GL_FOG_COORD_ARRAY,
                                   GL_SECONDARY_COLOR_ARRAY};
    if (glApiOpen()) return 0;
    for (GLenum capability : unfed)
        if (glApi.glIsEnabled(capability)) return 0;
    for (int i = 0; i < YGL_ARRAY_COUNT; i++) {
        if (!glApi.glIsEnabled(capabilities[i])) continue;
        const GlClientArray* array = &state->arrays[i];
        // components is 0 for an array never filled (from calloc) and for a vertex array given a
        // bad size. For example, 10 vertices of 3 components need 30 floats, so a count of 24
        // refuses the draw.
        if (array->components <= 0 || vertices * array->components > array->count) return 0;
    }
    return 1;
}

// fun[I tab F]I: (size, floats)
static int yglVertexPointer(VmThread* thread, void* userData)
{
    // The size is argument 0 and the float tab is on top.
    GlClientArray* array = &((GlState*)userData)->arrays[YGL_ARRAY_VERTEX];
    int32_t size = nativeArgInt(thread, 2, 0);
    // OpenGL refuses other sizes and keeps its previous pointer, which the
    // copy may just have freed: no draw then uses the vertex array.
    int32_t n = yglArrayFill(thread, array, size >= 2 && size <= 4 ? size : 0);
    if (n < 0) return nativeReturn(thread, 2, NIL);
    if (glApiOpen() == 0) glApi.glVertexPointer(size, GL_FLOAT, 0, array->data);
    return nativeReturn(thread, 2, valInt(n));
}

// fun[tab F]I
static int yglColorPointer(VmThread* thread, void* userData)
{
    GlClientArray* array = &((GlState*)userData)->arrays[YGL_ARRAY_COLOR];
    // Colors are read as four floats per vertex, matching the size 4 given to glColorPointer.
    int32_t n = yglArrayFill(thread, array, 4);
    if (n < 0) return nativeReturn(thread, 1, NIL);
    if (glApiOpen() == 0) glApi.glColorPointer(4, GL_FLOAT, 0, array->data);
    return nativeReturn(thread, 1, valInt(n));
}

// Takes a tab of floats. Normals always have three components, since glNormalPointer takes no
// size; an answer of -1 from the fill becomes nil.
static int yglNormalPointer(VmThread* thread, void* userData)
{
    GlClientArray* array = &((GlState*)userData)->arrays[YGL_ARRAY_NORMAL];
    int32_t n = yglArrayFill(thread, array, 3);
    if (n < 0) return nativeReturn(thread, 1, NIL);
    if (glApiOpen() == 0) glApi.glNormalPointer(GL_FLOAT, 0, array->data);
    return nativeReturn(thread, 1, valInt(n));
}

// Takes a tab of floats read as two texture coordinates per vertex, the same 2 given to
// glTexCoordPointer.
static int yglTexCoordPointer(VmThread* thread, void* userData)
{
    GlClientArray* array = &((GlState*)userData)->arrays[YGL_ARRAY_TEXCOORD];
    int32_t n = yglArrayFill(thread, array, 2);
    if (n < 0) return nativeReturn(thread, 1, NIL);
    if (glApiOpen() == 0) glApi.glTexCoordPointer(2, GL_FLOAT, 0, array->data);
    return nativeReturn(thread, 1, valInt(n));
}

// ---------------------------------------------------------------------------
// Multitexture.

// fun[I]I
static int yglActiveTextureARB(VmThread* thread, void* userData)
{
    GlState* state = (GlState*)userData;
    // yglBindMultitexture is run on every call. When it leaves the function pointer null, the call
    // is skipped and 0 is still answered.
    yglBindMultitexture(state);
    if (state->activeTexture) state->activeTexture((GLenum)nativeArgInt(thread, 1, 0));
    return nativeReturn(thread, 1, valInt(0));
}

// fun[I F F]I
static int yglMultiTexCoord2fARB(VmThread* thread, void* userData)
{
    GlState* state = (GlState*)userData;
    // Same as yglActiveTextureARB: the pointer is checked after yglBindMultitexture, and an absent
    // entry point is a silent no-op.
    yglBindMultitexture(state);
    if (state->multiTexCoord2f)
        state->multiTexCoord2f((GLenum)nativeArgInt(thread, 3, 0), nativeArgFloat(thread, 3, 1),
                               nativeArgFloat(thread, 3, 2));
    return nativeReturn(thread, 3, valInt(0));
}

// ---------------------------------------------------------------------------
// Plain wrappers: the arguments in the order of the OpenGL function, 0 as the
// result. C++ widens the floats of glDepthRange, glOrtho and glFrustum.

#define YGL_WRAP(N, ARITY, ...)                               \
    static int ygl##N(VmThread* thread, void*)                \
    {                                                         \
        const int arity_ = ARITY;                             \
        (void)arity_;                                         \
        if (glApiOpen() == 0) __VA_ARGS__;                    \
        return nativeReturn(thread, ARITY, valInt(0));        \
    }
// YI and YF read argument i through the wrapper's arity_, so each expansion indexes against its
// own argument count. The (void) cast keeps arity_ from being reported unused in the zero-argument
// wrappers.
#define YI(i) nativeArgInt(thread, arity_, i)
#define YF(i) nativeArgFloat(thread, arity_, i)

#define YGL_0(N) YGL_WRAP(N, 0, glApi.gl##N())
#define YGL_I1(N) YGL_WRAP(N, 1, glApi.gl##N(YI(0)))
#define YGL_I2(N) YGL_WRAP(N, 2, glApi.gl##N(YI(0), YI(1)))
#define YGL_I3(N) YGL_WRAP(N, 3, glApi.gl##N(YI(0), YI(1), YI(2)))
#define YGL_I4(N) YGL_WRAP(N, 4, glApi.gl##N(YI(0), YI(1), YI(2), YI(3)))
#define YGL_I8(N) YGL_WRAP(N, 8, glApi.gl##N(YI(0), YI(1), YI(2), YI(3), YI(4), YI(5), YI(6), YI(7)))
#define YGL_F1(N) YGL_WRAP(N, 1, glApi.gl##N(YF(0)))
#define YGL_F2(N) YGL_WRAP(N, 2, glApi.gl##N(YF(0), YF(1)))
#define YGL_F3(N) YGL_WRAP(N, 3, glApi.gl##N(YF(0), YF(1), YF(2)))
#define YGL_F4(N) YGL_WRAP(N, 4, glApi.gl##N(YF(0), YF(1), YF(2), YF(3)))
#define YGL_F6(N) YGL_WRAP(N, 6, glApi.gl##N(YF(0), YF(1), YF(2), YF(3), YF(4), YF(5)))
#define YGL_IF(N) YGL_WRAP(N, 2, glApi.gl##N(YI(0), YF(1)))
#define YGL_IIF(N) YGL_WRAP(N, 3, glApi.gl##N(YI(0), YI(1), YF(2)))
// The vector forms pack their last four floats into a local array that lives only for the call.
// For example, LightModelfv(pname, r, g, b, a) reads argument 0 as the int and arguments 1 to 4 as
// the vector.
#define YGL_I4FV(N)                                                 \
    YGL_WRAP(N, 5, {                                                \
        GLfloat v[4] = {YF(1), YF(2), YF(3), YF(4)};                \
        glApi.gl##N(YI(0), v);                                            \
    })
#define YGL_II4FV(N)                                                \
    YGL_WRAP(N, 6, {                                                \
        GLfloat v[4] = {YF(2), YF(3), YF(4), YF(5)};                \
        glApi.gl##N(YI(0), YI(1), v);                                     \
    })

// Each line below defines a static native ygl<Name>. The table further down must list it with the
// same argument count the macro used.
YGL_0(End)
YGL_0(PushMatrix)
YGL_0(PopMatrix)
YGL_0(LoadIdentity)
YGL_0(EndList)
YGL_0(Flush)
YGL_0(PopAttrib)
YGL_I1(Clear)
YGL_I1(Begin)
YGL_I1(Enable)
YGL_I1(EnableClientState)
YGL_I1(Disable)
YGL_I1(DisableClientState)
YGL_I1(MatrixMode)
YGL_I1(ShadeModel)
YGL_I1(CullFace)
YGL_I1(DepthFunc)
YGL_I1(DepthMask)
YGL_I1(PushAttrib)
YGL_I2(BlendFunc)
YGL_I2(Hint)
YGL_I2(PolygonMode)
YGL_I2(ColorMaterial)
YGL_I3(TexEnvi)
YGL_I3(TexParameteri)
YGL_I4(Viewport)
YGL_I8(CopyTexImage2D)
YGL_I8(CopyTexSubImage2D)
YGL_F1(LineWidth)
YGL_F1(PointSize)
YGL_F1(PassThrough)
YGL_F2(Vertex2f)
YGL_F2(TexCoord2f)
YGL_F2(DepthRange)
YGL_F2(RasterPos2f)
YGL_F3(Color3f)
YGL_F3(Vertex3f)
YGL_F3(Translatef)
YGL_F3(Scalef)
YGL_F3(Normal3f)
YGL_F4(ClearColor)
YGL_F4(Rotatef)
YGL_F4(Color4f)
YGL_F6(Ortho)
YGL_F6(Frustum)
YGL_IF(AlphaFunc)
YGL_IF(Fogf)
YGL_I4FV(LightModelfv)
YGL_IIF(TexParameterf)
YGL_II4FV(Lightfv)
YGL_II4FV(Materialfv)

// fun[I I I]I: (mode, first, count). OpenGL reads the enabled client arrays
// from the pointers it was given, whatever their length: a draw that would
// read past the floats of one of them (or from an array never given) is
// not made.
static int yglDrawArrays(VmThread* thread, void* userData)
{
    // A first of 0 or more with a positive count needs first + count vertices. For example, first
    // 4 and count 6 need 10, and that sum is taken in 64 bits.
    int32_t first = nativeArgInt(thread, 3, 1), count = nativeArgInt(thread, 3, 2);
    // A refused draw still answers 0, so the caller cannot tell it apart from a draw that was
    // made. Other first or count values are passed on for OpenGL to handle.
    if (first >= 0 && count > 0 && !yglArraysCover((GlState*)userData, (int64_t)first + count))
        return nativeReturn(thread, 3, valInt(0));
    if (glApiOpen() == 0) glApi.glDrawArrays((GLenum)nativeArgInt(thread, 3, 0), first, count);
    return nativeReturn(thread, 3, valInt(0));
}

// fun[I]I: the one wrapper whose result is the function's
static int yglRenderMode(VmThread* thread, void*)
{
    // Leaving feedback mode makes glRenderMode return the number of values written to the feedback
    // buffer. The answer is 0 when the API cannot be opened.
    int result = glApiOpen() == 0 ? glApi.glRenderMode((GLenum)nativeArgInt(thread, 1, 0)) : 0;
    return nativeReturn(thread, 1, valInt(result));
}

#undef YGL_WRAP
#undef YI
#undef YF

// ---------------------------------------------------------------------------
// The table.

static const NativeRow glRows[] = {
    NATIVE_ROW_TYPE("glTexture", 0),
    NATIVE_ROW_TYPE("glList", 0),
    NATIVE_ROW_TYPE("glFeedbackBuffer", 0),
    NATIVE_ROW_FUN("yglMakeCurrent", yglMakeCurrent, 1, "fun[Window]Window"),
    NATIVE_ROW_FUN("yglSwapBuffers", yglSwapBuffers, 1, "fun[Window]Window"),
    NATIVE_ROW_FUN("glGenTextures", yglTextureCreate, 0, "fun[]glTexture"),
    NATIVE_ROW_FUN("glBindTexture", yglBindTexture, 2, "fun[I glTexture]I"),
    NATIVE_ROW_FUN("glTexImage2D", yglTexImage2D, 6, "fun[glTexture I I I I Bitmap]I"),
    NATIVE_ROW_FUN("gluBuild2DMipmaps", ygluBuild2DMipmaps, 4, "fun[glTexture I I Bitmap]I"),
    NATIVE_ROW_FUN("glGenLists", yglListCreate, 0, "fun[]glList"),
    NATIVE_ROW_FUN("glNewList", yglNewList, 2, "fun[glList I]I"),
    NATIVE_ROW_FUN("glCallList", yglCallList, 1, "fun[glList]I"),
    NATIVE_ROW_FUN("glDrawPixels", yglDrawPixels, 5, "fun[Bitmap I I I I]I"),
    NATIVE_ROW_FUN("glFeedbackBuffer", yglFeedbackBuffer, 2, "fun[I I]glFeedbackBuffer"),
    NATIVE_ROW_FUN("glFeedbackBufferGet", yglFeedbackBufferGet, 2, "fun[glFeedbackBuffer I]F"),
    NATIVE_ROW_FUN("glVertexPointer", yglVertexPointer, 2, "fun[I tab F]I"),
    NATIVE_ROW_FUN("glColorPointer", yglColorPointer, 1, "fun[tab F]I"),
    NATIVE_ROW_FUN("glNormalPointer", yglNormalPointer, 1, "fun[tab F]I"),
    NATIVE_ROW_FUN("glTexCoordPointer", yglTexCoordPointer, 1, "fun[tab F]I"),
    NATIVE_ROW_FUN("glProject3d", yglProject3d, 3, "fun[F F F][F F F]"),
    NATIVE_ROW_FUN("glReadPixels", yglReadPixels, 2, "fun[I I][I I I I]"),
    NATIVE_ROW_FUN("yglDrawFrame", yglDrawFrame, 2, "fun[Window fun[I I I]I]Window"),

    NATIVE_ROW_FUN("glEnd", yglEnd, 0, "fun[]I"),
    NATIVE_ROW_FUN("glPushMatrix", yglPushMatrix, 0, "fun[]I"),
    NATIVE_ROW_FUN("glPopMatrix", yglPopMatrix, 0, "fun[]I"),
    NATIVE_ROW_FUN("glLoadIdentity", yglLoadIdentity, 0, "fun[]I"),
    NATIVE_ROW_FUN("glEndList", yglEndList, 0, "fun[]I"),
    NATIVE_ROW_FUN("glFlush", yglFlush, 0, "fun[]I"),
    NATIVE_ROW_FUN("glPopAttrib", yglPopAttrib, 0, "fun[]I"),
    NATIVE_ROW_FUN("glClear", yglClear, 1, "fun[I]I"),
    NATIVE_ROW_FUN("glBegin", yglBegin, 1, "fun[I]I"),
    NATIVE_ROW_FUN("glEnable", yglEnable, 1, "fun[I]I"),
    NATIVE_ROW_FUN("glEnableClientState", yglEnableClientState, 1, "fun[I]I"),
    NATIVE_ROW_FUN("glDisable", yglDisable, 1, "fun[I]I"),
    NATIVE_ROW_FUN("glDisableClientState", yglDisableClientState, 1, "fun[I]I"),
    NATIVE_ROW_FUN("glMatrixMode", yglMatrixMode, 1, "fun[I]I"),
    NATIVE_ROW_FUN("glShadeModel", yglShadeModel, 1, "fun[I]I"),
    NATIVE_ROW_FUN("glCullFace", yglCullFace, 1, "fun[I]I"),
    NATIVE_ROW_FUN("glDepthFunc", yglDepthFunc, 1, "fun[I]I"),
    NATIVE_ROW_FUN("glDepthMask", yglDepthMask, 1, "fun[I]I"),
    NATIVE_ROW_FUN("glPushAttrib", yglPushAttrib, 1, "fun[I]I"),
    NATIVE_ROW_FUN("glActiveTextureARB", yglActiveTextureARB, 1, "fun[I]I"),
    NATIVE_ROW_FUN("glRenderMode", yglRenderMode, 1, "fun[I]I"),
    NATIVE_ROW_FUN("glBlendFunc", yglBlendFunc, 2, "fun[I I]I"),
    NATIVE_ROW_FUN("glHint", yglHint, 2, "fun[I I]I"),
    NATIVE_ROW_FUN("glPolygonMode", yglPolygonMode, 2, "fun[I I]I"),
    NATIVE_ROW_FUN("glColorMaterial", yglColorMaterial, 2, "fun[I I]I"),
    NATIVE_ROW_FUN("glTexEnvi", yglTexEnvi, 3, "fun[I I I]I"),
    NATIVE_ROW_FUN("glTexParameteri", yglTexParameteri, 3, "fun[I I I]I"),
    NATIVE_ROW_FUN("glDrawArrays", yglDrawArrays, 3, "fun[I I I]I"),
    NATIVE_ROW_FUN("glViewport", yglViewport, 4, "fun[I I I I]I"),
    NATIVE_ROW_FUN("glCopyTexImage2D", yglCopyTexImage2D, 8, "fun[I I I I I I I I]I"),
    NATIVE_ROW_FUN("glCopyTexSubImage2D", yglCopyTexSubImage2D, 8, "fun[I I I I I I I I]I"),
    NATIVE_ROW_FUN("glLineWidth", yglLineWidth, 1, "fun[F]I"),
    NATIVE_ROW_FUN("glPointSize", yglPointSize, 1, "fun[F]I"),
    NATIVE_ROW_FUN("glPassThrough", yglPassThrough, 1, "fun[F]I"),
    NATIVE_ROW_FUN("glVertex2f", yglVertex2f, 2, "fun[F F]I"),
    NATIVE_ROW_FUN("glTexCoord2f", yglTexCoord2f, 2, "fun[F F]I"),
    NATIVE_ROW_FUN("glDepthRange", yglDepthRange, 2, "fun[F F]I"),
    NATIVE_ROW_FUN("glRasterPos2f", yglRasterPos2f, 2, "fun[F F]I"),
    NATIVE_ROW_FUN("glColor3f", yglColor3f, 3, "fun[F F F]I"),
    NATIVE_ROW_FUN("glVertex3f", yglVertex3f, 3, "fun[F F F]I"),
    NATIVE_ROW_FUN("glTranslatef", yglTranslatef, 3, "fun[F F F]I"),
    NATIVE_ROW_FUN("glScalef", yglScalef, 3, "fun[F F F]I"),
    NATIVE_ROW_FUN("glNormal3f", yglNormal3f, 3, "fun[F F F]I"),
    NATIVE_ROW_FUN("glClearColor", yglClearColor, 4, "fun[F F F F]I"),
    NATIVE_ROW_FUN("glRotatef", yglRotatef, 4, "fun[F F F F]I"),
    NATIVE_ROW_FUN("glColor4f", yglColor4f, 4, "fun[F F F F]I"),
    NATIVE_ROW_FUN("glOrtho", yglOrtho, 6, "fun[F F F F F F]I"),
    NATIVE_ROW_FUN("glFrustum", yglFrustum, 6, "fun[F F F F F F]I"),
    NATIVE_ROW_FUN("glAlphaFunc", yglAlphaFunc, 2, "fun[I F]I"),
    NATIVE_ROW_FUN("glFogf", yglFogf, 2, "fun[I F]I"),
    NATIVE_ROW_FUN("glMultiTexCoord2fARB", yglMultiTexCoord2fARB, 3, "fun[I F F]I"),
    NATIVE_ROW_FUN("glLightModelfv", yglLightModelfv, 5, "fun[I F F F F]I"),
    NATIVE_ROW_FUN("glTexParameterf", yglTexParameterf, 3, "fun[I I F]I"),
    NATIVE_ROW_FUN("glLightfv", yglLightfv, 6, "fun[I I F F F F]I"),
    NATIVE_ROW_FUN("glMaterialfv", yglMaterialfv, 6, "fun[I I F F F F]I"),

    NATIVE_ROW_CONST("GL_COLOR_BUFFER_BIT", GL_COLOR_BUFFER_BIT, "I"),
    NATIVE_ROW_CONST("GL_TRIANGLES", GL_TRIANGLES, "I"),
    NATIVE_ROW_CONST("GL_LINE_LOOP", GL_LINE_LOOP, "I"),
    NATIVE_ROW_CONST("GL_SRC_ALPHA", GL_SRC_ALPHA, "I"),
    NATIVE_ROW_CONST("GL_ONE_MINUS_SRC_ALPHA", GL_ONE_MINUS_SRC_ALPHA, "I"),
    NATIVE_ROW_CONST("GL_LINE_SMOOTH_HINT", GL_LINE_SMOOTH_HINT, "I"),
    NATIVE_ROW_CONST("GL_DONT_CARE", GL_DONT_CARE, "I"),
    NATIVE_ROW_CONST("GL_LINE_SMOOTH", GL_LINE_SMOOTH, "I"),
    NATIVE_ROW_CONST("GL_BLEND", GL_BLEND, "I"),
    NATIVE_ROW_CONST("GL_TEXTURE_2D", GL_TEXTURE_2D, "I"),
    NATIVE_ROW_CONST("GL_TEXTURE_MAG_FILTER", GL_TEXTURE_MAG_FILTER, "I"),
    NATIVE_ROW_CONST("GL_LINEAR", GL_LINEAR, "I"),
    NATIVE_ROW_CONST("GL_TEXTURE_MIN_FILTER", GL_TEXTURE_MIN_FILTER, "I"),
    NATIVE_ROW_CONST("GL_NEAREST", GL_NEAREST, "I"),
    NATIVE_ROW_CONST("GL_POLYGON", GL_POLYGON, "I"),
    NATIVE_ROW_CONST("GL_FRONT_AND_BACK", GL_FRONT_AND_BACK, "I"),
    NATIVE_ROW_CONST("GL_FILL", GL_FILL, "I"),
    NATIVE_ROW_CONST("GL_LINE", GL_LINE, "I"),
    NATIVE_ROW_CONST("GL_POINT", GL_POINT, "I"),
    NATIVE_ROW_CONST("GL_QUADS", GL_QUADS, "I"),
    NATIVE_ROW_CONST("GL_COMPILE", GL_COMPILE, "I"),
    NATIVE_ROW_CONST("GL_PROJECTION", GL_PROJECTION, "I"),
    NATIVE_ROW_CONST("GL_MODELVIEW", GL_MODELVIEW, "I"),
    NATIVE_ROW_CONST("GL_POINTS", GL_POINTS, "I"),
    NATIVE_ROW_CONST("GL_LINES", GL_LINES, "I"),
    NATIVE_ROW_CONST("GL_LINE_STRIP", GL_LINE_STRIP, "I"),
    NATIVE_ROW_CONST("GL_TRIANGLE_STRIP", GL_TRIANGLE_STRIP, "I"),
    NATIVE_ROW_CONST("GL_QUAD_STRIP", GL_QUAD_STRIP, "I"),
    NATIVE_ROW_CONST("GL_TRIANGLE_FAN", GL_TRIANGLE_FAN, "I"),
    NATIVE_ROW_CONST("GL_FRONT", GL_FRONT, "I"),
    NATIVE_ROW_CONST("GL_BACK", GL_BACK, "I"),
    NATIVE_ROW_CONST("GL_FLAT", GL_FLAT, "I"),
    NATIVE_ROW_CONST("GL_SMOOTH", GL_SMOOTH, "I"),
    NATIVE_ROW_CONST("GL_RGB", GL_RGB, "I"),
    NATIVE_ROW_CONST("GL_RGBA", GL_RGBA, "I"),
    NATIVE_ROW_CONST("GL_LUMINANCE", GL_LUMINANCE, "I"),
    NATIVE_ROW_CONST("GL_CULL_FACE", GL_CULL_FACE, "I"),
    NATIVE_ROW_CONST("GL_DEPTH_TEST", GL_DEPTH_TEST, "I"),
    NATIVE_ROW_CONST("GL_LESS", GL_LESS, "I"),
    NATIVE_ROW_CONST("GL_GREATER", GL_GREATER, "I"),
    NATIVE_ROW_CONST("GL_LEQUAL", GL_LEQUAL, "I"),
    NATIVE_ROW_CONST("GL_GEQUAL", GL_GEQUAL, "I"),
    NATIVE_ROW_CONST("GL_NOTEQUAL", GL_NOTEQUAL, "I"),
    NATIVE_ROW_CONST("GL_EQUAL", GL_EQUAL, "I"),
    NATIVE_ROW_CONST("GL_LIGHTING", GL_LIGHTING, "I"),
    NATIVE_ROW_CONST("GL_LIGHT0", GL_LIGHT0, "I"),
    NATIVE_ROW_CONST("GL_LIGHT1", GL_LIGHT1, "I"),
    NATIVE_ROW_CONST("GL_LIGHT2", GL_LIGHT2, "I"),
    NATIVE_ROW_CONST("GL_LIGHT3", GL_LIGHT3, "I"),
    NATIVE_ROW_CONST("GL_LIGHT4", GL_LIGHT4, "I"),
    NATIVE_ROW_CONST("GL_LIGHT5", GL_LIGHT5, "I"),
    NATIVE_ROW_CONST("GL_LIGHT6", GL_LIGHT6, "I"),
    NATIVE_ROW_CONST("GL_LIGHT7", GL_LIGHT7, "I"),
    NATIVE_ROW_CONST("GL_LIGHT_MODEL_AMBIENT", GL_LIGHT_MODEL_AMBIENT, "I"),
    NATIVE_ROW_CONST("GL_DIFFUSE", GL_DIFFUSE, "I"),
    NATIVE_ROW_CONST("GL_SPECULAR", GL_SPECULAR, "I"),
    NATIVE_ROW_CONST("GL_POSITION", GL_POSITION, "I"),
    NATIVE_ROW_CONST("GL_SHININESS", GL_SHININESS, "I"),
    NATIVE_ROW_CONST("GL_TEXTURE_WRAP_S", GL_TEXTURE_WRAP_S, "I"),
    NATIVE_ROW_CONST("GL_TEXTURE_WRAP_T", GL_TEXTURE_WRAP_T, "I"),
    NATIVE_ROW_CONST("GL_REPEAT", GL_REPEAT, "I"),
    NATIVE_ROW_CONST("GL_CLAMP", GL_CLAMP, "I"),
    NATIVE_ROW_CONST("GL_NEAREST_MIPMAP_NEAREST", GL_NEAREST_MIPMAP_NEAREST, "I"),
    NATIVE_ROW_CONST("GL_NEAREST_MIPMAP_LINEAR", GL_NEAREST_MIPMAP_LINEAR, "I"),
    NATIVE_ROW_CONST("GL_LINEAR_MIPMAP_NEAREST", GL_LINEAR_MIPMAP_NEAREST, "I"),
    NATIVE_ROW_CONST("GL_LINEAR_MIPMAP_LINEAR", GL_LINEAR_MIPMAP_LINEAR, "I"),
    NATIVE_ROW_CONST("GL_TEXTURE_ENV", GL_TEXTURE_ENV, "I"),
    NATIVE_ROW_CONST("GL_TEXTURE_ENV_MODE", GL_TEXTURE_ENV_MODE, "I"),
    NATIVE_ROW_CONST("GL_DECAL", GL_DECAL, "I"),
    NATIVE_ROW_CONST("GL_REPLACE", GL_REPLACE, "I"),
    NATIVE_ROW_CONST("GL_MODULATE", GL_MODULATE, "I"),
    NATIVE_ROW_CONST("GL_ALPHA_TEST", GL_ALPHA_TEST, "I"),
    NATIVE_ROW_CONST("GL_ALWAYS", GL_ALWAYS, "I"),
    NATIVE_ROW_CONST("GL_DEPTH_BUFFER_BIT", GL_DEPTH_BUFFER_BIT, "I"),
    NATIVE_ROW_CONST("GL_ENABLE_BIT", GL_ENABLE_BIT, "I"),
    NATIVE_ROW_CONST("GL_PERSPECTIVE_CORRECTION_HINT", GL_PERSPECTIVE_CORRECTION_HINT, "I"),
    NATIVE_ROW_CONST("GL_NICEST", GL_NICEST, "I"),
    NATIVE_ROW_CONST("GL_DITHER", GL_DITHER, "I"),
    NATIVE_ROW_CONST("GL_FOG", GL_FOG, "I"),
    NATIVE_ROW_CONST("GL_FOG_HINT", GL_FOG_HINT, "I"),
    NATIVE_ROW_CONST("GL_FOG_MODE", GL_FOG_MODE, "I"),
    NATIVE_ROW_CONST("GL_FOG_START", GL_FOG_START, "I"),
    NATIVE_ROW_CONST("GL_FOG_END", GL_FOG_END, "I"),
    NATIVE_ROW_CONST("GL_FOG_COLOR", GL_FOG_COLOR, "I"),
    NATIVE_ROW_CONST("GL_FASTEST", GL_FASTEST, "I"),
    NATIVE_ROW_CONST("GL_ONE", GL_ONE, "I"),
    NATIVE_ROW_CONST("GL_ZERO", GL_ZERO, "I"),
    NATIVE_ROW_CONST("GL_AMBIENT", GL_AMBIENT, "I"),
    NATIVE_ROW_CONST("GL_NORMALIZE", GL_NORMALIZE, "I"),
    NATIVE_ROW_CONST("GL_DST_COLOR", GL_DST_COLOR, "I"),
    NATIVE_ROW_CONST("GL_ONE_MINUS_DST_COLOR", GL_ONE_MINUS_DST_COLOR, "I"),
    NATIVE_ROW_CONST("GL_DST_ALPHA", GL_DST_ALPHA, "I"),
    NATIVE_ROW_CONST("GL_ONE_MINUS_DST_ALPHA", GL_ONE_MINUS_DST_ALPHA, "I"),
    NATIVE_ROW_CONST("GL_SRC_ALPHA_SATURATE", GL_SRC_ALPHA_SATURATE, "I"),
    NATIVE_ROW_CONST("GL_SRC_COLOR", GL_SRC_COLOR, "I"),
    NATIVE_ROW_CONST("GL_ONE_MINUS_SRC_COLOR", GL_ONE_MINUS_SRC_COLOR, "I"),
    NATIVE_ROW_CONST("GL_TEXTURE0_ARB", GL_TEXTURE0_ARB, "I"),
    NATIVE_ROW_CONST("GL_TEXTURE1_ARB", GL_TEXTURE1_ARB, "I"),
    NATIVE_ROW_CONST("GL_COLOR_MATERIAL", GL_COLOR_MATERIAL, "I"),
    NATIVE_ROW_CONST("GL_AMBIENT_AND_DIFFUSE", GL_AMBIENT_AND_DIFFUSE, "I"),
    NATIVE_ROW_CONST("GL_FEEDBACK", GL_FEEDBACK, "I"),
    NATIVE_ROW_CONST("GL_RENDER", GL_RENDER, "I"),
    NATIVE_ROW_CONST("GL_POLYGON_TOKEN", GL_POLYGON_TOKEN, "I"),
    NATIVE_ROW_CONST("GL_POINT_TOKEN", GL_POINT_TOKEN, "I"),
    NATIVE_ROW_CONST("GL_LINE_TOKEN", GL_LINE_TOKEN, "I"),
    NATIVE_ROW_CONST("GL_LINE_RESET_TOKEN", GL_LINE_RESET_TOKEN, "I"),
    NATIVE_ROW_CONST("GL_PASS_THROUGH_TOKEN", GL_PASS_THROUGH_TOKEN, "I"),
    NATIVE_ROW_CONST("GL_2D", GL_2D, "I"),
    NATIVE_ROW_CONST("GL_3D", GL_3D, "I"),
    NATIVE_ROW_CONST("GL_3D_COLOR", GL_3D_COLOR, "I"),
    NATIVE_ROW_CONST("GL_3D_COLOR_TEXTURE", GL_3D_COLOR_TEXTURE, "I"),
    NATIVE_ROW_CONST("GL_4D_COLOR_TEXTURE", GL_4D_COLOR_TEXTURE, "I"),
    NATIVE_ROW_CONST("GL_VERTEX_ARRAY", GL_VERTEX_ARRAY, "I"),
    NATIVE_ROW_CONST("GL_COLOR_ARRAY", GL_COLOR_ARRAY, "I"),
    NATIVE_ROW_CONST("GL_TEXTURE_COORD_ARRAY", GL_TEXTURE_COORD_ARRAY, "I"),
    NATIVE_ROW_CONST("GL_NORMAL_ARRAY", GL_NORMAL_ARRAY, "I"),
};


// Gathers every row above under the name "gl". glInit registers this table.
const NativeTable glTable = NATIVE_TABLE("gl", glRows);

// Runs at shutdown. It frees the four client arrays, then the feedback buffers that were parked
// because OpenGL still held their area. A null state is ignored.
void glRelease(void* record)
{
    GlState* state = (GlState*)record;
    if (!state) return;
    for (int i = 0; i < YGL_ARRAY_COUNT; i++) free(state->arrays[i].data);
    while (state->orphans) {
        GlFeedbackBuffer* next = state->orphans->next;
        // Orphans are freed with yglFeedbackDelete, which makes no GL query, unlike
        // feedbackBufferRelease.
        yglFeedbackDelete(state->orphans);
        state->orphans = next;
    }
    free(state);
}

int glInit(VmContext* context)
{
    // calloc leaves every array's count and components at 0 and the orphans list empty.
    // yglArraysCover therefore refuses draws until arrays are filled.
    GlState* state = (GlState*)calloc(1, sizeof(GlState));
    if (!state) return YRL_ERR_MEMORY;
    state->context = context;
    // The generation starts at 1, so a window stamped 0 receives 1 as its first-frame flag in
    // yglDrawFrame.
    state->generation = 1;
    for (int i = 0; i < YGL_ARRAY_COUNT; i++) {
        state->arrays[i].data = (float*)malloc(YGL_ARRAY_START * sizeof(float));
        if (!state->arrays[i].data) {
            // glRelease can take a half-built state, because arrays not yet allocated still hold
            // null from calloc.
            glRelease(state);
            return YRL_ERR_MEMORY;
        }
        state->arrays[i].capacity = YGL_ARRAY_START;
    }
    // The state is registered with glRelease as its release. The natives above cast their userData
    // back to GlState.
    return memoryAddNative(context, &glTable, state, glRelease);
}
