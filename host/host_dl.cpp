// Opening a library at first use.
#include "host/host_dl.h"

#include <dlfcn.h>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#ifdef __APPLE__
// X11, GL and GLU are those of XQuartz, under /usr/X11, or under /opt/X11
// alone where the system keeps /usr closed; the time stretcher comes from a
// package manager. macOS has no ALSA.
const char* const hostDlFilesX11[] = {"/usr/X11/lib/libX11.6.dylib", "/usr/X11/lib/libX11.dylib",
                                      "/opt/X11/lib/libX11.6.dylib", nullptr};
const char* const hostDlFilesGl[] = {"/usr/X11/lib/libGL.1.dylib", "/usr/X11/lib/libGL.dylib",
                                     "/opt/X11/lib/libGL.1.dylib", nullptr};
const char* const hostDlFilesGlu[] = {"/usr/X11/lib/libGLU.1.dylib", "/usr/X11/lib/libGLU.dylib",
                                      "/opt/X11/lib/libGLU.1.dylib", nullptr};
const char* const hostDlFilesSoundtouch[] = {"libSoundTouchDll.dylib", "/opt/homebrew/lib/libSoundTouchDll.dylib",
                                             "/opt/local/lib/libSoundTouchDll.dylib", nullptr};
#else
const char* const hostDlFilesX11[] = {"libX11.so.6", "libX11.so", nullptr};
const char* const hostDlFilesGl[] = {"libGL.so.1", "libGL.so", nullptr};
const char* const hostDlFilesGlu[] = {"libGLU.so.1", "libGLU.so", nullptr};
const char* const hostDlFilesSoundtouch[] = {"libSoundTouchDll.so.1", "libSoundTouchDll.so", nullptr};
const char* const hostDlFilesAlsa[] = {"libasound.so.2", "libasound.so", nullptr};
#endif

int hostDlLoad(HostDlLibrary* library)
{
    if (library->state) return library->state > 0 ? 0 : -1;
    library->state = -1;
    // Some libraries are built to flush denormals to zero when they load; the
    // float natives must keep their IEEE results, so the mode is restored.
#if defined(__SSE__)
    unsigned int csr = _mm_getcsr();
#endif
    void* handle = nullptr;
    for (const char* const* file = library->files; *file && !handle; file++)
        handle = dlopen(*file, RTLD_NOW | RTLD_LOCAL);
#if defined(__SSE__)
    _mm_setcsr(csr);
#endif
    if (!handle) return -1;
    int n = 0;
    for (; library->symbols[n]; n++) {
        void* p = dlsym(handle, library->symbols[n]);
        if (!p) {
            for (int i = 0; i < n; i++) library->slots[i] = nullptr;
            dlclose(handle);
            return -1;
        }
        library->slots[n] = p;
    }
    library->state = 1;   // stays open until the process ends
    return 0;
}

void* hostDlFind(HostDlLibrary* library, const char* name)
{
    if (library->state <= 0) return nullptr;
    for (const char* const* file = library->files; *file; file++) {
        // Only a file already open answers; the open one stays open.
        void* handle = dlopen(*file, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
        if (!handle) continue;
        void* p = dlsym(handle, name);
        dlclose(handle);
        return p;
    }
    return nullptr;
}
