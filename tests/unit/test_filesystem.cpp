// Paths and file streams. Path cleaning is checked against an independent
// model of the cleaning rule (remove the leftmost "/./" or "/../" with the
// component before it, again and again), written in Python.
#include "util/filesystem.h"
#include "util/util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One case for a path function: the input and the string the call should return, where a null
// expected value means the call must return null.
struct PathRow {
    const char* path;
    const char* expected;   // null: refused
};

// Turns a possibly null C string into a std::string and writes null as "(null)". This lets
// EXPECT_EQ compare a null result with a null expectation and print either one on failure.
// Building a std::string straight from a null pointer is undefined.
std::string show(const char* text)
{
    return text ? text : "(null)";
}

TEST(FilesystemPath, Cleaning)
{
    // Each row is cleaned by removing the leftmost "/./", or the leftmost "/../" with the
    // component before it, until none is left. "/a/../../b" becomes "/../b", whose "/../" has no
    // component before it, so the row is refused. "/a//../b" drops the empty component between the
    // two slashes and gives "/a/b". "/a/b/.." keeps its trailing ".." because no "/" follows it.
    const PathRow rows[] = {
        {"/a/b/../c", "/a/c"},
        {"/a/./b", "/a/b"},
        {"/a/../../b", nullptr},
        {"/../x", nullptr},
        {"/a/b/.", "/a/b/."},
        {"/a/b/..", "/a/b/.."},
        {"/a/b/../", "/a/"},
        {"/a//../b", "/a/b"},
        {"/a/.../b", "/a/.../b"},
        {"/a/..b/c", "/a/..b/c"},
        {"/./././x", "/x"},
        {"/", "/"},
        {"/a/b/c/../../d/./e", "/a/d/e"},
        {"C:/x/../y", "C:/y"},
        {"C:/../y", nullptr},
        {"/.hidden/x", "/.hidden/x"},
        {"/a/./../b", "/b"},
        {"/x/./", "/x/"},
        {"/..", "/.."},
        {"/.", "/."},
        {"//", "//"},
        {"/a/b/c/../../../", "/"},
        {"/a/b/c/../../../../", nullptr},
        {"/b/../.../a/a/c.d", "/.../a/a/c.d"},
        {"//a//b/a/a", "//a//b/a/a"},
        {"/b/a", "/b/a"},
        {"/c.d", "/c.d"},
        {"/.../...//a", "/.../...//a"},
        {"/a/b/a//c.d/b/.", "/a/b/a//c.d/b/."},
        {"//.", "//."},
        {"/a//", "/a//"},
        {"/a//.../a//a", "/a//.../a//a"},
        {"/...//../c.d/./..//..", "/...//.."},
        {"/c.d/b/.../c.d/", "/c.d/b/.../c.d/"},
        {"//.././.../../", "/"},
        {"/a/", "/a/"},
        {"/b/../../a/.../a", nullptr},
        {"/./..././/../", "/.../"},
        {"/c.d/a", "/c.d/a"},
        {"/.../.../a/a/.../..././...", "/.../.../a/a/.../.../..."},
        {"/./.../../..././a/.././", "/.../"},
        {"/../a/", nullptr},
        {"/b/.../b/../..", "/b/.../.."},
        {"/a/b/../..//./b/c.d", "//b/c.d"},
        {"/.../.././.../..", "/.../.."},
        {"/a/b/b/", "/a/b/b/"},
        {"/a/../c.d//", "/c.d//"},
        {"/a/b/..//.", "/a//."},
        {"/b/.../c.d///...", "/b/.../c.d///..."},
        {"/..", "/.."},
        {"/../../../a/../.../../", nullptr},
        {"/b/../", "/"},
        {"//a/a/a//b", "//a/a/a//b"},
        {"//a/a/c.d/b/", "//a/a/c.d/b/"},
        {"/.//./../a/", "/a/"},
        {"/../../.././a/b/a/...", nullptr},
        {"/../c.d/.../b//", nullptr},
        {"/b/...//a/c.d//", "/b/...//a/c.d//"},
        {"/.../c.d/", "/.../c.d/"},
        {"/b/./c.d/b//", "/b/c.d/b//"},
    };
    for (const PathRow& row : rows) {
        // Only the result is released after the call, so the buffer from stringCopy is handed over
        // to filesystemCleanfullpath. For refused rows stringRelease receives null.
        char* result = filesystemCleanfullpath(stringCopy(row.path));
        EXPECT_EQ(show(row.expected), show(result)) << row.path;
        stringRelease(result);
    }
}

TEST(FilesystemPath, LongPathCleanedInOnePass)
{
    // The path is 2 + 7 × 200000 + 2 = 1,400,004 characters. Each "/./" drops out. Each "b/.." is
    // followed by the "/" of the next repetition or of the closing "/c", so every b cancels and
    // only "/a/c" is left.
    std::string path = "/a";
    for (int i = 0; i < 200000; i++) path += "/./b/..";
    path += "/c";
    char* result = filesystemCleanfullpath(stringCopy(path.c_str()));
    EXPECT_EQ("/a/c", show(result));
    stringRelease(result);
}

// Absolute means a leading "/" or "\\", or a single drive letter followed by ":" and a separator.
// "C:" alone, "C:x" and a two-letter prefix such as "ab:/" are relative.
TEST(FilesystemPath, IsAbsolute)
{
    struct Case {
        const char* path;
        int absolute;
    } cases[] = {
        {"/x", 1}, {"/", 1}, {"C:/dir/f", 1}, {"C:/", 1}, {"C:\\dir", 1}, {"\\x", 1},
        {"C:", 0}, {"C:x", 0}, {"x", 0}, {"", 0}, {"ab:/", 0}, {"./x", 0},
    };
    Filesystem* fs = filesystemCreate(nullptr);
    for (const Case& c : cases) EXPECT_EQ(c.absolute, filesystemIsAbsolute(fs, c.path)) << c.path;
    filesystemDelete(fs);
}

// Fixture holding a Filesystem whose current directory is "/home/u/". filesystemSetcurrentpath
// reports success as 1.
class FilesystemAt : public ::testing::Test {
protected:
    Filesystem* fs = nullptr;
    void SetUp() override
    {
        fs = filesystemCreate(nullptr);
        ASSERT_NE(nullptr, fs);
        ASSERT_EQ(1, filesystemSetcurrentpath(fs, "/home/u/"));
    }
    void TearDown() override { filesystemDelete(fs); }
};

TEST_F(FilesystemAt, FullPath)
{
    // Relative paths are joined to "/home/u/" and cleaned. So "../../z" reaches "/z", while
    // "../../../z" climbs past the root and is refused. Backslashes turn into slashes, and the
    // empty path gives the directory itself.
    const PathRow rows[] = {
        {"x/../y.txt", "/home/u/y.txt"},
        {"../../../z", nullptr},
        {"../z", "/home/z"},
        {"../../z", "/z"},
        {"./a", "/home/u/a"},
        {"", "/home/u/"},
        {"a/.", "/home/u/a/."},   // only components followed by "/" are cleaned
        {"..", "/home/u/.."},
        {"x\\y", "/home/u/x/y"},
        {"C:", "/home/u/C:"},
        // absolute paths are used unchanged
        {"/a/./b/../c", "/a/./b/../c"},
        {"/../x", "/../x"},
        {"C:/dir/f", "C:/dir/f"},
        {"\\abs\\p", "/abs/p"},
    };
    for (const PathRow& row : rows) {
        char* result = filesystemGetfullpath(fs, row.path);
        EXPECT_EQ(show(row.expected), show(result)) << row.path;
        stringRelease(result);
    }
}

TEST_F(FilesystemAt, RealPathModes)
{
    // FILESYSTEM_FILE refuses the empty path and any path ending in a separator.
    // FILESYSTEM_DIRECTORY requires a trailing separator, with the empty path counting as the
    // current directory. FILESYSTEM_ANY takes both forms, and a null path is refused in every
    // mode.
    struct Case {
        const char* path;
        int mode;
        const char* expected;
    } cases[] = {
        {"dir", FILESYSTEM_FILE, "/home/u/dir"},
        {"", FILESYSTEM_FILE, nullptr},
        {"dir/", FILESYSTEM_FILE, nullptr},
        {"dir\\", FILESYSTEM_FILE, nullptr},
        {"dir", FILESYSTEM_DIRECTORY, nullptr},
        {"dir/", FILESYSTEM_DIRECTORY, "/home/u/dir/"},
        {"", FILESYSTEM_DIRECTORY, "/home/u/"},
        {"../../../", FILESYSTEM_DIRECTORY, nullptr},
        {"dir", FILESYSTEM_ANY, "/home/u/dir"},
        {"dir/", FILESYSTEM_ANY, "/home/u/dir/"},
        {"", FILESYSTEM_ANY, "/home/u/"},
        {nullptr, FILESYSTEM_ANY, nullptr},
    };
    for (const Case& c : cases) {
        char* result = filesystemGetrealpath(fs, c.path, c.mode);
        EXPECT_EQ(show(c.expected), show(result)) << show(c.path) << " mode " << c.mode;
        stringRelease(result);
    }
}

// A refused path returns 0 and leaves the current directory as it was: "dir" without a trailing
// separator, null, or a path climbing past the root. Accepted relative paths resolve against the
// current directory, so "../x/" from "/home/u/dir/sub/" gives "/home/u/dir/x/".
TEST_F(FilesystemAt, SetCurrentPath)
{
    EXPECT_EQ(0, filesystemSetcurrentpath(fs, "dir"));
    EXPECT_EQ(0, filesystemSetcurrentpath(fs, nullptr));
    EXPECT_EQ(0, filesystemSetcurrentpath(fs, "../../../"));
    EXPECT_STREQ("/home/u/", fs->currentDirectory);
    EXPECT_EQ(1, filesystemSetcurrentpath(fs, ""));
    EXPECT_STREQ("/home/u/", fs->currentDirectory);
    EXPECT_EQ(1, filesystemSetcurrentpath(fs, "dir\\sub/"));
    EXPECT_STREQ("/home/u/dir/sub/", fs->currentDirectory);
    EXPECT_EQ(1, filesystemSetcurrentpath(fs, "../x/"));
    EXPECT_STREQ("/home/u/dir/x/", fs->currentDirectory);
}

TEST(FilesystemCreate, Directories)
{
    // getcwd returns null when the directory name does not fit in 4096 bytes, which stops the test
    // here.
    char cwd[4096];
    ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
    std::string expected = cwd;
    // The process current directory is expected with exactly one trailing "/". When it is the
    // root, getcwd already gives "/" and nothing is added.
    if (expected.back() != '/') expected += '/';
    // Whatever the argument, the current directory starts from the process one. The user directory
    // gets a trailing "/" and backslashes become slashes; null stays null and "" becomes "/".
    struct Case {
        const char* user;
        const char* expected;
    } cases[] = {
        {nullptr, nullptr}, {"/tmp/u/", "/tmp/u/"}, {"/tmp/u", "/tmp/u/"},
        {"C:\\users\\x", "C:/users/x/"}, {"", "/"},
    };
    for (const Case& c : cases) {
        Filesystem* fs = filesystemCreate(c.user);
        ASSERT_NE(nullptr, fs);
        EXPECT_EQ(expected, fs->currentDirectory);
        EXPECT_EQ(show(c.expected), show(fs->userDirectory));
        filesystemDelete(fs);
    }
    // filesystemDelete accepts null.
    filesystemDelete(nullptr);
}

// Callback for nftw: remove deletes a file or an empty directory, and a nonzero return stops the
// walk.
int removeEntry(const char* path, const struct stat*, int, struct FTW*)
{
    return remove(path);
}

// A machine whose current directory is a fresh temporary directory, and
// a stream on it.
class FileAt : public ::testing::Test {
protected:
    Filesystem* fs = nullptr;
    FileStream* stream = nullptr;
    std::string root;   // ends with "/"

    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, so the pattern must be a writable array
        // rather than a pointer to a literal.
        char pattern[] = "/tmp/yrl-fs-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        // The trailing "/" lets isDirectory append relative names directly. It also makes the
        // directory acceptable to filesystemSetcurrentpath, which the SetCurrentPath test shows
        // refusing "dir" but accepting "dir\\sub/".
        root = std::string(pattern) + "/";
        fs = filesystemCreate(nullptr);
        ASSERT_EQ(1, filesystemSetcurrentpath(fs, root.c_str()));
        stream = fileCreate(fs);
        ASSERT_NE(nullptr, stream);
    }
    void TearDown() override
    {
        // The stream is deleted before the Filesystem it was created from. The tree is then walked
        // with FTW_DEPTH, so every entry is removed before its directory, and with FTW_PHYS, so
        // symbolic links are removed rather than followed. The 16 caps the directory streams nftw
        // keeps open.
        fileDelete(stream);
        filesystemDelete(fs);
        nftw(root.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
    bool isDirectory(const std::string& path)
    {
        struct stat status;
        // stat returns 0 on success; a missing path simply counts as not a directory.
        return !stat((root + path).c_str(), &status) && S_ISDIR(status.st_mode);
    }
    // Reads a whole file through a stream of its own and keeps three outcomes apart. It gives
    // "(unopened)" when fileOpenread fails and "(null)" when fileGetcontent returns null.
    // Otherwise it gives exactly length bytes, so embedded zero bytes survive.
    std::string content(const char* path)
    {
        FileStream* reader = fileCreate(fs);
        std::string result = "(unopened)";
        if (!fileOpenread(reader, path)) {
            int64_t length = -1;
            char* data = fileGetcontent(reader, &length);
            result = data ? std::string(data, (size_t)length) : "(null)";
            stringRelease(data);
        }
        fileDelete(reader);
        return result;
    }
    void write(const char* path, const std::string& bytes)
    {
        // ASSERT_EQ inside this void helper returns only from the helper on failure; the calling
        // test goes on.
        ASSERT_EQ(0, fileOpenwrite(stream, path)) << path;
        EXPECT_EQ(0, fileWrite(stream, bytes.data(), (int64_t)bytes.size()));
        fileClose(stream);
    }
};

TEST_F(FileAt, WriteCreatesDirectoriesUnderCurrentDirectory)
{
    // Writing creates missing parent directories below the current directory. The file is then
    // read back by relative, absolute and uncleaned paths, and appended to through a backslashed
    // path.
    write("new/dir/f.txt", "hello");
    EXPECT_TRUE(isDirectory("new"));
    EXPECT_TRUE(isDirectory("new/dir"));
    EXPECT_EQ("hello", content("new/dir/f.txt"));
    EXPECT_EQ("hello", content((root + "new/dir/f.txt").c_str()));
    EXPECT_EQ("hello", content("new/../new/dir/./f.txt"));
    ASSERT_EQ(0, fileOpenappend(stream, "new\\dir\\f.txt"));
    EXPECT_EQ(0, fileWrite(stream, " world", 6));
    fileClose(stream);
    EXPECT_EQ("hello world", content("new/dir/f.txt"));
    ASSERT_EQ(0, fileOpenappend(stream, "other/deep/a.txt"));
    fileClose(stream);
    EXPECT_TRUE(isDirectory("other/deep"));
}

TEST_F(FileAt, RefusedPaths)
{
    // A failed open leaves no file on the stream. Empty paths and paths ending in "/" cannot be
    // opened for reading or writing.
    EXPECT_EQ(-1, fileOpenread(stream, "missing.txt"));
    EXPECT_EQ(nullptr, stream->file);
    EXPECT_EQ(-1, fileOpenread(stream, ""));
    EXPECT_EQ(-1, fileOpenwrite(stream, ""));
    EXPECT_EQ(-1, fileOpenwrite(stream, "d/"));
    EXPECT_EQ(-1, fileOpenappend(stream, "d/"));
    write("plain", "x");
    EXPECT_EQ(-1, fileOpenwrite(stream, "plain/sub/f.txt"));   // a file blocks the directory
    // Adds one "../" per slash of root. A root such as /tmp/yrl-fs-XXXXXX/ has three slashes: two
    // "../" reach "/" and the third climbs past it, which is refused.
    std::string climb;
    for (size_t i = 0; i < root.size(); i++)
        if (root[i] == '/') climb += "../";
    EXPECT_EQ(-1, fileOpenwrite(stream, (climb + "x.txt").c_str()));
}

TEST_F(FileAt, ReadingAndSeeking)
{
    // The std::string constructor with a length keeps the zero byte in the middle, so all six
    // bytes are written.
    write("f.bin", std::string("hel\0lo", 6));
    ASSERT_EQ(0, fileOpenread(stream, "f.bin"));
    EXPECT_EQ(6, fileSize(stream));
    EXPECT_EQ('h', fileNextchar(stream));   // the size left the position at the start
    char buffer[16];
    // After the first byte was taken, a request for 10 bytes gets the 5 that remain; the next read
    // at the end returns -1.
    EXPECT_EQ(5, fileRead(stream, buffer, 10));
    EXPECT_EQ(0, memcmp("el\0lo", buffer, 5));
    EXPECT_EQ(-1, fileRead(stream, buffer, 10));
    EXPECT_EQ(-1, fileNextchar(stream));
    EXPECT_EQ(0, fileSeek(stream, 3));
    // Byte 3 is the zero byte and comes back as 0, which stays distinct from -1 for the end.
    EXPECT_EQ(0, fileNextchar(stream));
    EXPECT_EQ(-1, fileSeek(stream, -1));
    // The failed seek left the position after byte 3, so the next character is byte 4, 'l'.
    EXPECT_EQ('l', fileNextchar(stream));
    EXPECT_EQ(-1, fileRead(stream, buffer, 0));
    EXPECT_EQ(0, fileSeek(stream, 0));
    int64_t length = -1;
    char* data = fileGetcontent(stream, &length);
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(6, length);
    // Seven bytes are compared: the six of the file and a terminating zero after them, while
    // length counts only the six.
    EXPECT_EQ(0, memcmp("hel\0lo\0", data, 7));
    stringRelease(data);
    EXPECT_EQ(nullptr, stream->file);   // the content read closes the file
}

TEST_F(FileAt, ContentOfEmptyAndLargeFiles)
{
    // An empty file gives an empty string, not null.
    write("empty", "");
    EXPECT_EQ("", content("empty"));
    std::string big;
    // i * 7 + i / 256, truncated to a char, runs through every byte value, zero included. The
    // comparison uses == so that a failure does not print two 300000-byte strings.
    for (int i = 0; i < 300000; i++) big += (char)(i * 7 + i / 256);
    write("big", big);
    EXPECT_TRUE(content("big") == big);
}

// No whole file longer than the longest string is read: one that never
// ends fails once past that length, one whose size is already too large
// fails before anything is read; both as an unreadable file does.
TEST_F(FileAt, ContentStopsAtTheLongestString)
{
    // /dev/zero has no end, so only the length limit can stop the read.
    ASSERT_EQ(0, fileOpenread(stream, "/dev/zero"));
    int64_t length = -1;
    EXPECT_EQ(nullptr, fileGetcontent(stream, &length));
    EXPECT_EQ(nullptr, stream->file);
    int fd = open((root + "huge").c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(0, ftruncate(fd, (off_t)STR_MAX + 1));   // sparse: no disk block
    close(fd);
    EXPECT_EQ("(null)", content("huge"));
}

TEST_F(FileAt, ContentOfDirectoryIsNull)
{
    // Only "sub" is created, because "x" is the file part of the path.
    ASSERT_EQ(0, filesystemMakedirs(fs, "sub/x"));
    FileStream* reader = fileCreate(fs);
    // Opening a directory for reading may or may not succeed, so the content check runs only when
    // it does.
    if (!fileOpenread(reader, "sub")) {
        int64_t length = 0;
        EXPECT_EQ(nullptr, fileGetcontent(reader, &length));
    }
    fileDelete(reader);
}

TEST_F(FileAt, NothingOpen)
{
    // With nothing open, reads, seeks and content fail, while writes, printf and size report 0.
    // Closing twice and deleting null are both accepted.
    int64_t length = 0;
    char buffer[4];
    EXPECT_EQ(nullptr, fileGetcontent(stream, &length));
    EXPECT_EQ(-1, fileNextchar(stream));
    EXPECT_EQ(-1, fileRead(stream, buffer, 4));
    EXPECT_EQ(-1, fileSeek(stream, 0));
    EXPECT_EQ(0, fileWrite(stream, "abc", 3));
    EXPECT_EQ(0, fileSize(stream));
    EXPECT_EQ(0, filePrintf(stream, "%d", 5));
    fileClose(stream);
    fileClose(stream);
    fileDelete(nullptr);
}

TEST_F(FileAt, ReopeningClosesThePreviousFile)
{
    write("a", "A");
    write("b", "B");
    ASSERT_EQ(0, fileOpenread(stream, "a"));
    ASSERT_EQ(0, fileOpenread(stream, "b"));
    EXPECT_EQ('B', fileNextchar(stream));
    // the leak checker of the sanitizer build sees a stream left open
}

TEST_F(FileAt, PrintfAndShortWrites)
{
    ASSERT_EQ(0, fileOpenwrite(stream, "p.txt"));
    // filePrintf returns the number of characters written: "ab" + "-" + "007" is 6.
    EXPECT_EQ(6, filePrintf(stream, "%s-%03d", "ab", 7));
    fileClose(stream);
    EXPECT_EQ("ab-007", content("p.txt").substr(0, 6));
    // Bytes that cannot reach the device are a failed write.
    if (!fileOpenwrite(stream, "/dev/full")) {
        EXPECT_EQ(-1, fileWrite(stream, "abc", 3));
        fileClose(stream);
    }
}

TEST_F(FileAt, Makedirs)
{
    // The directory part is everything before the last separator. "f.txt" has none and is refused,
    // while "/f.txt" has the root, which exists. A trailing separator makes the whole path a
    // directory.
    EXPECT_EQ(-1, filesystemMakedirs(fs, "f.txt"));   // no directory part
    EXPECT_EQ(-1, filesystemMakedirs(fs, nullptr));
    EXPECT_EQ(0, filesystemMakedirs(fs, "a/b/c/f.txt"));
    EXPECT_TRUE(isDirectory("a/b/c"));
    EXPECT_EQ(0, filesystemMakedirs(fs, "a/b/c/f.txt"));   // already there
    EXPECT_EQ(0, filesystemMakedirs(fs, "a\\b\\d\\"));
    EXPECT_TRUE(isDirectory("a/b/d"));
    EXPECT_EQ(0, filesystemMakedirs(fs, (root + "abs/x/y").c_str()));
    EXPECT_TRUE(isDirectory("abs/x"));
    EXPECT_EQ(0, filesystemMakedirs(fs, "/f.txt"));   // the root exists
    write("a/file", "x");
    // A file on the path refuses the call, and nothing is created under it.
    EXPECT_EQ(-1, filesystemMakedirs(fs, "a/file/sub/g"));
    EXPECT_FALSE(isDirectory("a/file/sub"));
}

TEST_F(FileAt, LongPathFailsWithoutDeepRecursion)
{
    // The 100000 "d/" components make a path of about 200000 characters. Both calls must fail
    // because "plain" is a file.
    write("plain", "x");   // blocks every directory below it
    std::string path = "plain/";
    for (int i = 0; i < 100000; i++) path += "d/";
    path += "f";
    EXPECT_EQ(-1, filesystemMakedirs(fs, path.c_str()));
    EXPECT_EQ(-1, fileOpenwrite(stream, path.c_str()));
}

}  // namespace
