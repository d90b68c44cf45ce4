// OpenGL natives. Most pass their arguments straight to the function of the
// same name; the others turn language values into GL objects and back.
#include "graphics/host_gl.h"

#include <cstdint>
#include <cstdlib>

#include "core/interpreter.h"
#include "graphics/bitmap.h"
#include "graphics/gl_api.h"
#include "graphics/window.h"
#include "host/host.h"

// Argument i (from the first) of a native of `arity` arguments.
static inline Value _yglArg(VmThread* thread, int arity, int i)
{
    return stackGet(thread, arity - 1 - i);
}
static inline int _yglInt(VmThread* thread, int arity, int i)
{
    return valToInt(_yglArg(thread, arity, i));
}
static inline float _yglFloat(VmThread* thread, int arity, int i)
{
    return valToFloat(_yglArg(thread, arity, i));
}

// ---------------------------------------------------------------------------
// Records.

GlTexture* _yglTextureGet(Value value)
{
    if (value == NIL) return nullptr;
    return (GlTexture*)externalRecord(value);
}

GlList* _yglListGet(Value value)
{
    if (value == NIL) return nullptr;
    return (GlList*)externalRecord(value);
}

GlFeedbackBuffer* _yglFeedbackBufferGet(Value value)
{
    if (value == NIL) return nullptr;
    return (GlFeedbackBuffer*)externalRecord(value);
}

static void _yglTextureDelete(GlTexture* texture)
{
    if (texture->name && glApiOpen() == 0) glApi.glDeleteTextures(1, &texture->name);
    free(texture->pixels);
    free(texture);
}

void yglTextureForget(VmContext* context, void* record)
{
    memoryPrintf(context, LOG_DIAG, "Forget Texture %d\n", (int)(intptr_t)record);
    _yglTextureDelete((GlTexture*)record);
}

void yglListForget(VmContext* context, void* record)
{
    GlList* list = (GlList*)record;
    memoryPrintf(context, LOG_DIAG, "Forget openGL List %d\n", (int)(intptr_t)record);
    if (list->name && glApiOpen() == 0) glApi.glDeleteLists(list->name, 1);
    free(list);
}

static void _yglFeedbackDelete(GlFeedbackBuffer* buffer)
{
    free(buffer->area);
    free(buffer);
}

void feedbackBufferForget(VmContext* context, void* record)
{
    GlFeedbackBuffer* buffer = (GlFeedbackBuffer*)record;
    memoryPrintf(context, LOG_DIAG, "Forget feedbackBuffer %d\n", (int)(intptr_t)record);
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
    _yglFeedbackDelete(buffer);
}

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
    YrlWindow* window = _windowGet(stackGet(thread, 0));
    if (window && window->glxContext) glApi.glXMakeCurrent(window->display, window->window, window->glxContext);
    return 0;
}

// fun[Window]Window
static int yglSwapBuffers(VmThread* thread, void*)
{
    YrlWindow* window = _windowGet(stackGet(thread, 0));
    if (window && window->glxContext) glApi.glXSwapBuffers(window->display, window->window);
    return 0;
}

// fun[Window fun[I I I]I]Window: runs the callback with the window's size and
// whether this is the window's first frame; the result is nil.
static int yglDrawFrame(VmThread* thread, void* userData)
{
    GlState* state = (GlState*)userData;
    YrlWindow* window = _windowGet(stackGet(thread, 1));
    if (!window || !window->glxContext) return bitmapReturn(thread, 2, NIL);
    int width, height;
    _windowGetWH(window, &width, &height);
    Value callback = stackGet(thread, 0);
    int32_t base = thread->top;
    stackPush(thread, valInt(width));
    stackPush(thread, valInt(height));
    stackPush(thread, valInt(window->glGeneration != state->generation ? 1 : 0));
    stackPush(thread, callback);
    window->glGeneration = state->generation;
    // The callback may destroy the window: its record is not read again.
    int status = interpreterRun(thread);
    if (status) return status;
    if (thread->top > base) stackDrop(thread, thread->top - base);
    return bitmapReturn(thread, 2, NIL);
}

// ---------------------------------------------------------------------------
// Textures.

// fun[]glTexture
static int yglTextureCreate(VmThread* thread, void*)
{
    GlTexture* texture = (GlTexture*)calloc(1, sizeof(GlTexture));
    if (!texture) return bitmapReturn(thread, 0, NIL);
    if (glApiOpen() == 0) glApi.glGenTextures(1, &texture->name);
    if (stackPushExternal(thread, texture, yglTextureForget, nullptr) == NIL) _yglTextureDelete(texture);
    return 0;
}

// fun[I glTexture]I
static int yglBindTexture(VmThread* thread, void*)
{
    GlTexture* texture = _yglTextureGet(stackGet(thread, 0));
    if (!texture) return bitmapReturn(thread, 2, valInt(-1));
    if (glApiOpen() == 0) glApi.glBindTexture((GLenum)_yglInt(thread, 2, 0), texture->name);
    return bitmapReturn(thread, 2, valInt(0));
}

// Binds the texture and makes its new RGBA copy of the whole bitmap; 0, or -1
// when the copy cannot be had.
static int _yglTextureUpload(GlTexture* texture, GLenum target, const YrlBitmap* bitmap)
{
    if (glApiOpen() == 0) glApi.glBindTexture(target, texture->name);
    free(texture->pixels);
    texture->pixels = yglCopyRGBA(bitmap, 0, 0, bitmap->width, bitmap->height, 0);
    return texture->pixels ? 0 : -1;
}

// fun[glTexture I I I I Bitmap]I: (texture, target, level, internal format,
// border, bitmap)
static int yglTexImage2D(VmThread* thread, void*)
{
    GlTexture* texture = _yglTextureGet(_yglArg(thread, 6, 0));
    YrlBitmap* bitmap = _bitmapGet(_yglArg(thread, 6, 5));
    if (!texture || !bitmap) return bitmapReturn(thread, 6, valInt(-1));
    GLenum target = (GLenum)_yglInt(thread, 6, 1);
    if (_yglTextureUpload(texture, target, bitmap)) return bitmapReturn(thread, 6, valInt(-1));
    if (glApiOpen() == 0)
        glApi.glTexImage2D(target, _yglInt(thread, 6, 2), _yglInt(thread, 6, 3), bitmap->width, bitmap->height,
                 _yglInt(thread, 6, 4), GL_RGBA, GL_UNSIGNED_BYTE, texture->pixels);
    return bitmapReturn(thread, 6, valInt(0));
}

// fun[glTexture I I Bitmap]I: (texture, target, internal format, bitmap)
static int ygluBuild2DMipmaps(VmThread* thread, void*)
{
    GlTexture* texture = _yglTextureGet(_yglArg(thread, 4, 0));
    YrlBitmap* bitmap = _bitmapGet(_yglArg(thread, 4, 3));
    if (!texture || !bitmap) return bitmapReturn(thread, 4, valInt(-1));
    GLenum target = (GLenum)_yglInt(thread, 4, 1);
    if (_yglTextureUpload(texture, target, bitmap)) return bitmapReturn(thread, 4, valInt(-1));
    // GLU sizes its levels from queries that, with no current context,
    // answer nothing: it would read garbage and crash.
    if (gluApiOpen() == 0 && glApi.glXGetCurrentContext())
        gluApi.gluBuild2DMipmaps(target, _yglInt(thread, 4, 2), bitmap->width, bitmap->height, GL_RGBA,
                          GL_UNSIGNED_BYTE, texture->pixels);
    return bitmapReturn(thread, 4, valInt(0));
}

// ---------------------------------------------------------------------------
// Display lists.

// fun[]glList
static int yglListCreate(VmThread* thread, void*)
{
    GlList* list = (GlList*)calloc(1, sizeof(GlList));
    if (!list) return bitmapReturn(thread, 0, NIL);
    list->name = glApiOpen() == 0 ? glApi.glGenLists(1) : 0;
    if (stackPushExternal(thread, list, yglListForget, nullptr) == NIL) {
        if (list->name) glApi.glDeleteLists(list->name, 1);
        free(list);
    }
    return 0;
}

// fun[glList I]I
static int yglNewList(VmThread* thread, void*)
{
    GlList* list = _yglListGet(stackGet(thread, 1));
    if (!list) return bitmapReturn(thread, 2, NIL);
    if (glApiOpen() == 0) glApi.glNewList(list->name, (GLenum)_yglInt(thread, 2, 1));
    return bitmapReturn(thread, 2, valInt(0));
}

// fun[glList]I
static int yglCallList(VmThread* thread, void*)
{
    GlList* list = _yglListGet(stackGet(thread, 0));
    if (!list) return bitmapReturn(thread, 1, NIL);
    if (glApiOpen() == 0) glApi.glCallList(list->name);
    return bitmapReturn(thread, 1, valInt(0));
}

// ---------------------------------------------------------------------------
// Pixels.

// fun[Bitmap I I I I]I: (bitmap, x, y, w, h) at the current raster position
static int yglDrawPixels(VmThread* thread, void*)
{
    YrlBitmap* bitmap = _bitmapGet(_yglArg(thread, 5, 0));
    if (!bitmap) return bitmapReturn(thread, 5, NIL);
    int64_t x = _yglInt(thread, 5, 1);
    int64_t y = _yglInt(thread, 5, 2);
    Value wv = _yglArg(thread, 5, 3), hv = _yglArg(thread, 5, 4);
    int64_t w = wv == NIL ? bitmap->width : valToInt(wv);
    int64_t h = hv == NIL ? bitmap->height : valToInt(hv);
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
    if (w <= 0 || h <= 0) return bitmapReturn(thread, 5, NIL);
    uint8_t* rgba = yglCopyRGBA(bitmap, (int32_t)x, (int32_t)y, (int32_t)w, (int32_t)h, 1);
    if (!rgba) return bitmapReturn(thread, 5, NIL);
    if (glApiOpen() == 0) glApi.glDrawPixels((GLsizei)w, (GLsizei)h, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    free(rgba);
    return bitmapReturn(thread, 5, valInt(0));
}

// fun[I I][I I I I]: the one pixel at (x, y) as [r g b a]
static int yglReadPixels(VmThread* thread, void*)
{
    GLubyte pixel[4] = {0, 0, 0, 0};
    if (glApiOpen() == 0) glApi.glReadPixels(_yglInt(thread, 2, 0), _yglInt(thread, 2, 1), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    for (int i = 0; i < 4; i++) stackPush(thread, valInt(pixel[i]));
    stackDeftab(thread, 4);
    return bitmapReturn(thread, 2, stackPull(thread));
}

// fun[F F F][F F F]: (x, y, z, 1) through the modelview then the projection
// matrix, divided by w unless it is zero
static int yglProject3d(VmThread* thread, void*)
{
    GLfloat modelview[16] = {0}, projection[16] = {0};
    if (glApiOpen() == 0) {
        glApi.glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
        glApi.glGetFloatv(GL_PROJECTION_MATRIX, projection);
    }
    float in[4] = {_yglFloat(thread, 3, 0), _yglFloat(thread, 3, 1), _yglFloat(thread, 3, 2), 1.0f};
    float v[4], p[4];
    for (int r = 0; r < 4; r++) {
        v[r] = 0.0f;
        for (int c = 0; c < 4; c++) v[r] += modelview[r + 4 * c] * in[c];
    }
    for (int r = 0; r < 4; r++) {
        p[r] = 0.0f;
        for (int c = 0; c < 4; c++) p[r] += projection[r + 4 * c] * v[c];
    }
    if (p[3] != 0.0f)
        for (int i = 0; i < 3; i++) p[i] /= p[3];
    for (int i = 0; i < 3; i++) stackPush(thread, valFloat(p[i]));
    stackDeftab(thread, 3);
    return bitmapReturn(thread, 3, stackPull(thread));
}

// ---------------------------------------------------------------------------
// Feedback buffers.

// fun[I I]glFeedbackBuffer: (type, size)
static int yglFeedbackBuffer(VmThread* thread, void* userData)
{
    int32_t size = _yglInt(thread, 2, 1);
    if (size <= 0) return bitmapReturn(thread, 2, NIL);
    uint64_t bytes = (uint64_t)(uint32_t)size * sizeof(float);
    if (bytes > (uint64_t)SIZE_MAX) return bitmapReturn(thread, 2, NIL);
    GlFeedbackBuffer* buffer = (GlFeedbackBuffer*)calloc(1, sizeof(GlFeedbackBuffer));
    float* area = (float*)calloc((size_t)size, sizeof(float));
    if (!buffer || !area) {
        free(buffer);
        free(area);
        return bitmapReturn(thread, 2, NIL);
    }
    buffer->state = (GlState*)userData;
    buffer->size = size;
    buffer->area = area;
    Value value = stackPushExternal(thread, buffer, feedbackBufferForget, nullptr);
    if (value == NIL) {
        _yglFeedbackDelete(buffer);
        stackPull(thread);
        return bitmapReturn(thread, 2, NIL);
    }
    if (glApiOpen() == 0) glApi.glFeedbackBuffer(size, (GLenum)_yglInt(thread, 3, 0), area);
    stackPull(thread);
    return bitmapReturn(thread, 2, value);
}

// fun[glFeedbackBuffer I]F: (buffer, index)
static int yglFeedbackBufferGet(VmThread* thread, void*)
{
    GlFeedbackBuffer* buffer = _yglFeedbackBufferGet(stackGet(thread, 1));
    int32_t index = _yglInt(thread, 2, 1);
    if (!buffer || index < 0 || index >= buffer->size) return bitmapReturn(thread, 2, NIL);
    return bitmapReturn(thread, 2, valFloat(buffer->area[index]));
}

// ---------------------------------------------------------------------------
// Client arrays.

// Copies the tab of floats on top into the array; the float count, or -1 for
// a nil tab (or when the array cannot grow).
static int32_t _yglArrayFill(VmThread* thread, GlClientArray* array, int32_t components)
{
    Value tab = stackGet(thread, 0);
    if (tab == NIL) return -1;
    int32_t n = tabSize(tab);
    if (yglArrayReserve(array, n)) return -1;
    for (int32_t i = 0; i < n; i++) array->data[i] = valToFloat(tabGet(tab, i));
    array->count = n;
    array->components = components;
    return n;
}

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
        if (array->components <= 0 || vertices * array->components > array->count) return 0;
    }
    return 1;
}

// fun[I tab F]I: (size, floats)
static int yglVertexPointer(VmThread* thread, void* userData)
{
    GlClientArray* array = &((GlState*)userData)->arrays[YGL_ARRAY_VERTEX];
    int32_t size = _yglInt(thread, 2, 0);
    // OpenGL refuses other sizes and keeps its previous pointer, which the
    // copy may just have freed: no draw then uses the vertex array.
    int32_t n = _yglArrayFill(thread, array, size >= 2 && size <= 4 ? size : 0);
    if (n < 0) return bitmapReturn(thread, 2, NIL);
    if (glApiOpen() == 0) glApi.glVertexPointer(size, GL_FLOAT, 0, array->data);
    return bitmapReturn(thread, 2, valInt(n));
}

// fun[tab F]I
static int yglColorPointer(VmThread* thread, void* userData)
{
    GlClientArray* array = &((GlState*)userData)->arrays[YGL_ARRAY_COLOR];
    int32_t n = _yglArrayFill(thread, array, 4);
    if (n < 0) return bitmapReturn(thread, 1, NIL);
    if (glApiOpen() == 0) glApi.glColorPointer(4, GL_FLOAT, 0, array->data);
    return bitmapReturn(thread, 1, valInt(n));
}

static int yglNormalPointer(VmThread* thread, void* userData)
{
    GlClientArray* array = &((GlState*)userData)->arrays[YGL_ARRAY_NORMAL];
    int32_t n = _yglArrayFill(thread, array, 3);
    if (n < 0) return bitmapReturn(thread, 1, NIL);
    if (glApiOpen() == 0) glApi.glNormalPointer(GL_FLOAT, 0, array->data);
    return bitmapReturn(thread, 1, valInt(n));
}

static int yglTexCoordPointer(VmThread* thread, void* userData)
{
    GlClientArray* array = &((GlState*)userData)->arrays[YGL_ARRAY_TEXCOORD];
    int32_t n = _yglArrayFill(thread, array, 2);
    if (n < 0) return bitmapReturn(thread, 1, NIL);
    if (glApiOpen() == 0) glApi.glTexCoordPointer(2, GL_FLOAT, 0, array->data);
    return bitmapReturn(thread, 1, valInt(n));
}

// ---------------------------------------------------------------------------
// Multitexture.

// fun[I]I
static int yglActiveTextureARB(VmThread* thread, void* userData)
{
    GlState* state = (GlState*)userData;
    yglBindMultitexture(state);
    if (state->activeTexture) state->activeTexture((GLenum)_yglInt(thread, 1, 0));
    return bitmapReturn(thread, 1, valInt(0));
}

// fun[I F F]I
static int yglMultiTexCoord2fARB(VmThread* thread, void* userData)
{
    GlState* state = (GlState*)userData;
    yglBindMultitexture(state);
    if (state->multiTexCoord2f)
        state->multiTexCoord2f((GLenum)_yglInt(thread, 3, 0), _yglFloat(thread, 3, 1), _yglFloat(thread, 3, 2));
    return bitmapReturn(thread, 3, valInt(0));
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
        return bitmapReturn(thread, ARITY, valInt(0));        \
    }
#define YI(i) _yglInt(thread, arity_, i)
#define YF(i) _yglFloat(thread, arity_, i)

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
    int32_t first = _yglInt(thread, 3, 1), count = _yglInt(thread, 3, 2);
    if (first >= 0 && count > 0 && !yglArraysCover((GlState*)userData, (int64_t)first + count))
        return bitmapReturn(thread, 3, valInt(0));
    if (glApiOpen() == 0) glApi.glDrawArrays((GLenum)_yglInt(thread, 3, 0), first, count);
    return bitmapReturn(thread, 3, valInt(0));
}

// fun[I]I: the one wrapper whose result is the function's
static int yglRenderMode(VmThread* thread, void*)
{
    int result = glApiOpen() == 0 ? glApi.glRenderMode((GLenum)_yglInt(thread, 1, 0)) : 0;
    return bitmapReturn(thread, 1, valInt(result));
}

#undef YGL_WRAP
#undef YI
#undef YF

// ---------------------------------------------------------------------------
// The table.

#define GFN(name, fn, arity, type) {name, NATIVE_FN(fn), arity, type}
#define GW(N, arity, type) {"gl" #N, NATIVE_FN(ygl##N), arity, type}
#define GCONST(name) {#name, (intptr_t)(name), -2, "I"}

static const NativeRow glTable[] = {
    {nullptr, 0, -1, "glTexture"},
    {nullptr, 0, -1, "glList"},
    {nullptr, 0, -1, "glFeedbackBuffer"},
    GFN("yglMakeCurrent", yglMakeCurrent, 1, "fun[Window]Window"),
    GFN("yglSwapBuffers", yglSwapBuffers, 1, "fun[Window]Window"),
    GFN("glGenTextures", yglTextureCreate, 0, "fun[]glTexture"),
    GFN("glBindTexture", yglBindTexture, 2, "fun[I glTexture]I"),
    GFN("glTexImage2D", yglTexImage2D, 6, "fun[glTexture I I I I Bitmap]I"),
    GFN("gluBuild2DMipmaps", ygluBuild2DMipmaps, 4, "fun[glTexture I I Bitmap]I"),
    GFN("glGenLists", yglListCreate, 0, "fun[]glList"),
    GFN("glNewList", yglNewList, 2, "fun[glList I]I"),
    GFN("glCallList", yglCallList, 1, "fun[glList]I"),
    GFN("glDrawPixels", yglDrawPixels, 5, "fun[Bitmap I I I I]I"),
    GFN("glFeedbackBuffer", yglFeedbackBuffer, 2, "fun[I I]glFeedbackBuffer"),
    GFN("glFeedbackBufferGet", yglFeedbackBufferGet, 2, "fun[glFeedbackBuffer I]F"),
    GFN("glVertexPointer", yglVertexPointer, 2, "fun[I tab F]I"),
    GFN("glColorPointer", yglColorPointer, 1, "fun[tab F]I"),
    GFN("glNormalPointer", yglNormalPointer, 1, "fun[tab F]I"),
    GFN("glTexCoordPointer", yglTexCoordPointer, 1, "fun[tab F]I"),
    GFN("glProject3d", yglProject3d, 3, "fun[F F F][F F F]"),
    GFN("glReadPixels", yglReadPixels, 2, "fun[I I][I I I I]"),
    GFN("yglDrawFrame", yglDrawFrame, 2, "fun[Window fun[I I I]I]Window"),

    GW(End, 0, "fun[]I"),
    GW(PushMatrix, 0, "fun[]I"),
    GW(PopMatrix, 0, "fun[]I"),
    GW(LoadIdentity, 0, "fun[]I"),
    GW(EndList, 0, "fun[]I"),
    GW(Flush, 0, "fun[]I"),
    GW(PopAttrib, 0, "fun[]I"),
    GW(Clear, 1, "fun[I]I"),
    GW(Begin, 1, "fun[I]I"),
    GW(Enable, 1, "fun[I]I"),
    GW(EnableClientState, 1, "fun[I]I"),
    GW(Disable, 1, "fun[I]I"),
    GW(DisableClientState, 1, "fun[I]I"),
    GW(MatrixMode, 1, "fun[I]I"),
    GW(ShadeModel, 1, "fun[I]I"),
    GW(CullFace, 1, "fun[I]I"),
    GW(DepthFunc, 1, "fun[I]I"),
    GW(DepthMask, 1, "fun[I]I"),
    GW(PushAttrib, 1, "fun[I]I"),
    GW(ActiveTextureARB, 1, "fun[I]I"),
    GW(RenderMode, 1, "fun[I]I"),
    GW(BlendFunc, 2, "fun[I I]I"),
    GW(Hint, 2, "fun[I I]I"),
    GW(PolygonMode, 2, "fun[I I]I"),
    GW(ColorMaterial, 2, "fun[I I]I"),
    GW(TexEnvi, 3, "fun[I I I]I"),
    GW(TexParameteri, 3, "fun[I I I]I"),
    GW(DrawArrays, 3, "fun[I I I]I"),
    GW(Viewport, 4, "fun[I I I I]I"),
    GW(CopyTexImage2D, 8, "fun[I I I I I I I I]I"),
    GW(CopyTexSubImage2D, 8, "fun[I I I I I I I I]I"),
    GW(LineWidth, 1, "fun[F]I"),
    GW(PointSize, 1, "fun[F]I"),
    GW(PassThrough, 1, "fun[F]I"),
    GW(Vertex2f, 2, "fun[F F]I"),
    GW(TexCoord2f, 2, "fun[F F]I"),
    GW(DepthRange, 2, "fun[F F]I"),
    GW(RasterPos2f, 2, "fun[F F]I"),
    GW(Color3f, 3, "fun[F F F]I"),
    GW(Vertex3f, 3, "fun[F F F]I"),
    GW(Translatef, 3, "fun[F F F]I"),
    GW(Scalef, 3, "fun[F F F]I"),
    GW(Normal3f, 3, "fun[F F F]I"),
    GW(ClearColor, 4, "fun[F F F F]I"),
    GW(Rotatef, 4, "fun[F F F F]I"),
    GW(Color4f, 4, "fun[F F F F]I"),
    GW(Ortho, 6, "fun[F F F F F F]I"),
    GW(Frustum, 6, "fun[F F F F F F]I"),
    GW(AlphaFunc, 2, "fun[I F]I"),
    GW(Fogf, 2, "fun[I F]I"),
    GW(MultiTexCoord2fARB, 3, "fun[I F F]I"),
    GW(LightModelfv, 5, "fun[I F F F F]I"),
    GW(TexParameterf, 3, "fun[I I F]I"),
    GW(Lightfv, 6, "fun[I I F F F F]I"),
    GW(Materialfv, 6, "fun[I I F F F F]I"),

    GCONST(GL_COLOR_BUFFER_BIT),
    GCONST(GL_TRIANGLES),
    GCONST(GL_LINE_LOOP),
    GCONST(GL_SRC_ALPHA),
    GCONST(GL_ONE_MINUS_SRC_ALPHA),
    GCONST(GL_LINE_SMOOTH_HINT),
    GCONST(GL_DONT_CARE),
    GCONST(GL_LINE_SMOOTH),
    GCONST(GL_BLEND),
    GCONST(GL_TEXTURE_2D),
    GCONST(GL_TEXTURE_MAG_FILTER),
    GCONST(GL_LINEAR),
    GCONST(GL_TEXTURE_MIN_FILTER),
    GCONST(GL_NEAREST),
    GCONST(GL_POLYGON),
    GCONST(GL_FRONT_AND_BACK),
    GCONST(GL_FILL),
    GCONST(GL_LINE),
    GCONST(GL_POINT),
    GCONST(GL_QUADS),
    GCONST(GL_COMPILE),
    GCONST(GL_PROJECTION),
    GCONST(GL_MODELVIEW),
    GCONST(GL_POINTS),
    GCONST(GL_LINES),
    GCONST(GL_LINE_STRIP),
    GCONST(GL_TRIANGLE_STRIP),
    GCONST(GL_QUAD_STRIP),
    GCONST(GL_TRIANGLE_FAN),
    GCONST(GL_FRONT),
    GCONST(GL_BACK),
    GCONST(GL_FLAT),
    GCONST(GL_SMOOTH),
    GCONST(GL_RGB),
    GCONST(GL_RGBA),
    GCONST(GL_LUMINANCE),
    GCONST(GL_CULL_FACE),
    GCONST(GL_DEPTH_TEST),
    GCONST(GL_LESS),
    GCONST(GL_GREATER),
    GCONST(GL_LEQUAL),
    GCONST(GL_GEQUAL),
    GCONST(GL_NOTEQUAL),
    GCONST(GL_EQUAL),
    GCONST(GL_LIGHTING),
    GCONST(GL_LIGHT0),
    GCONST(GL_LIGHT1),
    GCONST(GL_LIGHT2),
    GCONST(GL_LIGHT3),
    GCONST(GL_LIGHT4),
    GCONST(GL_LIGHT5),
    GCONST(GL_LIGHT6),
    GCONST(GL_LIGHT7),
    GCONST(GL_LIGHT_MODEL_AMBIENT),
    GCONST(GL_DIFFUSE),
    GCONST(GL_SPECULAR),
    GCONST(GL_POSITION),
    GCONST(GL_SHININESS),
    GCONST(GL_TEXTURE_WRAP_S),
    GCONST(GL_TEXTURE_WRAP_T),
    GCONST(GL_REPEAT),
    GCONST(GL_CLAMP),
    GCONST(GL_NEAREST_MIPMAP_NEAREST),
    GCONST(GL_NEAREST_MIPMAP_LINEAR),
    GCONST(GL_LINEAR_MIPMAP_NEAREST),
    GCONST(GL_LINEAR_MIPMAP_LINEAR),
    GCONST(GL_TEXTURE_ENV),
    GCONST(GL_TEXTURE_ENV_MODE),
    GCONST(GL_DECAL),
    GCONST(GL_REPLACE),
    GCONST(GL_MODULATE),
    GCONST(GL_ALPHA_TEST),
    GCONST(GL_ALWAYS),
    GCONST(GL_DEPTH_BUFFER_BIT),
    GCONST(GL_ENABLE_BIT),
    GCONST(GL_PERSPECTIVE_CORRECTION_HINT),
    GCONST(GL_NICEST),
    GCONST(GL_DITHER),
    GCONST(GL_FOG),
    GCONST(GL_FOG_HINT),
    GCONST(GL_FOG_MODE),
    GCONST(GL_FOG_START),
    GCONST(GL_FOG_END),
    GCONST(GL_FOG_COLOR),
    GCONST(GL_FASTEST),
    GCONST(GL_ONE),
    GCONST(GL_ZERO),
    GCONST(GL_AMBIENT),
    GCONST(GL_NORMALIZE),
    GCONST(GL_DST_COLOR),
    GCONST(GL_ONE_MINUS_DST_COLOR),
    GCONST(GL_DST_ALPHA),
    GCONST(GL_ONE_MINUS_DST_ALPHA),
    GCONST(GL_SRC_ALPHA_SATURATE),
    GCONST(GL_SRC_COLOR),
    GCONST(GL_ONE_MINUS_SRC_COLOR),
    GCONST(GL_TEXTURE0_ARB),
    GCONST(GL_TEXTURE1_ARB),
    GCONST(GL_COLOR_MATERIAL),
    GCONST(GL_AMBIENT_AND_DIFFUSE),
    GCONST(GL_FEEDBACK),
    GCONST(GL_RENDER),
    GCONST(GL_POLYGON_TOKEN),
    GCONST(GL_POINT_TOKEN),
    GCONST(GL_LINE_TOKEN),
    GCONST(GL_LINE_RESET_TOKEN),
    GCONST(GL_PASS_THROUGH_TOKEN),
    GCONST(GL_2D),
    GCONST(GL_3D),
    GCONST(GL_3D_COLOR),
    GCONST(GL_3D_COLOR_TEXTURE),
    GCONST(GL_4D_COLOR_TEXTURE),
    GCONST(GL_VERTEX_ARRAY),
    GCONST(GL_COLOR_ARRAY),
    GCONST(GL_TEXTURE_COORD_ARRAY),
    GCONST(GL_NORMAL_ARRAY),
};

#undef GFN
#undef GW
#undef GCONST

const NativeRow* glTableRows(int* count)
{
    *count = NATIVE_COUNT(glTable);
    return glTable;
}

void glRelease(void* record)
{
    GlState* state = (GlState*)record;
    if (!state) return;
    for (int i = 0; i < YGL_ARRAY_COUNT; i++) free(state->arrays[i].data);
    while (state->orphans) {
        GlFeedbackBuffer* next = state->orphans->next;
        _yglFeedbackDelete(state->orphans);
        state->orphans = next;
    }
    free(state);
}

int glInit(VmContext* context)
{
    GlState* state = (GlState*)calloc(1, sizeof(GlState));
    if (!state) return YRL_ERR_MEMORY;
    state->context = context;
    state->generation = 1;
    for (int i = 0; i < YGL_ARRAY_COUNT; i++) {
        state->arrays[i].data = (float*)malloc(YGL_ARRAY_START * sizeof(float));
        if (!state->arrays[i].data) {
            glRelease(state);
            return YRL_ERR_MEMORY;
        }
        state->arrays[i].capacity = YGL_ARRAY_START;
    }
    int count;
    const NativeRow* rows = glTableRows(&count);
    int status = memoryAddNative(context, rows, count, state);
    if (status) {
        glRelease(state);
        return status;
    }
    hostRegister(context, glRelease, state);
    return 0;
}
