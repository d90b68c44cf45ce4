// The multitexture entry points bound at run time: the two addresses logged
// as "%x" prints them, and calls through them reaching OpenGL in a context
// of a private Xvfb.
#include <gtest/gtest.h>

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "graphics/bitmap.h"
#include "graphics/host_gl.h"
#include "graphics/window.h"
#include "host/host.h"
#include "mac/host_mac_gl.h"
#include "host/platform.h"
#include "mac/mac.h"
#include "machine_fixture.h"
#include "xvfb_fixture.h"
#include "stdlib/stdlib.h"

namespace {

// Formats the line the binding logs for one entry point; the address is cut to unsigned as "%x"
// reads it, so on a 64-bit build only its low 32 bits show, for example "name = 1234abcd\n".
std::string hexLine(const char* name, void* address)
{
    char text[96];
    snprintf(text, sizeof text, "%s = %x\n", name, (unsigned)(uintptr_t)address);
    return text;
}

// Adds nothing to MachineFixture; each test uses its context, stack and captured log.
struct MacGl : MachineFixture {};

TEST_F(MacGl, BindingLogsBothAddresses)
{
    // Both pointers start null, so the comparisons below see only what initGLprocs wrote.
    MacGlProcs procs = {nullptr, nullptr};
    initGLprocs(context, &procs);
    // The library's own answers, asked independently.
    void* active = (void*)glXGetProcAddress((const GLubyte*)"glActiveTextureARB");
    void* coord = (void*)glXGetProcAddress((const GLubyte*)"glMultiTexCoord2fARB");
    EXPECT_EQ((void*)procs.activeTextureARB, active);
    EXPECT_EQ((void*)procs.multiTexCoord2fARB, coord);
    // The log must hold exactly these two lines, active-texture first, and nothing else.
    EXPECT_EQ(takeLog(), hexLine("activeTextureARBProc", active) + hexLine("multiTexCoord2fARBProc", coord));
}

TEST_F(MacGl, BindingIsQuietOnChannelsOtherThanDiagnostics)
{
    // With the diagnostics channel masked out, the binding's address lines must not reach the log.
    termSetmask(context->term, ~LOG_DIAG);
    MacGlProcs procs = {nullptr, nullptr};
    initGLprocs(context, &procs);
    EXPECT_EQ(takeLog(), "");
}

TEST_F(MacGl, NativesBindOnceTheWayTheBuildSays)
{
    macBind();
    ASSERT_EQ(unixhookStart(context), 0);
    context->host->started = 1;   // the hooks are stopped at shutdown
    ASSERT_EQ(stdlibBuf(context), 0);
    ASSERT_EQ(bitmapInit(context), 0);
    ASSERT_EQ(windowInit(context), 0);
    ASSERT_EQ(glInit(context), 0);
    // Drops what setup logged, so the log read below holds only what the two native calls wrote.
    takeLog();
    // No context is current: OpenGL ignores the calls.
    pushInt(GL_TEXTURE1_ARB);
    // The native gives integer 0 back whether or not a GL context is current.
    EXPECT_EQ(callLink("glActiveTextureARB"), valInt(0));
    pop();
    pushInt(GL_TEXTURE1_ARB);
    stackPush(thread, valFloat(0.25f));
    stackPush(thread, valFloat(0.5f));
    EXPECT_EQ(callLink("glMultiTexCoord2fARB"), valInt(0));
    pop();
    std::string log = takeLog();
    // Which of the two results holds depends on the layer the build chose.
    if (platformBindsGlProcs()) {
        // Bound at the first call of either, both at once, logged once.
        void* active = (void*)glXGetProcAddress((const GLubyte*)"glActiveTextureARB");
        void* coord = (void*)glXGetProcAddress((const GLubyte*)"glMultiTexCoord2fARB");
        EXPECT_EQ(log, hexLine("activeTextureARBProc", active) + hexLine("multiTexCoord2fARBProc", coord));
    } else {
        EXPECT_EQ(log, "");   // linked: nothing to look up
    }
}

TEST_F(MacGl, BoundEntryPointsReachOpenGL)
{
    PrivateXvfb x;
    // Skips rather than fails where no Xvfb can be started.
    if (!x.start()) GTEST_SKIP() << "no Xvfb";
    // A null name opens the display named by the DISPLAY environment variable.
    Display* display = XOpenDisplay(nullptr);
    if (!display) GTEST_SKIP() << "no display";
    // The GL context needs an RGBA visual; the list ends with None.
    int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, None};
    XVisualInfo* visual = glXChooseVisual(display, DefaultScreen(display), attributes);
    if (!visual) {
        XCloseDisplay(display);
        GTEST_SKIP() << "no GLX visual";
    }
    Window root = RootWindow(display, visual->screen);
    XSetWindowAttributes wa = {};
    // The window's colormap must match the chosen visual, which may differ from the root window's.
    wa.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
    Window window = XCreateWindow(display, root, 0, 0, 16, 16, 0, visual->depth, InputOutput, visual->visual,
                                  CWColormap, &wa);
    // True asks for direct rendering; the null argument shares no display lists.
    GLXContext gl = glXCreateContext(display, visual, nullptr, True);
    ASSERT_NE(gl, nullptr);
    // Calls through the bound pointers reach OpenGL only while a context is current.
    ASSERT_TRUE(glXMakeCurrent(display, window, gl));

    MacGlProcs procs = {nullptr, nullptr};
    initGLprocs(context, &procs);
    ASSERT_NE(procs.activeTextureARB, nullptr);
    ASSERT_NE(procs.multiTexCoord2fARB, nullptr);
    procs.activeTextureARB(GL_TEXTURE1_ARB);
    GLint unit = 0;
    // Read back through the linked OpenGL to prove the bound call took effect.
    glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &unit);
    EXPECT_EQ(unit, GL_TEXTURE1_ARB);
    // The coordinates of unit 1 change, those of unit 0 do not.
    procs.multiTexCoord2fARB(GL_TEXTURE1_ARB, 0.25f, 0.5f);
    GLfloat coords[4] = {-1, -1, -1, -1};
    glGetFloatv(GL_CURRENT_TEXTURE_COORDS, coords);
    EXPECT_EQ(coords[0], 0.25f);
    EXPECT_EQ(coords[1], 0.5f);
    // The r and q coordinates keep their initial values of 0 and 1.
    EXPECT_EQ(coords[2], 0.0f);
    EXPECT_EQ(coords[3], 1.0f);
    procs.activeTextureARB(GL_TEXTURE0_ARB);
    // Unit 0 is active again, so these coordinates are still the initial ones.
    glGetFloatv(GL_CURRENT_TEXTURE_COORDS, coords);
    EXPECT_EQ(coords[0], 0.0f);
    EXPECT_EQ(coords[1], 0.0f);

    // The context is released before it is destroyed, and the rest goes in reverse order of
    // creation.
    glXMakeCurrent(display, None, nullptr);
    glXDestroyContext(display, gl);
    XDestroyWindow(display, window);
    XFreeColormap(display, wa.colormap);
    XFree(visual);
    XCloseDisplay(display);
}

}  // namespace
