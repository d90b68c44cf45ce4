// Per-machine paths and file streams.
#define _FILE_OFFSET_BITS 64   // files above 2 GiB on 32-bit builds too

#include "util/filesystem.h"
#include "util/util.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

// A heap copy of a directory path with slashes only and a "/" at its end.
static char* filesystemDirectory(const char* path)
{
    char* copy = stringRemoveBackslash((char*)path, 0);
    if (!copy) return nullptr;
    size_t n = strlen(copy);
    if (n && copy[n - 1] == '/') return copy;
    return stringCat(copy, 1, (char*)"/", 0);
}

Filesystem* filesystemCreate(const char* userDirectory)
{
    Filesystem* filesystem = (Filesystem*)calloc(1, sizeof(Filesystem));
    if (!filesystem) return nullptr;
    char buffer[1025];
    char* working = getcwd(buffer, sizeof buffer) ? stringCopy(buffer) : nullptr;
    if (!working && errno == ERANGE) working = getcwd(nullptr, 0);  // longer than the buffer
    // An unreachable working directory (removed, no permission) leaves the root.
    filesystem->currentDirectory = filesystemDirectory(working ? working : "/");
    free(working);
    if (userDirectory) filesystem->userDirectory = filesystemDirectory(userDirectory);
    if (!filesystem->currentDirectory || (userDirectory && !filesystem->userDirectory)) {
        filesystemDelete(filesystem);
        return nullptr;
    }
    return filesystem;
}

void filesystemDelete(Filesystem* filesystem)
{
    if (!filesystem) return;
    free(filesystem->currentDirectory);
    free(filesystem->userDirectory);
    free(filesystem);
}

int filesystemIsAbsolute(Filesystem*, const char* path)
{
    if (!path) return 0;
    if (path[0] == '/' || path[0] == '\\') return 1;
    // Drive letter form "X:/".
    return path[0] && path[1] == ':' && (path[2] == '/' || path[2] == '\\');
}

// Removes "." components and each ".." with the component before it, for
// those followed by a "/"; the last component is kept as it is. Done in
// place as a stack of components, which gives the same path as removing the
// leftmost "/./" or "/../" again and again, in one pass.
char* filesystemCleanfullpath(char* path)
{
    if (!path) return nullptr;
    char* slash = strchr(path, '/');
    if (!slash) return path;
    size_t root = (size_t)(slash - path);   // length of the part before the first "/"
    size_t w = root;                        // end of the cleaned part
    size_t r = root;                        // the "/" that starts the next component
    for (;;) {
        size_t start = r + 1;
        size_t end = start;
        while (path[end] && path[end] != '/') end++;
        size_t n = end - start;
        if (!path[end]) {
            // Last component: kept as it is.
            memmove(path + w, path + r, n + 1);
            path[w + n + 1] = 0;
            return path;
        }
        if (n == 1 && path[start] == '.') {
            // "/./": dropped.
        } else if (n == 2 && path[start] == '.' && path[start + 1] == '.') {
            if (w == root) {        // climbs above the root
                free(path);
                return nullptr;
            }
            do w--; while (path[w] != '/');   // back to the "/" before the top one
        } else {
            memmove(path + w, path + r, n + 1);
            w += n + 1;
        }
        r = end;
    }
}

char* filesystemGetfullpath(Filesystem* filesystem, const char* path)
{
    char* clean = stringRemoveBackslash((char*)path, 0);
    if (!clean || filesystemIsAbsolute(filesystem, clean)) return clean;
    return filesystemCleanfullpath(stringCat(filesystem->currentDirectory, 0, clean, 1));
}

char* filesystemGetrealpath(Filesystem* filesystem, const char* path, int mode)
{
    if (!path) return nullptr;
    size_t n = strlen(path);
    bool directory = n && (path[n - 1] == '/' || path[n - 1] == '\\');
    if (mode == FILESYSTEM_FILE && (!n || directory)) return nullptr;
    if (mode == FILESYSTEM_DIRECTORY && n && !directory) return nullptr;
    return filesystemGetfullpath(filesystem, path);
}

int filesystemSetcurrentpath(Filesystem* filesystem, const char* path)
{
    char* directory = filesystemGetrealpath(filesystem, path, FILESYSTEM_DIRECTORY);
    if (!directory) return 0;
    free(filesystem->currentDirectory);
    filesystem->currentDirectory = directory;
    return 1;
}

static int filesystemMkdir(const char* path)
{
    if (!*path) return 0;   // the root, before the first "/"
    if (!mkdir(path, 0777)) return 0;
    // An existing directory is what was asked for.
    struct stat status;
    if (errno == EEXIST && !stat(path, &status) && S_ISDIR(status.st_mode)) return 0;
    return -1;
}

int filesystemMakedirs(Filesystem* filesystem, const char* path)
{
    // A path without a separator names no directory; any other is taken
    // from the machine's current directory when relative.
    if (!path || !strpbrk(path, "/\\")) return -1;
    char* full = filesystemGetfullpath(filesystem, path);
    if (!full) return -1;
    char* last = strrchr(full, '/');
    if (!last) {
        free(full);
        return -1;
    }
    *last = 0;
    size_t end = (size_t)(last - full);
    size_t target = end;
    // Walk up until a directory can be made, then back down making each
    // child once more; iterative so that a long path cannot exhaust the stack.
    while (filesystemMkdir(full)) {
        while (end > 0 && full[end - 1] != '/') end--;
        if (!end) {
            free(full);
            return -1;
        }
        full[--end] = 0;
    }
    while (end < target) {
        full[end] = '/';
        while (full[end]) end++;
        if (filesystemMkdir(full)) {
            free(full);
            return -1;
        }
    }
    free(full);
    return 0;
}

FileStream* fileCreate(Filesystem* filesystem)
{
    FileStream* stream = (FileStream*)calloc(1, sizeof(FileStream));
    if (stream) stream->filesystem = filesystem;
    return stream;
}

void fileClose(FileStream* stream)
{
    if (!stream || !stream->file) return;
    fclose(stream->file);
    stream->file = nullptr;
}

void fileDelete(FileStream* stream)
{
    if (!stream) return;
    fileClose(stream);
    free(stream);
}

// A failure that the allocator or the system's lack of memory caused (the
// copies of the path, fopen's own) says so apart from a missing file.
static int fileOpen(FileStream* stream, const char* path, const char* mode, bool makeDirs)
{
    fileClose(stream);
    errno = 0;
    char* real = filesystemGetrealpath(stream->filesystem, path, FILESYSTEM_FILE);
    if (!real) return errno == ENOMEM ? FILE_OUT_OF_MEMORY : -1;
    stream->file = fopen(real, mode);
    if (!stream->file && makeDirs && !filesystemMakedirs(stream->filesystem, real))
        stream->file = fopen(real, mode);
    int error = errno;
    free(real);
    if (stream->file) return 0;
    return error == ENOMEM ? FILE_OUT_OF_MEMORY : -1;
}

int fileOpenread(FileStream* stream, const char* path)
{
    return fileOpen(stream, path, "rb", false);
}

int fileOpenwrite(FileStream* stream, const char* path)
{
    return fileOpen(stream, path, "wb", true);
}

int fileOpenappend(FileStream* stream, const char* path)
{
    return fileOpen(stream, path, "ab", true);
}

char* fileLoadcontent(Filesystem* filesystem, const char* path, int64_t* length, int* outOfMemory)
{
    *outOfMemory = 0;
    FileStream* stream = fileCreate(filesystem);
    int r = stream ? fileOpenread(stream, path) : FILE_OUT_OF_MEMORY;
    char* content = r ? nullptr : fileGetcontentChecked(stream, length, outOfMemory);
    if (r == FILE_OUT_OF_MEMORY) *outOfMemory = 1;
    fileDelete(stream);
    return content;
}

char* fileGetcontent(FileStream* stream, int64_t* length)
{
    int outOfMemory = 0;
    return fileGetcontentChecked(stream, length, &outOfMemory);
}

char* fileGetcontentChecked(FileStream* stream, int64_t* length, int* outOfMemory)
{
    *outOfMemory = 0;
    if (!stream || !stream->file) return nullptr;
    // The size is only a first guess: read until the end, so that files
    // whose size is not known in advance (pipes, /proc) come whole too. No
    // more than the longest string is read: a file that never ends
    // (/dev/zero) fails then, as an unreadable one does.
    const size_t limit = (size_t)STR_MAX;
    int64_t guess = fileSize(stream);
    bool failed = (uint64_t)guess > (uint64_t)limit;
    size_t capacity = failed ? 0 : (size_t)guess + 2;   // room to see the end without growing
    size_t size = 0;
    char* data = failed ? nullptr : (char*)malloc(capacity);
    if (!failed && !data) *outOfMemory = 1;
    failed = failed || !data;
    while (!failed) {
        if (size + 1 >= capacity) {
            if (size > limit) {
                failed = true;
                break;
            }
            // The last step stops one byte past the limit: enough to tell.
            size_t grown = capacity > limit / 2 ? limit + 2 : capacity * 2;
            char* bigger = (char*)realloc(data, grown);
            if (!bigger) {
                *outOfMemory = 1;
                failed = true;
                break;
            }
            data = bigger;
            capacity = grown;
        }
        size_t got = fread(data + size, 1, capacity - 1 - size, stream->file);
        size += got;
        if (!got) {
            failed = ferror(stream->file) != 0;
            break;
        }
    }
    fileClose(stream);
    if (failed) {
        free(data);
        return nullptr;
    }
    data[size] = 0;
    if (length) *length = (int64_t)size;
    return data;
}

int fileNextchar(FileStream* stream)
{
    if (!stream || !stream->file) return -1;
    int c = fgetc(stream->file);
    return c == EOF ? -1 : c;
}

int64_t fileRead(FileStream* stream, char* buffer, int64_t n)
{
    if (!stream || !stream->file || !buffer || n <= 0) return -1;
    if ((uint64_t)n > (uint64_t)SIZE_MAX) n = (int64_t)SIZE_MAX;
    size_t got = fread(buffer, 1, (size_t)n, stream->file);
    return got ? (int64_t)got : -1;
}

int fileSeek(FileStream* stream, int64_t offset)
{
    if (!stream || !stream->file) return -1;
    if (offset < 0) return -1;
    return fseeko(stream->file, (off_t)offset, SEEK_SET) ? -1 : 0;
}

int fileWrite(FileStream* stream, const char* bytes, int64_t n)
{
    if (!stream || !stream->file || n <= 0) return 0;
    if (!bytes || (uint64_t)n > (uint64_t)SIZE_MAX) return -1;
    size_t put = fwrite(bytes, 1, (size_t)n, stream->file);
    // Bytes that the flush cannot write are not written either.
    if (fflush(stream->file)) return -1;
    return put < (size_t)n ? -1 : 0;
}

int64_t fileSize(FileStream* stream)
{
    if (!stream || !stream->file) return 0;
    int64_t size = 0;
    if (!fseeko(stream->file, 0, SEEK_END)) {
        off_t end = ftello(stream->file);
        if (end > 0) size = (int64_t)end;
    }
    fseeko(stream->file, 0, SEEK_SET);
    return size;
}

// ---------------------------------------------------------------------------
// Whole-file saves.

// As many links as the system itself follows in one path.
static const int FILESYSTEM_LINKS_MAX = 40;

// The path's directory part, "/" included, followed by name.
static char* filesystemBeside(const char* path, const char* name, size_t nameLength)
{
    const char* slash = strrchr(path, '/');
    size_t directory = slash ? (size_t)(slash - path) + 1 : 0;
    char* result = (char*)malloc(directory + nameLength + 1);
    if (!result) return nullptr;
    memcpy(result, path, directory);
    memcpy(result + directory, name, nameLength);
    result[directory + nameLength] = 0;
    return result;
}

// The file that an absolute path names once its symbolic links are followed
// (consumes path); null when they loop or cannot be read.
static char* filesystemFollowlinks(char* path)
{
    for (int hops = 0;; hops++) {
        struct stat status;
        if (lstat(path, &status) || !S_ISLNK(status.st_mode)) return path;
        if (hops == FILESYSTEM_LINKS_MAX) {
            free(path);
            return nullptr;
        }
        char* target = nullptr;
        ssize_t length = -1;
        // Some file systems give links no size: grow until the target fits.
        for (size_t size = 256; size <= (size_t)1 << 20; size *= 2) {
            free(target);
            target = (char*)malloc(size);
            if (!target) break;
            length = readlink(path, target, size);
            if (length < 0 || (size_t)length < size) break;
            length = -1;
        }
        char* next = nullptr;
        if (target && length >= 0)
            next = target[0] == '/' ? stringBinaryCopy(target, length) : filesystemBeside(path, target, (size_t)length);
        free(target);
        free(path);
        if (!next) return nullptr;
        path = next;
    }
}

// A new file beside target, made by this call and opened for writing with
// the mode a plain create gives; its descriptor, or -1 (errno set).
static int fileCreatebeside(const char* target, char** temp)
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    // Distinct per process, per moment and per thread (the local's address);
    // O_EXCL makes any collision a retry, never a shared file.
    uint32_t seed = (uint32_t)getpid() * 2654435761u ^ (uint32_t)now.tv_nsec ^ (uint32_t)(uintptr_t)&now;
    for (uint32_t attempt = 0; attempt < 64; attempt++) {
        char name[32];
        int length = snprintf(name, sizeof name, ".yrl-%08x.tmp", seed + attempt * 0x9E3779B9u);
        *temp = filesystemBeside(target, name, (size_t)length);
        if (!*temp) {
            errno = ENOMEM;
            return -1;
        }
        int fd = open(*temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return fd;
        int error = errno;
        free(*temp);
        *temp = nullptr;
        errno = error;
        if (error != EEXIST) return -1;
    }
    return -1;
}

static int fileWriteall(int fd, const char* bytes, int64_t n)
{
    while (n > 0) {
        size_t piece = (uint64_t)n > (uint64_t)(SSIZE_MAX / 2) ? (size_t)(SSIZE_MAX / 2) : (size_t)n;
        ssize_t put = write(fd, bytes, piece);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return -1;
        bytes += put;
        n -= put;
    }
    return 0;
}

// Room on the disk for the first n bytes of an open regular file of length
// have, taken before any byte of it changes; 0, or -1 with the file as it
// was.
static int fileReserve(int fd, off_t have, int64_t n)
{
    if (n == 0) return 0;
#ifdef __APPLE__
    int error = EOPNOTSUPP;
#else
    int error = posix_fallocate(fd, 0, (off_t)n);
#endif
    if (!error) return 0;
    // A file system that cannot reserve still holds the blocks of the old
    // content: a content no longer than it fits there; a longer one might
    // not, and is refused rather than cut.
    if ((error == EOPNOTSUPP || error == EINVAL || error == ENOSYS) && n <= (int64_t)have) return 0;
    // A reservation that stopped part way may have lengthened the file.
    struct stat now;
    if (!fstat(fd, &now) && now.st_size != have && ftruncate(fd, have)) {}
    return -1;
}

// Writes over the file where it stands: for what cannot be replaced by
// another file (a device, a pipe) and for a file whose folder is closed to
// new files. A regular file is cut to the new length only after the whole
// content is written into room reserved first.
static int fileSaveinplace(const char* target, const char* bytes, int64_t n)
{
    int fd = open(target, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat status;
    bool regular = !fstat(fd, &status) && S_ISREG(status.st_mode);
    int result = regular ? fileReserve(fd, status.st_size, n) : 0;
    if (!result) result = fileWriteall(fd, bytes, n);
    if (!result && regular && ftruncate(fd, (off_t)n)) result = -1;
    if (close(fd)) result = -1;
    return result;
}

int fileSavecontent(Filesystem* filesystem, const char* path, const char* bytes, int64_t n)
{
    if (n < 0 || (n && !bytes)) return -1;
    char* real = filesystemGetrealpath(filesystem, path, FILESYSTEM_FILE);
    char* target = real ? filesystemFollowlinks(real) : nullptr;
    if (!target) return -1;
    struct stat old;
    bool exists = !stat(target, &old);
    if (exists && !S_ISREG(old.st_mode)) {
        int status = S_ISDIR(old.st_mode) ? -1 : fileSaveinplace(target, bytes, n);
        free(target);
        return status;
    }
    // The new file would need only the folder's write bit: a file its user
    // may not write stays as it is, as the shell leaves it.
    if (exists && faccessat(AT_FDCWD, target, W_OK, AT_EACCESS)) {
        free(target);
        return -1;
    }
    char* temp = nullptr;
    int fd = fileCreatebeside(target, &temp);
    if (fd < 0 && errno == ENOENT && !exists && !filesystemMakedirs(filesystem, target))
        fd = fileCreatebeside(target, &temp);
    if (fd < 0) {
        int status = exists && (errno == EACCES || errno == EPERM) ? fileSaveinplace(target, bytes, n) : -1;
        free(target);
        return status;
    }
    int status = 0;
    if (exists) {
        // The owner where the system lets us give it (the mode after it,
        // since a change of owner clears the set-id bits).
        struct stat made;
        if (!fstat(fd, &made) && (made.st_uid != old.st_uid || made.st_gid != old.st_gid) &&
            fchown(fd, old.st_uid, old.st_gid)) {}
        if (fchmod(fd, old.st_mode & 07777)) status = -1;
    }
    if (!status) status = fileWriteall(fd, bytes, n);
    if (!status && fsync(fd)) status = -1;
    if (close(fd)) status = -1;
    if (!status && rename(temp, target)) status = -1;
    if (status) unlink(temp);
    free(temp);
    free(target);
    return status;
}

int filePrintf(FileStream* stream, const char* format, ...)
{
    if (!stream || !stream->file) return 0;
    va_list arguments;
    va_start(arguments, format);
    int result = vfprintf(stream->file, format, arguments);
    va_end(arguments);
    return result;
}
