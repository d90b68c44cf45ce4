// OpenGL natives: textures, display lists and feedback buffers as language
// values, client arrays that outlive the call, and the frame callback of a
// GL window. Every native draws with whatever GLX context is current.
#ifndef YRL_GRAPHICS_HOST_GL_H
#define YRL_GRAPHICS_HOST_GL_H

#include <GL/gl.h>

#include "core/memory.h"

struct YrlBitmap;

// The four client arrays, in this order in the state.
enum { YGL_ARRAY_VERTEX, YGL_ARRAY_COLOR, YGL_ARRAY_NORMAL, YGL_ARRAY_TEXCOORD, YGL_ARRAY_COUNT };
enum { YGL_ARRAY_START = 32 };   // floats

// OpenGL reads a client array at the next draw call, long after the pointer
// call: an array stays in place until the same native grows it.
struct GlClientArray {
    float* data;
    int32_t capacity;     // in floats
    int32_t count;        // floats given by the last pointer call
    int32_t components;   // floats a vertex; 0 while OpenGL may hold no valid pointer
};

typedef void (*YglActiveTextureProc)(GLenum texture);
typedef void (*YglMultiTexCoord2fProc)(GLenum target, GLfloat s, GLfloat t);

struct GlFeedbackBuffer;

// One per machine, made by glInit; the user data of every OpenGL native.
struct GlState {
    VmContext* context;
    int generation;   // 1; a window whose last frame had another one is new
    GlClientArray arrays[YGL_ARRAY_COUNT];
    // Feedback buffers whose values died while OpenGL still held their area
    // (feedback mode not left): kept until shutdown.
    GlFeedbackBuffer* orphans;
    // The multitexture entry points, set by yglBindMultitexture before their
    // first use; a null one is never called.
    int multitextureBound;
    YglActiveTextureProc activeTexture;
    YglMultiTexCoord2fProc multiTexCoord2f;
};

// Native records.
struct GlTexture {
    uint8_t* pixels;   // RGBA copy of the last upload, null before the first
    GLuint name;
};

struct GlList {
    GLuint name;
};

struct GlFeedbackBuffer {
    GlState* state;
    int32_t size;            // floats in the area
    float* area;             // handed to glFeedbackBuffer
    GlFeedbackBuffer* next;  // in the orphan list
};

// Null for nil and for a released value.
GlTexture* yglTextureRecord(Value value);
GlList* yglListRecord(Value value);
GlFeedbackBuffer* yglFeedbackBufferRecord(Value value);


// The rectangle (x, y, w, h) of a bitmap as RGBA bytes, rows from the top, or
// from the bottom when `upward` (OpenGL's order); w x h x 4 bytes (at least
// one) from malloc, or null when they cannot be had. The rectangle must lie
// inside the bitmap.
uint8_t* yglCopyRGBA(const YrlBitmap* bitmap, int32_t x, int32_t y, int32_t w, int32_t h, int upward);

// Makes room for n floats in a client array: 0, or -1 with the array as it
// was when the larger one cannot be had.
int yglArrayReserve(GlClientArray* array, int64_t n);

// 1 when every enabled client array holds `vertices` vertices: a draw call
// reads that many from each, in memory of ours.
int yglArraysCover(GlState* state, int64_t vertices);

// Sets the two multitexture entry points of the state once: those the
// OpenGL library exports, or those the binder set below finds at run time.
void yglBindMultitexture(GlState* state);
// A layer whose OpenGL library does not export the two entry points (the
// macOS one) gives a binder that looks them up; null returns to the linked ones.
typedef void (*YglMultitextureBinder)(GlState* state);
void yglSetMultitextureBinder(YglMultitextureBinder binder);

int glInit(VmContext* context);
// The rows of the gl table (193).
extern const NativeTable glTable;
void glRelease(void* state);

#endif
