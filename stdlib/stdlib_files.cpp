// File and directory natives: whole files and paths (table stdlibfile) and
// open handles of the abstract type File (table stdlibfiles), two of which
// lend a handle to the log terminal. Every path goes through the machine's
// own Filesystem, never through the process's working directory.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "stdlib/sign.h"
#include "stdlib/stdlib.h"
#include "util/filesystem.h"
#include "util/term.h"
#include "util/util.h"

// A path argument; null (which every path helper refuses) for a string that
// would name another file (valStrPath).
static const char* fileText(Value v)
{
    return valStrPath(v);
}

// ---------------------------------------------------------------------------
// File handles.

static void fileRelease(VmContext* context, void* record)
{
    FileStream* stream = (FileStream*)record;
    // A log route never outlives its stream.
    Term* term = context->term;
    if (term) {
        if (term->systemLog == stream) termSetlogsysfile(term, nullptr);
        if (term->userLog == stream) termSetloguserfile(term, nullptr);
    }
    fileDelete(stream);
}

static const ExternalType fileType = {"file", fileRelease, nullptr};

static FileStream* _fileGet(Value v) { return (FileStream*)nativeRecord(v, &fileType); }

typedef int (*FileOpener)(FileStream* stream, const char* path);

static int fileOpen(VmThread* thread, FileOpener open)
{
    Value path = stackGet(thread, 0);
    if (path == NIL) return 0;
    FileStream* stream = fileCreate(thread->context->filesystem);
    if (!stream || open(stream, fileText(path))) {
        fileDelete(stream);
        return nativeReturn(thread, 1, NIL);
    }
    nativePushRecord(thread, &fileType, stream, 0);
    return nativeReturnTop(thread, 1);
}

static int file_OpenR(VmThread* thread, void*) { return fileOpen(thread, fileOpenread); }
static int file_OpenW(VmThread* thread, void*) { return fileOpen(thread, fileOpenwrite); }
static int file_OpenA(VmThread* thread, void*) { return fileOpen(thread, fileOpenappend); }

static int file_Getc(VmThread* thread, void*)
{
    FileStream* stream = _fileGet(stackGet(thread, 0));
    return nativeReturn(thread, 1, stream ? valInt(fileNextchar(stream)) : NIL);
}

static int file_Close(VmThread* thread, void*)
{
    Value f = stackGet(thread, 0);
    if (!_fileGet(f)) return nativeReturn(thread, 1, NIL);
    memoryExternalRelease(thread->context, valToBlock(f));
    return nativeReturn(thread, 1, valInt(0));
}

static int file_Read(VmThread* thread, void*)
{
    FileStream* stream = _fileGet(stackGet(thread, 1));
    int32_t n = valToInt(stackGet(thread, 0));
    if (!stream || n <= 0) return nativeReturn(thread, 2, NIL);
    // What the status gives from the position on is read straight into the
    // string; a regular file that tells no more (/proc, one at its end that
    // may have grown since) is read as far as it gives now, never reserving
    // n; a stream without a size (a pipe, a device) a bounded piece at a time.
    const int64_t UNSIZED_PIECE = 1 << 20;
    int64_t left = fileLeft(stream);
    if (left <= 0) {
        int64_t length = 0;
        int outOfMemory = 0;
        int64_t most = left < 0 && n > UNSIZED_PIECE ? UNSIZED_PIECE : n;
        char* data = fileReadupto(stream, most, &length, &outOfMemory);
        if (!data) return nativeReturn(thread, 2, NIL);
        stackPushbinary(thread, data, (int32_t)length);
        free(data);
        return nativeReturnTop(thread, 2);
    }
    int64_t want = n < left ? n : left;
    Value buffer = stackPushnosrc(thread, (int32_t)want);
    if (buffer == NIL) return nativeReturnTop(thread, 2);
    // The handle is still on the stack, so the allocation left it open.
    stream = _fileGet(stackGet(thread, 2));
    int64_t got = stream ? fileRead(stream, valStrStart(buffer), want) : -1;
    if (got <= 0) {
        stackDrop(thread, 1);
        return nativeReturn(thread, 2, NIL);
    }
    if (got < want) stackPushbinary(thread, valStrStart(stackGet(thread, 0)), (int32_t)got);
    Value result = stackGet(thread, 0);
    stackSet(thread, got < want ? 3 : 2, result);
    stackDrop(thread, got < want ? 3 : 2);
    return 0;
}

static int file_Seek(VmThread* thread, void*)
{
    FileStream* stream = _fileGet(stackGet(thread, 1));
    int32_t position = valToInt(stackGet(thread, 0));
    if (stream && stream->file && position >= 0) fileSeek(stream, position);
    return nativeReturn(thread, 2, stackGet(thread, 1));
}

static int file_Write(VmThread* thread, void*)
{
    FileStream* stream = _fileGet(stackGet(thread, 1));
    Value s = stackGet(thread, 0);
    if (!stream || s == NIL) return nativeReturn(thread, 2, NIL);
    return nativeReturn(thread, 2, valInt(fileWrite(stream, valStrStart(s), valStrLength(s))));
}

// The log-file tab keeps the File alive while the terminal borrows its stream.
static int echosystemfile(VmThread* thread, void*)
{
    VmContext* context = thread->context;
    Value f = stackGet(thread, 0);
    if (context->logFiles) memorySet(context, context->logFiles, 0, f);
    termSetlogsysfile(context->term, _fileGet(f));
    return 0;
}

static int echouserfile(VmThread* thread, void*)
{
    VmContext* context = thread->context;
    Value f = stackGet(thread, 0);
    if (context->logFiles) memorySet(context, context->logFiles, 1, f);
    termSetloguserfile(context->term, _fileGet(f));
    return 0;
}

// ---------------------------------------------------------------------------
// Whole files and paths.

static int stdlibLoad(VmThread* thread, void*)
{
    Value path = stackGet(thread, 0);
    if (path == NIL) return 0;
    FileStream* stream = fileCreate(thread->context->filesystem);
    char* data = nullptr;
    int64_t length = 0;
    if (stream && !fileOpenread(stream, fileText(path))) data = fileGetcontent(stream, &length);
    fileDelete(stream);
    if (!data || length > INT32_MAX) {
        free(data);
        return nativeReturn(thread, 1, NIL);
    }
    stackPushbinary(thread, data, (int32_t)length);
    free(data);
    return nativeReturnTop(thread, 1);
}

static int stdlibSave(VmThread* thread, void*)
{
    Value content = stackGet(thread, 1);
    Value path = stackGet(thread, 0);
    if (content == NIL || path == NIL) return nativeReturn(thread, 2, NIL);
    int status = fileSavecontent(thread->context->filesystem, fileText(path), valStrStart(content),
                                 valStrLength(content));
    return nativeReturn(thread, 2, valInt(status ? -1 : 0));
}

static int stdlibAppend(VmThread* thread, void*)
{
    Value content = stackGet(thread, 1);
    Value path = stackGet(thread, 0);
    if (content == NIL || path == NIL) return nativeReturn(thread, 2, NIL);
    int status = fileAppendcontent(thread->context->filesystem, fileText(path), valStrStart(content),
                                   valStrLength(content));
    return nativeReturn(thread, 2, valInt(status ? -1 : 0));
}

// Whether an entry of the open folder is a folder, links followed: the type
// that the folder's read gave, else the entry's status taken relative to the
// open folder, so that neither the length of the folder's path nor a rename
// of the folder while it is read can hide the entry. -1 when it cannot be
// examined (a dangling link, an entry gone).
static int fileIsDirectory(DIR* dir, const struct dirent* entry, int* isDir)
{
#ifdef DT_UNKNOWN
    if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK) {
        *isDir = entry->d_type == DT_DIR ? 1 : 0;
        return 0;
    }
#endif
    struct stat st;
    if (fstatat(dirfd(dir), entry->d_name, &st, 0)) return -1;
    *isDir = S_ISDIR(st.st_mode) ? 1 : 0;
    return 0;
}

// Lists the entries of a directory: its subdirectories (each with a "/"
// after its name) or its other entries, each after the path as given.
static int fileList(VmThread* thread, void*)
{
    int subdirs = nativeMagic(thread);
    Value path = stackGet(thread, 0);
    if (path == NIL) return 0;
    char* real = filesystemGetrealpath(thread->context->filesystem, fileText(path), FILESYSTEM_DIRECTORY);
    if (!real) return nativeReturn(thread, 1, NIL);
    // The folder itself (its path ends with "/"): "folder/." would need the
    // right to search it, which reading its entries does not.
    DIR* dir = opendir(real);
    if (!dir && memoryDescriptorsFreed(thread->context, errno)) dir = opendir(real);
    int32_t count = 0;
    if (dir) {
        struct dirent* entry;
        while ((entry = readdir(dir)) != nullptr) {
            const char* name = entry->d_name;
            int isDir;
            // An entry that vanished before it could be examined is skipped.
            if (fileIsDirectory(dir, entry, &isDir)) continue;
            if (subdirs) {
                if (!isDir || !strcmp(name, ".") || !strcmp(name, "..")) continue;
            } else if (isDir) {
                continue;
            }
            size_t prefix = (size_t)valStrLength(stackGet(thread, count));
            size_t nameLength = strlen(name);
            size_t total = prefix + nameLength + (subdirs ? 1 : 0);
            if (total > INT32_MAX) continue;
            Value s = stackPushnosrc(thread, (int32_t)total);
            if (s == NIL) {
                stackDrop(thread, 1);
                continue;
            }
            char* out = valStrStart(s);
            memcpy(out, valStrStart(stackGet(thread, count + 1)), prefix);
            memcpy(out + prefix, name, nameLength);
            if (subdirs) out[prefix + nameLength] = '/';
            count++;
        }
        closedir(dir);
    }
    stringRelease(real);
    stackPush(thread, NIL);
    for (int32_t i = 0; i < count; i++) stackDeftab(thread, 2);
    return nativeReturnTop(thread, 1);
}

static int stdlibFilesign(VmThread* thread, void*)
{
    const int64_t PIECE = 131072;
    Value path = stackGet(thread, 0);
    if (path == NIL) return 0;
    // The whole content first, through the bounded reader: a file that
    // outgrows the longest string signs as nil, as an unreadable one does.
    // Only a regular file is read: a FIFO with no writer would never give
    // its end, a device (/dev/zero) might never end.
    FileStream* stream = fileCreate(thread->context->filesystem);
    char* data = nullptr;
    int64_t length = 0;
    if (stream && !fileOpenregular(stream, fileText(path))) data = fileGetcontent(stream, &length);
    fileDelete(stream);
    if (!data) return nativeReturn(thread, 1, NIL);
    SignState state;
    signInit(&state);
    for (int64_t at = 0; at < length; at += PIECE)
        signProcess(&state, data + at, length - at < PIECE ? length - at : PIECE, nullptr, nullptr);
    char text[17];
    signProcess(&state, data, 0, text, nullptr);
    free(data);
    stackPushstring(thread, text);
    return nativeReturnTop(thread, 1);
}

static int stdlibFilesize(VmThread* thread, void*)
{
    Value path = stackGet(thread, 0);
    if (path == NIL) return 0;
    // From the status, without opening: the open of a FIFO waits for a
    // writer. Only a regular file has a size of its content. A size beyond
    // the largest int (that of the longest string) gives nil, as load gives
    // for such a file, rather than a wrapped number.
    char* real = filesystemGetrealpath(thread->context->filesystem, fileText(path), FILESYSTEM_FILE);
    Value result = NIL;
    struct stat st;
    if (real && !stat(real, &st) && S_ISREG(st.st_mode) && st.st_size <= STR_MAX) result = valInt((int32_t)st.st_size);
    stringRelease(real);
    return nativeReturn(thread, 1, result);
}

static int stdlibSetcurrentdir(VmThread* thread, void*)
{
    Value path = stackGet(thread, 0);
    if (path == NIL) return 0;
    return nativeReturn(thread, 1, valInt(filesystemSetcurrentpath(thread->context->filesystem, fileText(path))));
}

static int stdlibGetcurrentdir(VmThread* thread, void*)
{
    stackPushstring(thread, thread->context->filesystem->currentDirectory);
    return 0;
}

static int stdlibDirfrompath(VmThread* thread, void*)
{
    Value path = stackGet(thread, 0);
    if (path == NIL) return 0;
    const char* bytes = valStrStart(path);
    int32_t end = valStrLength(path);
    while (end > 0 && bytes[end - 1] != '/') end--;
    stackPushbinary(thread, bytes, end);   // the source stays on the stack
    return nativeReturnTop(thread, 1);
}

static int stdlibFileinfoTimewrite(VmThread* thread, void*)
{
    Value path = stackGet(thread, 0);
    if (path == NIL) return 0;
    char* real = filesystemGetrealpath(thread->context->filesystem, fileText(path), FILESYSTEM_FILE);
    Value result = NIL;
    struct stat st;
    if (real && stat(real, &st) == 0) result = valInt((int32_t)(uint32_t)(uint64_t)st.st_mtime);
    stringRelease(real);
    return nativeReturn(thread, 1, result);
}

static int stdlibCopyfile(VmThread* thread, void*)
{
    return nativeReturn(thread, 2, NIL);
}

static int stdlibFilesetTimewrite(VmThread* thread, void*)
{
    Value path = stackGet(thread, 1);
    uint32_t seconds = (uint32_t)valToInt(stackGet(thread, 0)) & 0x7FFFFFFFu;
    if (path == NIL) return nativeReturn(thread, 2, NIL);
    char* real = filesystemGetrealpath(thread->context->filesystem, fileText(path), FILESYSTEM_FILE);
    Value result = NIL;
    if (real) {
        struct timeval times[2];
        times[0].tv_sec = (time_t)seconds;
        times[0].tv_usec = 0;
        times[1] = times[0];
        if (utimes(real, times) == 0) result = valInt(0);
    }
    stringRelease(real);
    return nativeReturn(thread, 2, result);
}

static int pathResult(VmThread* thread, char* text)
{
    if (!text) return nativeReturn(thread, 1, NIL);
    stackPushstring(thread, text);
    stringRelease(text);
    return nativeReturnTop(thread, 1);
}

static int stdlibRealpath(VmThread* thread, void*)
{
    Value path = stackGet(thread, 0);
    if (path == NIL) return 0;
    return pathResult(thread, filesystemGetrealpath(thread->context->filesystem, fileText(path), FILESYSTEM_ANY));
}

static int stdlibFullpath(VmThread* thread, void*)
{
    Value path = stackGet(thread, 0);
    if (path == NIL) return 0;
    return pathResult(thread, filesystemGetfullpath(thread->context->filesystem, fileText(path)));
}

static int fileRemove(VmThread* thread, int (*remove)(const char*))
{
    Value path = stackGet(thread, 0);
    if (path == NIL) return 0;
    char* real = filesystemGetrealpath(thread->context->filesystem, fileText(path), FILESYSTEM_FILE);
    if (!real) return nativeReturn(thread, 1, NIL);
    int status = remove(real) ? -1 : 0;
    stringRelease(real);
    return nativeReturn(thread, 1, valInt(status));
}

static int stdlibFiledelete(VmThread* thread, void*) { return fileRemove(thread, unlink); }
static int stdlibDirdelete(VmThread* thread, void*) { return fileRemove(thread, rmdir); }

static int stdlibUserdir(VmThread* thread, void*)
{
    const char* dir = thread->context->filesystem->userDirectory;
    if (dir) stackPushstring(thread, dir);
    else stackPush(thread, NIL);
    return 0;
}

static const NativeRow stdlibfile[] = {
    NATIVE_ROW_FUN("load", stdlibLoad, 1, "fun[S]S"),
    NATIVE_ROW_FUN("save", stdlibSave, 2, "fun[S S]I"),
    NATIVE_ROW_MAGIC("listoffiles", fileList, 1, "fun[S]list S", 0),
    NATIVE_ROW_MAGIC("listofsubdir", fileList, 1, "fun[S]list S", 1),
    NATIVE_ROW_FUN("filesign", stdlibFilesign, 1, "fun[S]S"),
    NATIVE_ROW_FUN("filesize", stdlibFilesize, 1, "fun[S]I"),
    NATIVE_ROW_FUN("append", stdlibAppend, 2, "fun[S S]I"),
    NATIVE_ROW_FUN("setcurrentdir", stdlibSetcurrentdir, 1, "fun[S]I"),
    NATIVE_ROW_FUN("getcurrentdir", stdlibGetcurrentdir, 0, "fun[]S"),
    NATIVE_ROW_FUN("dirfrompath", stdlibDirfrompath, 1, "fun[S]S"),
    NATIVE_ROW_FUN("fileinfo_timewrite", stdlibFileinfoTimewrite, 1, "fun[S]I"),
    NATIVE_ROW_FUN("copyfile", stdlibCopyfile, 2, "fun[S S]I"),
    NATIVE_ROW_FUN("fileset_timewrite", stdlibFilesetTimewrite, 2, "fun[S I]I"),
    NATIVE_ROW_FUN("realpath", stdlibRealpath, 1, "fun[S]S"),
    NATIVE_ROW_FUN("filedelete", stdlibFiledelete, 1, "fun[S]I"),
    NATIVE_ROW_FUN("dirdelete", stdlibDirdelete, 1, "fun[S]I"),
    NATIVE_ROW_FUN("fullpath", stdlibFullpath, 1, "fun[S]S"),
    NATIVE_ROW_FUN("userdir", stdlibUserdir, 0, "fun[]S"),
};

static const NativeTable fileTable = NATIVE_TABLE("stdlibfile", stdlibfile);

static const NativeRow stdlibfiles[] = {
    NATIVE_ROW_TYPE("File", 0),
    NATIVE_ROW_FUN("fileOpenR", file_OpenR, 1, "fun[S]File"),
    NATIVE_ROW_FUN("fileGetc", file_Getc, 1, "fun[File]I"),
    NATIVE_ROW_FUN("fileClose", file_Close, 1, "fun[File]I"),
    NATIVE_ROW_FUN("fileRead", file_Read, 2, "fun[File I]S"),
    NATIVE_ROW_FUN("fileSeek", file_Seek, 2, "fun[File I]File"),
    NATIVE_ROW_FUN("fileOpenA", file_OpenA, 1, "fun[S]File"),
    NATIVE_ROW_FUN("fileWrite", file_Write, 2, "fun[File S]I"),
    NATIVE_ROW_FUN("fileOpenW", file_OpenW, 1, "fun[S]File"),
    NATIVE_ROW_FUN("echosystemfile", echosystemfile, 1, "fun[File]File"),
    NATIVE_ROW_FUN("echouserfile", echouserfile, 1, "fun[File]File"),
};

static const NativeTable filesTable = NATIVE_TABLE("stdlibfiles", stdlibfiles);

int stdlibFiles(VmContext* context)
{
    int status = memoryAddNative(context, &fileTable, context, nullptr);
    if (status) return status;
    return memoryAddNative(context, &filesTable, context, nullptr);
}
