// Per-machine paths (current and user directory) and file streams.
// A machine never changes the process's working directory: every relative
// path is resolved against its own Filesystem.
#ifndef YRL_UTIL_FILESYSTEM_H
#define YRL_UTIL_FILESYSTEM_H

#include <cstdint>
#include <cstdio>

struct Filesystem {
    char* currentDirectory;   // absolute, ends with "/"
    char* userDirectory;      // ends with "/", or null
    // Asked when an open failed with error: non-zero when the owner may have
    // freed descriptors since, so that the open is tried once more. Null: never.
    int (*retryOpen)(void* owner, int error);
    void* owner;
};

struct FileStream {
    Filesystem* filesystem;
    FILE* file;               // null while no file is open
};

// Modes of filesystemGetrealpath.
enum {
    FILESYSTEM_FILE = 0,      // refuses "" and a path ending with "/"
    FILESYSTEM_DIRECTORY = 1, // refuses a non-empty path not ending with "/"
    FILESYSTEM_ANY = 2
};

// Paths. Every path handed in is read with backslashes taken as slashes.
// Path results are new strings, freed with stringRelease (util/util.h).
Filesystem* filesystemCreate(const char* userDirectory);   // null on allocation failure
void filesystemDelete(Filesystem* filesystem);             // null is ignored
int filesystemIsAbsolute(Filesystem* filesystem, const char* path);
// Consumes path (an absolute path); null when it climbs above the root.
char* filesystemCleanfullpath(char* path);
char* filesystemGetfullpath(Filesystem* filesystem, const char* path);
char* filesystemGetrealpath(Filesystem* filesystem, const char* path, int mode);
int filesystemSetcurrentpath(Filesystem* filesystem, const char* path);  // 1 or 0
int filesystemMakedirs(Filesystem* filesystem, const char* path);       // 0 or -1

// Streams.
FileStream* fileCreate(Filesystem* filesystem);   // null on allocation failure
void fileDelete(FileStream* stream);              // null is ignored
void fileClose(FileStream* stream);
// The opens return 0, -1, or FILE_OUT_OF_MEMORY when memory ran out.
enum { FILE_OUT_OF_MEMORY = -2 };
int fileOpenread(FileStream* stream, const char* path);
int fileOpenwrite(FileStream* stream, const char* path);
int fileOpenappend(FileStream* stream, const char* path);
// Opens a regular file for reading; anything else (a FIFO, a device, a
// folder) is refused without being waited for.
int fileOpenregular(FileStream* stream, const char* path);
// The whole open file, NUL after it; closes the file. Null when no file is
// open, on a read error, when the file holds more than STR_MAX bytes
// (util/util.h) or when memory runs out.
char* fileGetcontent(FileStream* stream, int64_t* length);
// The same, telling a failure of the allocator (*outOfMemory 1) from the others (0).
char* fileGetcontentChecked(FileStream* stream, int64_t* length, int* outOfMemory);
// The whole file named by path, opened and read as above, with the same
// report of a failure of the allocator.
char* fileLoadcontent(Filesystem* filesystem, const char* path, int64_t* length, int* outOfMemory);
// Reads start at the current position whatever an earlier read met: bytes
// added since the end was seen are read.
int fileNextchar(FileStream* stream);                       // 0..255, or -1
int64_t fileRead(FileStream* stream, char* buffer, int64_t n);  // count, or -1
// Up to n bytes (n > 0) in a new buffer, grown as they come: a file whose
// status tells no size (a pipe, /proc) is read as far as it gives. Null with
// *length 0 when nothing was read; null with *outOfMemory 1 when memory ran
// out.
char* fileReadupto(FileStream* stream, int64_t n, int64_t* length, int* outOfMemory);
// The size in the status of the open file from its current position on: -1
// when the file is no regular one or tells nothing.
int64_t fileLeft(FileStream* stream);
int fileSeek(FileStream* stream, int64_t offset);           // 0 or -1
int fileWrite(FileStream* stream, const char* bytes, int64_t n);  // 0 or -1
int64_t fileSize(FileStream* stream);
// Replaces the whole file named by path (its missing directories created)
// by the n bytes, or leaves it as it was: the bytes go to a new file beside
// it that takes its place only once it is complete on disk, so a failed save
// (a full disk) leaves neither a cut file nor a stray one. The file keeps its
// mode (a new one gets what a plain create gives); a symbolic link stays and
// its target is replaced. The file keeps its owner and group too: where the
// new file cannot take them, the file is written where it stands. 0 or -1.
int fileSavecontent(Filesystem* filesystem, const char* path, const char* bytes, int64_t n);
// Appends the n bytes to the file named by path (created with its missing
// directories); 0, or -1 with the file at its old length.
int fileAppendcontent(Filesystem* filesystem, const char* path, const char* bytes, int64_t n);
int filePrintf(FileStream* stream, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

#endif
