// Placeholder until the filesystem module lands.
#include "util/filesystem.h"
#include <cstdlib>

Filesystem* filesystemCreate(const char*) { return (Filesystem*)calloc(1, sizeof(Filesystem)); }
void filesystemDelete(Filesystem* filesystem) { free(filesystem); }
