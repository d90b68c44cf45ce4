// Per-machine paths (current and user directory) and file streams.
// (Seed declarations; the filesystem module completes this header.)
#ifndef YRL_UTIL_FILESYSTEM_H
#define YRL_UTIL_FILESYSTEM_H

#include <cstdio>

struct Filesystem {
    char* currentDirectory;   // absolute, ends with "/"
    char* userDirectory;      // ends with "/", or null
};

struct FileStream {
    Filesystem* filesystem;
    FILE* file;               // null while no file is open
};

Filesystem* filesystemCreate(const char* userDirectory);
void filesystemDelete(Filesystem* filesystem);

#endif
