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

// An open that failed for want of descriptors is tried once more when the
// owner may have freed some (dropped handles that only a collection closes).
static bool filesystemRetry(Filesystem* filesystem, int error)
{
    return filesystem && filesystem->retryOpen && filesystem->retryOpen(filesystem->owner, error);
}

static FILE* fileFopen(Filesystem* filesystem, const char* real, const char* mode)
{
    FILE* file = fopen(real, mode);
    if (!file && filesystemRetry(filesystem, errno)) file = fopen(real, mode);
    return file;
}

// A descriptor, or -1 with errno set.
static int fileOpenfd(Filesystem* filesystem, const char* real, int flags, mode_t mode)
{
    int fd = open(real, flags, mode);
    if (fd < 0 && filesystemRetry(filesystem, errno)) fd = open(real, flags, mode);
    return fd;
}

// A failure that the allocator or the system's lack of memory caused (the
// copies of the path, fopen's own) says so apart from a missing file.
static int fileOpen(FileStream* stream, const char* path, const char* mode, bool makeDirs)
{
    fileClose(stream);
    errno = 0;
    char* real = filesystemGetrealpath(stream->filesystem, path, FILESYSTEM_FILE);
    if (!real) return errno == ENOMEM ? FILE_OUT_OF_MEMORY : -1;
    stream->file = fileFopen(stream->filesystem, real, mode);
    if (!stream->file && makeDirs && !filesystemMakedirs(stream->filesystem, real))
        stream->file = fileFopen(stream->filesystem, real, mode);
    int error = errno;
    free(real);
    // A folder opens for reading, yet holds no bytes to read.
    struct stat status;
    if (stream->file && !makeDirs && !fstat(fileno(stream->file), &status) && S_ISDIR(status.st_mode)) fileClose(stream);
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

int fileOpenregular(FileStream* stream, const char* path)
{
    fileClose(stream);
    errno = 0;
    char* real = filesystemGetrealpath(stream->filesystem, path, FILESYSTEM_FILE);
    if (!real) return errno == ENOMEM ? FILE_OUT_OF_MEMORY : -1;
    // Examined before it is opened: the open of a FIFO waits for a writer,
    // that of a device may act on it.
    struct stat status;
    int fd = -1;
    if (!stat(real, &status) && S_ISREG(status.st_mode))
        fd = fileOpenfd(stream->filesystem, real, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    free(real);
    if (fd < 0) return errno == ENOMEM ? FILE_OUT_OF_MEMORY : -1;
    // What was opened may have replaced what was examined.
    int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &status) || !S_ISREG(status.st_mode) || flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK)) {
        close(fd);
        return -1;
    }
    stream->file = fdopen(fd, "rb");
    if (stream->file) return 0;
    int error = errno;
    close(fd);
    return error == ENOMEM ? FILE_OUT_OF_MEMORY : -1;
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

// Up to most bytes from the current position into a buffer of first bytes
// at the start, doubled as they come, with a NUL after them; stops at the
// end of what the file gives now. Null when memory runs out (*outOfMemory 1)
// or on a read error.
static char* fileGather(FILE* file, size_t first, size_t most, size_t* size, int* outOfMemory)
{
    *size = 0;
    size_t room = first < 1 ? 1 : first > most ? most : first;
    char* data = (char*)malloc(room + 1);
    if (!data) {
        *outOfMemory = 1;
        return nullptr;
    }
    // The end met by an earlier read is no end for this one.
    clearerr(file);
    while (*size < most) {
        if (*size == room) {
            size_t grown = room > most / 2 ? most : room * 2;
            char* bigger = (char*)realloc(data, grown + 1);
            if (!bigger) {
                free(data);
                *outOfMemory = 1;
                return nullptr;
            }
            data = bigger;
            room = grown;
        }
        size_t got = fread(data + *size, 1, room - *size, file);
        *size += got;
        if (!got) {
            if (!ferror(file)) break;
            free(data);
            return nullptr;
        }
    }
    data[*size] = 0;
    return data;
}

char* fileGetcontentChecked(FileStream* stream, int64_t* length, int* outOfMemory)
{
    *outOfMemory = 0;
    if (!stream || !stream->file) return nullptr;
    // The size is only a first guess: read until the end, so that files
    // whose size is not known in advance (pipes, /proc) come whole too. No
    // more than the longest string is read: a file that never ends
    // (/dev/zero) fails then, as an unreadable one does; reading one byte
    // past the limit is enough to tell.
    const size_t limit = (size_t)STR_MAX;
    int64_t guess = fileSize(stream);
    size_t size = 0;
    char* data = (uint64_t)guess > (uint64_t)limit
                     ? nullptr
                     : fileGather(stream->file, (size_t)guess + 1, limit + 1, &size, outOfMemory);
    fileClose(stream);
    if (data && size > limit) {
        free(data);
        data = nullptr;
    }
    if (data && length) *length = (int64_t)size;
    return data;
}

char* fileReadupto(FileStream* stream, int64_t n, int64_t* length, int* outOfMemory)
{
    // A first piece that most reads fill at once, without reserving n.
    const size_t PIECE = 65536;
    *outOfMemory = 0;
    *length = 0;
    if (!stream || !stream->file || n <= 0) return nullptr;
    size_t most = (uint64_t)n >= (uint64_t)SIZE_MAX ? SIZE_MAX - 1 : (size_t)n;
    size_t size = 0;
    char* data = fileGather(stream->file, PIECE, most, &size, outOfMemory);
    if (data && !size) {
        free(data);
        data = nullptr;
    }
    if (data) *length = (int64_t)size;
    return data;
}

int64_t fileLeft(FileStream* stream)
{
    if (!stream || !stream->file) return -1;
    struct stat status;
    if (fstat(fileno(stream->file), &status) || !S_ISREG(status.st_mode)) return -1;
    off_t position = ftello(stream->file);
    if (position < 0) return -1;
    return status.st_size > position ? (int64_t)(status.st_size - position) : 0;
}

int fileNextchar(FileStream* stream)
{
    if (!stream || !stream->file) return -1;
    clearerr(stream->file);
    int c = fgetc(stream->file);
    return c == EOF ? -1 : c;
}

int64_t fileRead(FileStream* stream, char* buffer, int64_t n)
{
    if (!stream || !stream->file || !buffer || n <= 0) return -1;
    if ((uint64_t)n > (uint64_t)SIZE_MAX) n = (int64_t)SIZE_MAX;
    clearerr(stream->file);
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
static int fileCreatebeside(Filesystem* filesystem, const char* target, char** temp)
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
        int fd = fileOpenfd(filesystem, *temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return fd;
        int error = errno;
        free(*temp);
        *temp = nullptr;
        errno = error;
        if (error != EEXIST) return -1;
    }
    return -1;
}

// 0, or -1 with *written (when given) the count that went before the failure.
static int fileWriteall(int fd, const char* bytes, int64_t n, int64_t* written = nullptr)
{
    int64_t done = 0;
    int status = 0;
    while (done < n) {
        int64_t left = n - done;
        size_t piece = (uint64_t)left > (uint64_t)(SSIZE_MAX / 2) ? (size_t)(SSIZE_MAX / 2) : (size_t)left;
        ssize_t put = write(fd, bytes + done, piece);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            status = -1;
            break;
        }
        done += put;
    }
    if (written) *written = done;
    return status;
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
static int fileSaveinplace(Filesystem* filesystem, const char* target, const char* bytes, int64_t n)
{
    int fd = fileOpenfd(filesystem, target, O_WRONLY | O_CLOEXEC, 0);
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
        int status = S_ISDIR(old.st_mode) ? -1 : fileSaveinplace(filesystem, target, bytes, n);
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
    int fd = fileCreatebeside(filesystem, target, &temp);
    if (fd < 0 && errno == ENOENT && !exists && !filesystemMakedirs(filesystem, target))
        fd = fileCreatebeside(filesystem, target, &temp);
    // A new file that cannot take the old one's owner and group would hand
    // the file to this user: then, as when no new file can be made, the
    // file is written where it stands.
    struct stat made;
    if (fd >= 0 && exists &&
        (fstat(fd, &made) ||
         ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) && fchown(fd, old.st_uid, old.st_gid)))) {
        close(fd);
        unlink(temp);
        free(temp);
        fd = -1;
        errno = EPERM;
    }
    if (fd < 0) {
        int status = exists && (errno == EACCES || errno == EPERM) ? fileSaveinplace(filesystem, target, bytes, n) : -1;
        free(target);
        return status;
    }
    int status = 0;
    // The mode after the owner, since a change of owner clears the set-id bits.
    if (exists && fchmod(fd, old.st_mode & 07777)) status = -1;
    if (!status) status = fileWriteall(fd, bytes, n);
    if (!status && fsync(fd)) status = -1;
    if (close(fd)) status = -1;
    if (!status && rename(temp, target)) status = -1;
    if (status) unlink(temp);
    free(temp);
    free(target);
    return status;
}

int fileAppendcontent(Filesystem* filesystem, const char* path, const char* bytes, int64_t n)
{
    if (n < 0 || (n && !bytes)) return -1;
    char* real = filesystemGetrealpath(filesystem, path, FILESYSTEM_FILE);
    if (!real) return -1;
    const int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC;
    int fd = fileOpenfd(filesystem, real, flags, 0666);
    if (fd < 0 && errno == ENOENT && !filesystemMakedirs(filesystem, real)) fd = fileOpenfd(filesystem, real, flags, 0666);
    free(real);
    if (fd < 0) return -1;
    int64_t written = 0;
    int status = fileWriteall(fd, bytes, n, &written);
    if (status && written > 0) {
        // The bytes that went are taken back, unless another writer's came
        // after them (cutting would take those too).
        struct stat now;
        off_t end = lseek(fd, 0, SEEK_CUR);
        if (end >= (off_t)written && !fstat(fd, &now) && S_ISREG(now.st_mode) && now.st_size == end &&
            ftruncate(fd, end - (off_t)written)) {}
    }
    if (close(fd)) status = -1;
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
