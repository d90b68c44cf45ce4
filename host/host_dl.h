// Shared libraries that only some programs need (OpenGL, ALSA, the time
// stretcher) are opened at their first use: a program that never opens a
// window or a sound device neither maps them nor pays for loading them.
//
// Each such library has one list of the functions we call (an X-macro in
// its own header) that gives both the table of function pointers, typed from
// the library's own declarations, and the names looked up when it opens.
#ifndef YRL_HOST_HOST_DL_H
#define YRL_HOST_HOST_DL_H

struct HostDlLibrary {
    const char* const* files;     // file names tried in order, null-ended
    const char* const* symbols;   // names of the functions, null-ended
    void** slots;                 // one per symbol, filled on success
    int state;                    // 0 not tried yet, 1 open, -1 failed
};

// 0 once every symbol is bound; -1 when no file opens or a symbol is missing
// (then every slot is null and later calls fail at once without retrying).
int hostDlLoad(HostDlLibrary* library);

// File names of each library, in the order tried, for the system the
// program is built for (null-ended).
extern const char* const hostDlFilesX11[];
extern const char* const hostDlFilesGl[];
extern const char* const hostDlFilesGlu[];
extern const char* const hostDlFilesSoundtouch[];
#ifndef __APPLE__
extern const char* const hostDlFilesAlsa[];
#endif

// A function that only some versions of an open library have, or null.
void* hostDlFind(HostDlLibrary* library, const char* name);

// Slot declaration and symbol name for the X-macro lists.
#define HOST_DL_SLOT(name) decltype(&::name) name;
#define HOST_DL_NAME(name) #name,

#endif
