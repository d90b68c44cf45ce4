// Opening a library at first use.
#include "host/host_dl.h"

#include <dlfcn.h>
#if defined(__SSE__)
#include <xmmintrin.h>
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
