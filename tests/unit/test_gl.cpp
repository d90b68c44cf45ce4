// OpenGL natives: the table, feedback buffers and their reads, client arrays
// that grow by doubling and stay in place, texture copies in RGBA order, the
// rectangles of glDrawPixels, release messages, and the natives given nil.
// Without a display every OpenGL call has no context and does nothing; the
// tests that need one start a private Xvfb and draw into a GL window.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <set>
#include <fcntl.h>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "graphics/bitmap.h"
#include "graphics/host_gl.h"
#include "graphics/window.h"
#include "host/host.h"
#include "machine_fixture.h"
#include "xvfb_fixture.h"
#include "stdlib/stdlib.h"

// Present in the sanitizer build only.
extern "C" void __lsan_disable(void) __attribute__((weak));
extern "C" void __lsan_enable(void) __attribute__((weak));

namespace {

// Fixture that brings up, in order, the host hooks, the buffer library, bitmaps, windows and the
// OpenGL natives, each required to return 0; an ASSERT failure stops SetUp, so no later init runs
// on a half-built machine.
struct GlNatives : MachineFixture {
    // The OpenGL natives' shared state: client arrays, generation, orphaned feedback areas and
    // multitexture entry points. Tests read and change it directly instead of going through
    // natives.
    GlState* state = nullptr;

    void SetUp() override
    {
        MachineFixture::SetUp();
        ASSERT_EQ(unixhookStart(context), 0);
        context->host->started = 1;   // the hooks are stopped at shutdown
        ASSERT_EQ(stdlibBuf(context), 0);
        ASSERT_EQ(bitmapInit(context), 0);
        ASSERT_EQ(windowInit(context), 0);
        ASSERT_EQ(glInit(context), 0);
        // The state is reached through the link of glVertexPointer, whose userData is taken as the
        // GlState; a missing link fails SetUp before the cast.
        NativeLink* link = interpreterSearchLink(context->interpreter, "glVertexPointer");
        ASSERT_NE(link, nullptr);
        state = (GlState*)link->userData;
        // Empties the log, so a later takeLog holds only the messages of the test itself, such as
        // the "Forget ..." lines of releases.
        takeLog();
    }
    // The native's result stays on the stack; every caller here pops it once when done.
    Value call(const char* name) { return callLink(name); }
    Value pushFloat(float f) { return stackPush(thread, valFloat(f)); }
    // A tab of n floats 0.5, 1.5, 2.5, ...
    Value pushFloats(int n)
    {
        // The n floats pushed are gathered by stackDeftab into one tab, which is the value
        // returned.
        for (int i = 0; i < n; i++) pushFloat((float)i + 0.5f);
        return stackDeftab(thread, n);
    }
    Value pushBitmap(int w, int h, int32_t colour)
    {
        pushInt(w);
        pushInt(h);
        Value b = call("bitmapCreate");
        EXPECT_NE(_bitmapGet(b), nullptr);
        // Erasing only when creation worked: a failed bitmapCreate is reported by the EXPECT above
        // instead of dereferencing null.
        if (_bitmapGet(b)) yrlbitmapErase(_bitmapGet(b), colour);
        return b;
    }
    void setPixel(Value bitmap, int x, int y, uint32_t bgra)
    {
        YrlBitmap* b = _bitmapGet(bitmap);
        // Rows lie pitch bytes apart and pixels 4 bytes apart, so (1, 0) is pixels + 4. The colour
        // is stored low byte first: 0xFFFF0000 gives bytes 0, 0, 255, 255, that is blue, green,
        // red, alpha.
        uint8_t* p = b->pixels + y * b->pitch + 4 * x;
        p[0] = (uint8_t)bgra;
        p[1] = (uint8_t)(bgra >> 8);
        p[2] = (uint8_t)(bgra >> 16);
        p[3] = (uint8_t)(bgra >> 24);
    }
    // (type, size) -> feedback buffer, left on the stack.
    Value pushFeedback(int type, int size)
    {
        pushInt(type);
        pushInt(size);
        return call("glFeedbackBuffer");
    }
};

// Reads element `index` of the buffer value through the native.
Value feedbackRead(GlNatives& t, Value buffer, Value index)
{
    // Buffer then index, the order the native reads them; the one pop removes what the call left.
    stackPush(t.thread, buffer);
    stackPush(t.thread, index);
    Value v = t.call("glFeedbackBufferGet");
    t.pop();
    return v;
}

TEST_F(GlNatives, TableHolds193EntriesInOrder)
{
    int count = glTable.count;
    const NativeRow* rows = glTable.rows;
    // 3 types, 74 functions and 116 constants: types fill rows 0 to 2, functions 3 to 76 (the y
    // natives up to 21, then plain wrappers from 22), constants 77 to 192.
    ASSERT_EQ(count, 193);
    int types = 0, functions = 0, constants = 0;
    for (int i = 0; i < count; i++) {
        // The code field tells the kinds apart: -1 for a type, -2 for a constant, otherwise a
        // function.
        if (rows[i].code == -1) types++;
        else if (rows[i].code == -2) constants++;
        else functions++;
    }
    EXPECT_EQ(types, 3);
    EXPECT_EQ(functions, 74);
    EXPECT_EQ(constants, 116);
    EXPECT_STREQ(rows[0].type, "glTexture");
    EXPECT_STREQ(rows[1].type, "glList");
    EXPECT_STREQ(rows[2].type, "glFeedbackBuffer");
    EXPECT_STREQ(rows[3].name, "yglMakeCurrent");
    EXPECT_STREQ(rows[21].name, "yglDrawFrame");
    EXPECT_STREQ(rows[22].name, "glEnd");
    EXPECT_STREQ(rows[76].name, "glMaterialfv");
    EXPECT_STREQ(rows[77].name, "GL_COLOR_BUFFER_BIT");
    EXPECT_STREQ(rows[192].name, "GL_NORMAL_ARRAY");
    // Standard values, checked against the numbers OpenGL defines.
    const struct {
        const char* name;
        intptr_t value;
    } known[] = {
        {"GL_COLOR_BUFFER_BIT", 0x4000}, {"GL_TRIANGLES", 4},           {"GL_TEXTURE_2D", 0x0DE1},
        {"GL_COMPILE", 0x1300},          {"GL_FEEDBACK", 0x1C01},       {"GL_POINT_TOKEN", 0x0701},
        {"GL_2D", 0x0600},               {"GL_4D_COLOR_TEXTURE", 0x0604}, {"GL_TEXTURE0_ARB", 0x84C0},
        {"GL_TEXTURE1_ARB", 0x84C1},     {"GL_CLAMP", 0x2900},          {"GL_NORMAL_ARRAY", 0x8075},
        {"GL_DEPTH_BUFFER_BIT", 0x100},  {"GL_ENABLE_BIT", 0x2000},     {"GL_LIGHT7", 0x4007},
    };
    for (auto& k : known) {
        bool found = false;
        // Rows without a name are passed over; a name found more than once is checked at each row.
        for (int i = 0; i < count; i++)
            if (rows[i].name && !strcmp(rows[i].name, k.name)) {
                EXPECT_EQ(rows[i].value, k.value) << k.name;
                EXPECT_STREQ(rows[i].type, "I") << k.name;
                found = true;
            }
        EXPECT_TRUE(found) << k.name;
    }
}

TEST_F(GlNatives, SignaturesAreThoseOfTheNativeLibrary)
{
    // Each line of the file is a kind letter and a signature; lines of two characters or fewer,
    // such as blank ones, are not kept.
    std::ifstream in(YRL_SOURCE_DIR "/tests/unit/data/signatures.txt");
    ASSERT_TRUE(in.good());
    std::set<std::string> known;
    std::string line;
    while (std::getline(in, line))
        if (line.size() > 2) known.insert(line);
    int count = glTable.count;
    const NativeRow* rows = glTable.rows;
    for (int i = 0; i < count; i++) {
        // Types are looked up as "T ...", functions as "S ..."; constants are skipped, as they
        // have no signature to check.
        std::string entry = std::string(rows[i].code == -1 ? "T " : "S ") + rows[i].type;
        if (rows[i].code == -2) continue;
        EXPECT_TRUE(known.count(entry)) << (rows[i].name ? rows[i].name : "") << ": " << entry;
    }
}

TEST_F(GlNatives, StateStartsWithFourArraysOf32Floats)
{
    // Generation starts at 1, and each of the four client arrays already holds 32 floats before
    // any native runs.
    EXPECT_EQ(state->generation, 1);
    for (auto& array : state->arrays) {
        EXPECT_NE(array.data, nullptr);
        EXPECT_EQ(array.capacity, 32);
    }
}

TEST_F(GlNatives, FeedbackBufferSizesAndReads)
{
    // A size of zero or below gives nil, which still takes a stack slot to pop.
    for (int size : {0, -1, -100000}) {
        EXPECT_EQ(pushFeedback(GL_2D, size), NIL) << size;
        pop();
    }
    Value fb = pushFeedback(GL_2D, 4);
    GlFeedbackBuffer* record = yglFeedbackBufferRecord(fb);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->size, 4);
    // The area starts as zeros; the fourth float is index 3, index 4 is past it.
    for (int i = 0; i < 4; i++) EXPECT_EQ(record->area[i], 0.0f);
    // Written straight into the area so the reads below can be told apart: index 0 holds 1793,
    // index 3 holds 2.5.
    record->area[0] = 1793.0f;
    record->area[3] = 2.5f;
    EXPECT_EQ(valToFloat(feedbackRead(*this, fb, valInt(3))), 2.5f);
    EXPECT_EQ(feedbackRead(*this, fb, valInt(4)), NIL);
    EXPECT_EQ(feedbackRead(*this, fb, valInt(-1)), NIL);
    EXPECT_EQ(feedbackRead(*this, fb, valInt(0x3FFFFFFF)), NIL);
    // A nil index reads element 0.
    EXPECT_EQ(valToFloat(feedbackRead(*this, fb, NIL)), 1793.0f);
    EXPECT_EQ(feedbackRead(*this, NIL, valInt(0)), NIL);

    // Releasing the record logs its message; the value left on the stack then reads as nil.
    memoryExternalRelease(context, valToBlock(fb));
    EXPECT_NE(takeLog().find("Forget feedbackBuffer "), std::string::npos);
    EXPECT_EQ(feedbackRead(*this, fb, valInt(0)), NIL);
    pop();
}

TEST_F(GlNatives, ClientArraysGrowByDoublingAndStayInPlace)
{
    // The natives fill state->arrays 0 to 3 in this order; only glVertexPointer takes a leading
    // argument, pushed as 3 by fill.
    const char* natives[] = {"glVertexPointer", "glColorPointer", "glNormalPointer", "glTexCoordPointer"};
    for (int a = 0; a < 4; a++) {
        SCOPED_TRACE(natives[a]);
        int arity = a == 0 ? 2 : 1;
        GlClientArray* array = &state->arrays[a];
        float* first = array->data;
        // Returns the native's result, the number of floats taken, as an int value.
        auto fill = [&](int n) {
            if (arity == 2) pushInt(3);
            pushFloats(n);
            Value r = call(natives[a]);
            pop();
            return r;
        };
        // 32 floats fit the first array.
        EXPECT_EQ(fill(32), valInt(32));
        EXPECT_EQ(array->data, first);
        EXPECT_EQ(array->capacity, 32);
        // 100 floats: 32 doubles to 128.
        EXPECT_EQ(fill(100), valInt(100));
        EXPECT_EQ(array->capacity, 128);
        float* grown = array->data;
        for (int i = 0; i < 100; i++) ASSERT_EQ(array->data[i], (float)i + 0.5f) << i;
        // 10 floats reuse it.
        EXPECT_EQ(fill(10), valInt(10));
        EXPECT_EQ(array->data, grown);
        EXPECT_EQ(array->capacity, 128);
        EXPECT_EQ(fill(0), valInt(0));
        EXPECT_EQ(array->data, grown);
        // 129 floats: 256.
        EXPECT_EQ(fill(129), valInt(129));
        EXPECT_EQ(array->capacity, 256);
        // A nil tab calls nothing and keeps the array.
        float* before = array->data;
        if (arity == 2) pushInt(3);
        pushNil();
        EXPECT_EQ(call(natives[a]), NIL);
        pop();
        EXPECT_EQ(array->data, before);
    }
}

TEST_F(GlNatives, ArrayThatCannotGrowIsKept)
{
    // An empty array: no data, no capacity.
    GlClientArray array{nullptr, 0, 0, 0};
    // From zero, reserving 33 floats gives a capacity of 64.
    ASSERT_EQ(yglArrayReserve(&array, 33), 0);
    EXPECT_EQ(array.capacity, 64);
    float* data = array.data;
    // More floats than any int32 capacity (or memory) can hold.
    EXPECT_EQ(yglArrayReserve(&array, (int64_t)1 << 40), -1);
    EXPECT_EQ(array.data, data);
    EXPECT_EQ(array.capacity, 64);
    // A request within the capacity keeps the same data pointer.
    EXPECT_EQ(yglArrayReserve(&array, 64), 0);
    EXPECT_EQ(array.data, data);
    // The array's data is plain malloc memory that its owner frees.
    free(array.data);
}

TEST_F(GlNatives, TextureCopyIsRgbaRowsFromTheTop)
{
    // A new texture holds no pixel copy until an upload.
    Value t = call("glGenTextures");
    GlTexture* texture = yglTextureRecord(t);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->pixels, nullptr);
    // A 2 x 2 bitmap: top row red (alpha 255) then blue with alpha 7, bottom
    // row green with alpha 0 then 0x123456 with alpha 0x80.
    Value b = pushBitmap(2, 2, 0);
    setPixel(b, 0, 0, 0xFFFF0000);
    setPixel(b, 1, 0, 0x070000FF);
    setPixel(b, 0, 1, 0x0000FF00);
    setPixel(b, 1, 1, 0x80123456);
    // Each pixel turned to red, green, blue, alpha, top row first: 0xFFFF0000 becomes 255, 0, 0,
    // 255.
    const uint8_t want[16] = {255, 0, 0, 255, 0, 0, 255, 7, 0, 255, 0, 0, 0x12, 0x34, 0x56, 0x80};
    // glTexImage2D (texture, target, level, internal format, border, bitmap)
    stackPush(thread, t);
    pushInt(GL_TEXTURE_2D);
    pushInt(0);
    pushInt(GL_RGBA);
    pushInt(0);
    stackPush(thread, b);
    // 0 on success; the copy lands in texture->pixels.
    EXPECT_EQ(call("glTexImage2D"), valInt(0));
    pop();
    ASSERT_NE(texture->pixels, nullptr);
    EXPECT_EQ(memcmp(texture->pixels, want, 16), 0);

    // A second upload replaces the copy; the mipmap native copies the same way.
    Value red = pushBitmap(1, 1, 0xFF0000);
    stackPush(thread, t);
    pushInt(GL_TEXTURE_2D);
    pushInt(GL_RGBA);
    stackPush(thread, red);
    // gluBuild2DMipmaps takes texture, target, internal format and bitmap: no level or border.
    EXPECT_EQ(call("gluBuild2DMipmaps"), valInt(0));
    pop();
    const uint8_t redBytes[4] = {255, 0, 0, 255};
    EXPECT_EQ(memcmp(texture->pixels, redBytes, 4), 0);

    memoryExternalRelease(context, valToBlock(t));
    EXPECT_NE(takeLog().find("Forget Texture "), std::string::npos);
    // Three values remain: the texture, the 2 x 2 bitmap and the red one.
    pop();
    pop();
    pop();
}

TEST_F(GlNatives, NilObjectsGiveMinusOneOrNil)
{
    Value t = call("glGenTextures");
    Value b = pushBitmap(1, 1, 0);
    // glBindTexture
    pushInt(GL_TEXTURE_2D);
    pushNil();
    EXPECT_EQ(call("glBindTexture"), valInt(-1));
    pop();
    pushInt(GL_TEXTURE_2D);
    stackPush(thread, t);
    EXPECT_EQ(call("glBindTexture"), valInt(0));
    pop();
    // glTexImage2D with a nil texture, a nil bitmap, a destroyed bitmap.
    Value destroyed = pushBitmap(1, 1, 0);
    memoryExternalRelease(context, valToBlock(destroyed));
    // c = 0 a nil texture, c = 1 a nil bitmap, c = 2 the destroyed bitmap; each native gives -1
    // for each.
    for (int c = 0; c < 3; c++) {
        stackPush(thread, c == 0 ? NIL : t);
        pushInt(GL_TEXTURE_2D);
        pushInt(0);
        pushInt(GL_RGBA);
        pushInt(0);
        stackPush(thread, c == 0 ? b : c == 1 ? NIL : destroyed);
        EXPECT_EQ(call("glTexImage2D"), valInt(-1)) << c;
        pop();
        stackPush(thread, c == 0 ? NIL : t);
        pushInt(GL_TEXTURE_2D);
        pushInt(GL_RGBA);
        stackPush(thread, c == 0 ? b : c == 1 ? NIL : destroyed);
        EXPECT_EQ(call("gluBuild2DMipmaps"), valInt(-1)) << c;
        pop();
    }
    // None of the failed uploads left a pixel copy.
    EXPECT_EQ(yglTextureRecord(t)->pixels, nullptr);
    // Lists.
    pushNil();
    pushInt(GL_COMPILE);
    EXPECT_EQ(call("glNewList"), NIL);
    pop();
    pushNil();
    EXPECT_EQ(call("glCallList"), NIL);
    pop();
    // A released texture reads as nil.
    memoryExternalRelease(context, valToBlock(t));
    EXPECT_EQ(yglTextureRecord(t), nullptr);
    pushInt(GL_TEXTURE_2D);
    stackPush(thread, t);
    EXPECT_EQ(call("glBindTexture"), valInt(-1));
    pop();
    // Frames and windows.
    pushNil();
    pushInt(0);
    EXPECT_EQ(call("yglDrawFrame"), NIL);
    pop();
    pushNil();
    EXPECT_EQ(call("yglMakeCurrent"), NIL);
    pop();
    pushNil();
    EXPECT_EQ(call("yglSwapBuffers"), NIL);
    pop();
}

TEST_F(GlNatives, ListsAreReleasedWithTheirMessage)
{
    Value l = call("glGenLists");
    ASSERT_NE(yglListRecord(l), nullptr);
    memoryExternalRelease(context, valToBlock(l));
    EXPECT_NE(takeLog().find("Forget openGL List "), std::string::npos);
    EXPECT_EQ(yglListRecord(l), nullptr);
    pushInt(GL_COMPILE);
    EXPECT_EQ(call("glNewList"), NIL);
    pop();
    // Unreachable values go with a collection.
    call("glGenLists");
    pop();
    call("glGenTextures");
    pop();
    pushFeedback(GL_2D, 3);
    pop();
    // Two collections: blocks made during a cycle are born live, so only the next cycle frees them
    // and logs their releases.
    memoryFullGC(context);
    memoryFullGC(context);
    std::string log = takeLog();
    EXPECT_NE(log.find("Forget openGL List "), std::string::npos);
    EXPECT_NE(log.find("Forget Texture "), std::string::npos);
    EXPECT_NE(log.find("Forget feedbackBuffer "), std::string::npos);
}

// glDrawPixels (bitmap, x, y, w, h): 0 when a rectangle is left after
// clipping to the bitmap, nil otherwise.
TEST_F(GlNatives, DrawPixelsClipsToTheBitmap)
{
    // With w or h nil the cases match a width or height of 10. y = -10 covers rows -10 to -1, none
    // inside, so nil; y = -9 keeps row 0, so 0. x = -0x40000000 with w = 0x3FFFFFFF ends at x =
    // -1, left of the bitmap, so nil; -5, -5 with huge sizes clips to the whole bitmap, so 0.
    Value b = pushBitmap(10, 10, 0x123456);
    const struct {
        Value x, y, w, h, result;
    } cases[] = {
        {valInt(-4), valInt(0), NIL, NIL, valInt(0)},
        {valInt(20), valInt(0), NIL, NIL, NIL},
        {valInt(10), valInt(0), NIL, NIL, NIL},
        {valInt(9), valInt(9), NIL, NIL, valInt(0)},
        {valInt(0), valInt(-10), NIL, NIL, NIL},
        {valInt(0), valInt(-9), NIL, NIL, valInt(0)},
        {valInt(0), valInt(0), valInt(0), NIL, NIL},
        {valInt(0), valInt(0), NIL, valInt(-1), NIL},
        {valInt(-0x40000000), valInt(0), valInt(0x3FFFFFFF), NIL, NIL},
        {valInt(0x3FFFFFFF), valInt(0x3FFFFFFF), valInt(0x3FFFFFFF), valInt(0x3FFFFFFF), NIL},
        {valInt(-5), valInt(-5), valInt(0x3FFFFFFF), valInt(0x3FFFFFFF), valInt(0)},
        {NIL, NIL, NIL, NIL, valInt(0)},
    };
    for (auto& c : cases) {
        stackPush(thread, b);
        stackPush(thread, c.x);
        stackPush(thread, c.y);
        stackPush(thread, c.w);
        stackPush(thread, c.h);
        EXPECT_EQ(call("glDrawPixels"), c.result)
            << valToInt(c.x) << " " << valToInt(c.y) << " " << valToInt(c.w) << " " << valToInt(c.h);
        pop();
    }
    // A nil bitmap gives nil whatever the rectangle.
    pushNil();
    for (int i = 0; i < 4; i++) pushInt(0);
    EXPECT_EQ(call("glDrawPixels"), NIL);
    pop();
}

TEST_F(GlNatives, RgbaCopyOfARectangleUpward)
{
    Value b = pushBitmap(3, 3, 0);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 3; x++) setPixel(b, x, y, 0xA0000000u | (uint32_t)(x << 16) | (uint32_t)(y << 8) | 9u);
    YrlBitmap* bitmap = _bitmapGet(b);
    // Columns 1 and 2 of rows 0 and 1, the bottom row first.
    uint8_t* up = yglCopyRGBA(bitmap, 1, 0, 2, 2, 1);
    ASSERT_NE(up, nullptr);
    const uint8_t wantUp[16] = {1, 1, 9, 0xA0, 2, 1, 9, 0xA0, 1, 0, 9, 0xA0, 2, 0, 9, 0xA0};
    EXPECT_EQ(memcmp(up, wantUp, 16), 0);
    // The copy is malloc memory that the caller frees.
    free(up);
    // Flag 0: column 0 of rows 1 and 2, top first, so green reads 1 then 2.
    uint8_t* down = yglCopyRGBA(bitmap, 0, 1, 1, 2, 0);
    ASSERT_NE(down, nullptr);
    const uint8_t wantDown[8] = {0, 1, 9, 0xA0, 0, 2, 9, 0xA0};
    EXPECT_EQ(memcmp(down, wantDown, 8), 0);
    free(down);
    // An empty bitmap gives a buffer too (nothing to read).
    uint8_t* none = yglCopyRGBA(bitmap, 0, 0, 0, 0, 0);
    EXPECT_NE(none, nullptr);
    free(none);
    pop();
}

TEST_F(GlNatives, ReadPixelsAndProjectWithoutContextGiveDefinedTuples)
{
    // Without a context the pixel read still returns a tab of 4 ints, each within 0 to 255.
    pushInt(0);
    pushInt(0);
    Value px = call("glReadPixels");
    ASSERT_TRUE(valIsRef(px));
    ASSERT_EQ(tabSize(px), 4);
    for (int i = 0; i < 4; i++) {
        EXPECT_TRUE(valIsInt(tabGet(px, i)));
        EXPECT_GE(valToInt(tabGet(px, i)), 0);
        EXPECT_LE(valToInt(tabGet(px, i)), 255);
    }
    pop();
    pushFloat(1.0f);
    pushFloat(2.0f);
    pushFloat(3.0f);
    Value p = call("glProject3d");
    ASSERT_TRUE(valIsRef(p));
    EXPECT_EQ(tabSize(p), 3);
    pop();
}

TEST_F(GlNatives, WrappersReplaceTheirArgumentsByZero)
{
    const NativeRow* rows = glTable.rows;
    // Every plain wrapper, with zero arguments, outside any context.
    for (int i = 22; i < 77; i++) {
        SCOPED_TRACE(rows[i].name);
        for (int a = 0; a < rows[i].code; a++) pushInt(0);
        // Called through the row's function pointer with the shared state, not by name lookup.
        Value r = callNative(rows[i].name, (NativeFunction)rows[i].value, state, rows[i].code);
        // glRenderMode's result is not held to 0.
        if (strcmp(rows[i].name, "glRenderMode")) {
            EXPECT_EQ(r, valInt(0));
        }
        pop();
    }
}

// ---------------------------------------------------------------------------
// With a display: a private Xvfb for these tests.

PrivateXvfb* server = nullptr;

// Fixture for tests needing a display: one Xvfb shared by the suite, and a GL window per test.
struct GlWindow : GlNatives {
    static void SetUpTestSuite()
    {
        // Mesa's software renderer kept to SSE4.1 code: the AVX2 gathers it
        // would compile fault under qemu-user's emulation of them.
        setenv("GALLIUM_OVERRIDE_CPU_CAPS", "sse4.1", 1);
        // A server that fails to start leaves server null, and SetUp then skips every test of the
        // suite.
        server = new PrivateXvfb;
        if (!server->start()) {
            delete server;
            server = nullptr;
        }
    }
    static void TearDownTestSuite()
    {
        if (server) server->stop();
        delete server;
        server = nullptr;
    }
    // Mesa keeps a few allocations of a context past its destruction (the
    // feedback stage, immediate-mode buffers) and unloads its driver when
    // the display closes, so no suppression can name them: the records of
    // these natives are leak-checked by the tests without a display.
    bool leakChecksOff = false;
    void SetUp() override
    {
        // Skipping comes before any setup, so no machine is built without a display.
        if (!server) GTEST_SKIP() << "no Xvfb";
        // The weak symbol is null outside the sanitizer build; leakChecksOff records the disabling
        // so TearDown re-enables only what it turned off.
        if (__lsan_disable) {
            __lsan_disable();
            leakChecksOff = true;
        }
        GlNatives::SetUp();
    }
    void TearDown() override
    {
        // The machine shuts down first and only then are leak checks turned back on.
        GlNatives::TearDown();
        if (leakChecksOff) __lsan_enable();
    }
    // A GL window of w x h, left on the stack.
    Value pushWindow(int w, int h, int flags = WINDOW_GL)
    {
        // Arguments of windowCreate: x, y, width, height, flags, then the string.
        pushInt(0);
        pushInt(0);
        pushInt(w);
        pushInt(h);
        pushInt(flags);
        pushString("gl");
        Value v = call("windowCreate");
        EXPECT_NE(_windowGet(v), nullptr);
        return v;
    }
    // Pushes the arguments, calls the native and drops its result: for calls whose result the test
    // does not check.
    void wrap(const char* name, std::initializer_list<Value> args)
    {
        for (Value a : args) stackPush(thread, a);
        call(name);
        pop();
    }
    // Returns glRenderMode's result as a plain int.
    int renderMode(int mode)
    {
        pushInt(mode);
        Value r = call("glRenderMode");
        pop();
        return valToInt(r);
    }
};

TEST_F(GlWindow, FeedbackAreaHeldByOpenGLOutlivesItsValue)
{
    Value w = pushWindow(32, 32);
    ASSERT_NE(_windowGet(w)->glxContext, nullptr);
    wrap("glMatrixMode", {valInt(GL_PROJECTION)});
    wrap("glLoadIdentity", {});
    // An orthographic projection of 0 to 32 on a 32 x 32 window, so vertex coordinates come back
    // unchanged in feedback.
    wrap("glOrtho", {valFloat(0), valFloat(32), valFloat(0), valFloat(32), valFloat(-1), valFloat(1)});

    // Released after feedback mode was left: freed at once.
    Value done = pushFeedback(GL_2D, 8);
    // Entering and leaving feedback with nothing drawn returns 0 both times.
    EXPECT_EQ(renderMode(GL_FEEDBACK), 0);
    EXPECT_EQ(renderMode(GL_RENDER), 0);
    memoryExternalRelease(context, valToBlock(done));
    // Released after feedback mode ended, so the area is freed at once and nothing is orphaned.
    EXPECT_EQ(state->orphans, nullptr);
    pop();

    // Released while OpenGL still holds the area: the area waits, and what
    // OpenGL writes there afterwards lands in memory still ours.
    Value fb = pushFeedback(GL_2D, 8);
    float* area = yglFeedbackBufferRecord(fb)->area;
    EXPECT_EQ(renderMode(GL_FEEDBACK), 0);
    memoryExternalRelease(context, valToBlock(fb));
    EXPECT_NE(takeLog().find("Forget feedbackBuffer "), std::string::npos);
    // Released while in feedback: the area moves to the orphans list instead of being freed.
    ASSERT_NE(state->orphans, nullptr);
    EXPECT_EQ(state->orphans->area, area);
    wrap("glBegin", {valInt(GL_POINTS)});
    wrap("glVertex2f", {valFloat(5), valFloat(6)});
    wrap("glEnd", {});
    // Leaving feedback returns 3 floats written: the point token, then x 5 and y 6.
    EXPECT_EQ(renderMode(GL_RENDER), 3);
    EXPECT_EQ(area[0], (float)GL_POINT_TOKEN);
    EXPECT_EQ(area[1], 5.0f);
    EXPECT_EQ(area[2], 6.0f);
    pop();
    // The orphan goes at shutdown (TearDown): the leak checker watches it.
}

TEST_F(GlWindow, TextureDrawnAndReadBack)
{
    Value w = pushWindow(16, 16);
    ASSERT_NE(_windowGet(w)->glxContext, nullptr);
    Value t = call("glGenTextures");
    // With a context current, glGenTextures gets a nonzero OpenGL name.
    EXPECT_NE(yglTextureRecord(t)->name, 0u);
    Value b = pushBitmap(1, 1, 0xFF0000);
    stackPush(thread, t);
    pushInt(GL_TEXTURE_2D);
    pushInt(0);
    pushInt(GL_RGBA);
    pushInt(0);
    stackPush(thread, b);
    EXPECT_EQ(call("glTexImage2D"), valInt(0));
    pop();
    // A nearest minification filter: the default filter uses mipmaps, which a single-level texture
    // lacks, leaving it incomplete.
    wrap("glTexParameteri", {valInt(GL_TEXTURE_2D), valInt(GL_TEXTURE_MIN_FILTER), valInt(GL_NEAREST)});
    wrap("glEnable", {valInt(GL_TEXTURE_2D)});
    wrap("glBegin", {valInt(GL_QUADS)});
    // The quad covers the whole viewport under the default projection, so pixel (8, 8) of the 16 x
    // 16 window shows the red texel.
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (auto& c : corners) {
        wrap("glTexCoord2f", {valFloat((c[0] + 1) / 2), valFloat((c[1] + 1) / 2)});
        wrap("glVertex2f", {valFloat(c[0]), valFloat(c[1])});
    }
    wrap("glEnd", {});
    pushInt(8);
    pushInt(8);
    Value px = call("glReadPixels");
    ASSERT_TRUE(valIsRef(px));
    EXPECT_EQ(valToInt(tabGet(px, 0)), 255);
    EXPECT_EQ(valToInt(tabGet(px, 1)), 0);
    EXPECT_EQ(valToInt(tabGet(px, 2)), 0);
    EXPECT_EQ(valToInt(tabGet(px, 3)), 255);
    pop();
}

TEST_F(GlWindow, MultitextureEntryPointsAreBoundOnFirstUse)
{
    Value w = pushWindow(8, 8);
    ASSERT_NE(_windowGet(w)->glxContext, nullptr);
    // The multitexture entry points are not bound until the first multitexture call.
    EXPECT_EQ(state->multitextureBound, 0);
    wrap("glActiveTextureARB", {valInt(GL_TEXTURE1_ARB)});
    EXPECT_EQ(state->multitextureBound, 1);
    EXPECT_NE(state->activeTexture, nullptr);
    EXPECT_NE(state->multiTexCoord2f, nullptr);
    GLint unit = 0;
    // Checked through OpenGL itself: the native switched the active unit to 1.
    glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &unit);
    EXPECT_EQ(unit, GL_TEXTURE1_ARB);
    wrap("glMultiTexCoord2fARB", {valInt(GL_TEXTURE1_ARB), valFloat(0.25f), valFloat(0.75f)});
    GLfloat coords[4] = {0, 0, 0, 0};
    glGetFloatv(GL_CURRENT_TEXTURE_COORDS, coords);
    EXPECT_EQ(coords[0], 0.25f);
    EXPECT_EQ(coords[1], 0.75f);
    // Switches the active unit back to 0.
    wrap("glActiveTextureARB", {valInt(GL_TEXTURE0_ARB)});
}

TEST_F(GlWindow, FrameOfAPlainWindowRunsNothing)
{
    Value plain = pushWindow(8, 8, WINDOW_NORMAL);
    // A plain window gets no GL context.
    EXPECT_EQ(_windowGet(plain)->glxContext, nullptr);
    stackPush(thread, plain);
    pushNil();
    EXPECT_EQ(call("yglDrawFrame"), NIL);
    pop();
    // No frame ran: the window's GL generation stays 0.
    EXPECT_EQ(_windowGet(plain)->glGeneration, 0);
    stackPush(thread, plain);
    // On a plain window yglMakeCurrent gives back the window itself, not nil.
    EXPECT_EQ(call("yglMakeCurrent"), plain);
    pop();
}

}   // namespace
