// File and directory natives in a temporary directory that the machine's
// Filesystem takes as its current directory (the process's working
// directory never changes), the File handles and the log routes.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "stdlib/sign.h"
#include "test_natmisc_helpers.h"

namespace {

// Each test gets a fresh mkdtemp directory that the machine's Filesystem uses as its current
// directory. Relative paths given to natives resolve there, while the write, read and exists
// helpers reach the same files through absolute paths built from dir.
struct NatmiscFiles : NatmiscFixture {
    std::string dir;          // the temporary directory, ending with "/"
    // The process working directory recorded in SetUp, so TearDown can check that no native moved
    // it.
    std::string processCwd;

    void SetUp() override
    {
        NatmiscFixture::SetUp();
        // mkdtemp replaces the six X's in place, so the template must be a writable array rather
        // than a pointer to a literal.
        char tmpl[] = "/tmp/yrl-natmisc-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        // The trailing "/" matters: getcurrentdir, realpath and fullpath results are compared
        // against dir plus a relative part.
        dir = std::string(tmpl) + "/";
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        processCwd = cwd;
        // The process directory is captured before this call. setcurrentpath returns 1 on success,
        // as setcurrentdir does below for a path ending in "/".
        ASSERT_EQ(filesystemSetcurrentpath(context->filesystem, dir.c_str()), 1);
    }
    void TearDown() override
    {
        NatmiscFixture::TearDown();
        // The whole temporary tree is removed through the shell; a non-zero exit status fails the
        // test but does not stop the working-directory check that follows.
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        // A native that changed the process directory instead of the Filesystem's would show up
        // here.
        EXPECT_EQ(processCwd, cwd);
    }

    void write(const std::string& rel, const std::string& content)
    {
        // Binary mode keeps NUL bytes and newlines unchanged. If a parent directory is missing,
        // the stream fails and nothing is written, with no error reported.
        std::ofstream out(dir + rel, std::ios::binary);
        out << content;
    }
    std::string read(const std::string& rel)
    {
        std::ifstream in(dir + rel, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    bool exists(const std::string& rel)
    {
        // stat succeeds for files and directories alike, so exists does not tell them apart.
        struct stat st;
        return stat((dir + rel).c_str(), &st) == 0;
    }

    // Pushes string arguments, nil for null.
    void pushS(std::initializer_list<const char*> args)
    {
        for (const char* a : args) {
            // A null pointer becomes nil, which lets tests check how each native handles a nil
            // argument.
            if (a) pushBytes(a);
            else pushNil();
        }
    }
    // Calls a native of string arguments; its result stays on the stack.
    Value callS(const char* name, std::initializer_list<const char*> args)
    {
        pushS(args);
        return call(name);
    }
    std::string textS(const char* name, std::initializer_list<const char*> args)
    {
        pushS(args);
        return callText(name);
    }
    Value intS(const char* name, std::initializer_list<const char*> args)
    {
        // The result is copied and then popped, so the stack no longer refers to it; callers use
        // it at once.
        Value v = callS(name, args);
        pop();
        return v;
    }
    // The strings of a list, sorted.
    static std::vector<std::string> sorted(Value list)
    {
        std::vector<std::string> out;
        // A list is a chain of two-slot tabs: slot 0 holds a string and slot 1 the rest, with NIL
        // ending it. Sorting removes the dependence on directory order.
        for (; list != NIL; list = tabGet(list, 1)) out.push_back(bytesOf(tabGet(list, 0)));
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(NatmiscFiles, LoadAndSave)
{
    // A missing file loads as nil, while an empty file loads as the empty string; textS renders
    // nil as the text "nil".
    EXPECT_EQ(textS("load", {"missing.txt"}), "nil");
    write("empty.txt", "");
    EXPECT_EQ(textS("load", {"empty.txt"}), "");
    // save creates the missing parent directories out and out/sub, and returns 0 on success.
    EXPECT_EQ(intS("save", {"a", "out/sub/x.txt"}), valInt(0));
    EXPECT_TRUE(exists("out/sub"));
    EXPECT_EQ(read("out/sub/x.txt"), "a");
    // The explicit length 3 keeps the inner NUL; a plain const char* would stop at it.
    pushBytes(std::string("a\0b", 3));
    pushBytes("bin.dat");
    EXPECT_EQ(call("save"), valInt(0));
    pop();
    EXPECT_EQ(read("bin.dat"), std::string("a\0b", 3));
    EXPECT_EQ(textS("load", {"bin.dat"}), std::string("a\0b", 3));
    // Replaces the old content; relative paths climb with "..".
    EXPECT_EQ(intS("save", {"new", "out/sub/../x2.txt"}), valInt(0));
    // "out/sub/../x2.txt" lands in out/x2.txt.
    EXPECT_EQ(read("out/x2.txt"), "new");
    EXPECT_EQ(intS("save", {"n2", "out/x2.txt"}), valInt(0));
    EXPECT_EQ(read("out/x2.txt"), "n2");
    // A directory in the way of a file: -1.
    write("plain", "x");
    // "plain" is a regular file, so the parent directory cannot exist and save reports -1 instead
    // of nil.
    EXPECT_EQ(intS("save", {"x", "plain/f.txt"}), valInt(-1));
    // A nil content or a nil path gives nil rather than -1.
    EXPECT_EQ(intS("save", {nullptr, "f.txt"}), NIL);
    EXPECT_EQ(intS("save", {"x", nullptr}), NIL);
    EXPECT_EQ(intS("load", {nullptr}), NIL);
    // Append creates, then adds.
    EXPECT_EQ(intS("append", {"ab", "more/app.txt"}), valInt(0));
    EXPECT_EQ(intS("append", {"cd", "more/app.txt"}), valInt(0));
    EXPECT_EQ(read("more/app.txt"), "abcd");
    // append fails with -1 in the same way as save when a path part is a file.
    EXPECT_EQ(intS("append", {"x", "plain/f.txt"}), valInt(-1));
}

TEST_F(NatmiscFiles, SizeAndTimes)
{
    write("f.bin", std::string(12345, 'z'));
    EXPECT_EQ(intS("filesize", {"f.bin"}), valInt(12345));
    EXPECT_EQ(intS("filesize", {"none"}), NIL);
    EXPECT_EQ(intS("filesize", {nullptr}), NIL);
    pushBytes("f.bin");
    // fileset_timewrite takes the path, then seconds. The stat checks below show that both the
    // modification and the access time are set to the value.
    pushInt(1000000000);
    EXPECT_EQ(call("fileset_timewrite"), valInt(0));
    pop();
    EXPECT_EQ(intS("fileinfo_timewrite", {"f.bin"}), valInt(1000000000));
    struct stat st;
    ASSERT_EQ(stat((dir + "f.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1000000000);
    EXPECT_EQ(st.st_atime, 1000000000);
    // -1 reads as the unsigned 31-bit 2^31 - 1, which reads back as -1.
    pushBytes("f.bin");
    pushInt(-1);
    EXPECT_EQ(call("fileset_timewrite"), valInt(0));
    pop();
    ASSERT_EQ(stat((dir + "f.bin").c_str(), &st), 0);
    // 2147483647 is 2^31 - 1; fileinfo_timewrite maps it back to -1, so the value survives the
    // round trip.
    EXPECT_EQ(st.st_mtime, 2147483647);
    EXPECT_EQ(intS("fileinfo_timewrite", {"f.bin"}), valInt(-1));
    EXPECT_EQ(intS("fileinfo_timewrite", {"none"}), NIL);
    pushBytes("none");
    pushInt(5);
    // A missing file gives nil for both the time setter and the time getter.
    EXPECT_EQ(call("fileset_timewrite"), NIL);
    pop();
}

TEST_F(NatmiscFiles, Listings)
{
    // d holds two files and two subdirectories, empty holds nothing, and top.txt sits at the top
    // level.
    ASSERT_EQ(mkdir((dir + "d").c_str(), 0777), 0);
    ASSERT_EQ(mkdir((dir + "d/s1").c_str(), 0777), 0);
    ASSERT_EQ(mkdir((dir + "d/s2").c_str(), 0777), 0);
    ASSERT_EQ(mkdir((dir + "empty").c_str(), 0777), 0);
    write("d/a.txt", "1");
    write("d/b.txt", "2");
    write("top.txt", "3");

    // Without the trailing "/" the listing gives nil.
    EXPECT_EQ(intS("listoffiles", {"d"}), NIL);
    // Each entry keeps the argument as its prefix; subdirectories come back with a trailing "/"
    // and files without one.
    EXPECT_EQ(sorted(intS("listoffiles", {"d/"})), (std::vector<std::string>{"d/a.txt", "d/b.txt"}));
    EXPECT_EQ(sorted(intS("listofsubdir", {"d/"})), (std::vector<std::string>{"d/s1/", "d/s2/"}));
    // The empty string lists the current directory with bare names. The subdirectory list holds
    // only d/ and empty/, so "." and ".." are left out.
    EXPECT_EQ(sorted(intS("listoffiles", {""})), (std::vector<std::string>{"top.txt"}));
    EXPECT_EQ(sorted(intS("listofsubdir", {""})), (std::vector<std::string>{"d/", "empty/"}));
    // An empty directory gives nil, the same as a directory that does not exist.
    EXPECT_EQ(intS("listoffiles", {"empty/"}), NIL);
    EXPECT_EQ(intS("listofsubdir", {"empty/"}), NIL);
    EXPECT_EQ(intS("listoffiles", {"nowhere/"}), NIL);
    EXPECT_EQ(intS("listoffiles", {nullptr}), NIL);
    // An absolute path is listed as given.
    std::string abs = dir + "d/";
    EXPECT_EQ(sorted(intS("listoffiles", {abs.c_str()})), (std::vector<std::string>{abs + "a.txt", abs + "b.txt"}));
    // Many entries: the list is built on the stack across allocations.
    for (int i = 0; i < 300; i++) write("d/s1/f" + std::to_string(i), "");
    // With 300 files in d/s1, no entry is lost while the list grows.
    EXPECT_EQ(sorted(intS("listoffiles", {"d/s1/"})).size(), 300u);
}

TEST_F(NatmiscFiles, Paths)
{
    // dirfrompath keeps everything up to and including the last "/"; a name with no slash gives
    // "".
    EXPECT_EQ(textS("dirfrompath", {"a/b/c.txt"}), "a/b/");
    EXPECT_EQ(textS("dirfrompath", {"c.txt"}), "");
    EXPECT_EQ(textS("dirfrompath", {"/"}), "/");
    EXPECT_EQ(textS("dirfrompath", {nullptr}), "nil");
    // A relative path is prefixed with the machine's current directory. "." parts are dropped,
    // ".." removes the part before it, and a trailing "/" is kept.
    EXPECT_EQ(textS("realpath", {"a/./b"}), dir + "a/b");
    EXPECT_EQ(textS("fullpath", {"a/./b"}), dir + "a/b");
    EXPECT_EQ(textS("realpath", {"a/../b/"}), dir + "b/");
    // An absolute path passes through fullpath unchanged, "." and ".." included.
    EXPECT_EQ(textS("fullpath", {"/x/./y/../z"}), "/x/./y/../z");
    std::string climb;
    // Forty "../" climb past the root from the temporary directory; both natives answer nil rather
    // than stopping at "/".
    for (int i = 0; i < 40; i++) climb += "../";
    climb += "z";
    EXPECT_EQ(textS("realpath", {climb.c_str()}), "nil");
    EXPECT_EQ(textS("fullpath", {climb.c_str()}), "nil");
    EXPECT_EQ(textS("realpath", {nullptr}), "nil");
    EXPECT_EQ(textS("getcurrentdir", {}), dir);
    // Under this fixture's start-up settings userdir is nil; NatmiscUserdir below gives a
    // directory.
    EXPECT_EQ(textS("userdir", {}), "nil");
    EXPECT_EQ(intS("copyfile", {"a", "b"}), NIL);
}

TEST_F(NatmiscFiles, CurrentDirectoryIsTheMachines)
{
    ASSERT_EQ(mkdir((dir + "sub").c_str(), 0777), 0);
    write("sub/in.txt", "inside");
    // Without a trailing "/", setcurrentdir returns 0 and the current directory stays as it was;
    // "sub/" returns 1 and makes the change.
    EXPECT_EQ(intS("setcurrentdir", {"sub"}), valInt(0));
    EXPECT_EQ(textS("getcurrentdir", {}), dir);
    EXPECT_EQ(intS("setcurrentdir", {"sub/"}), valInt(1));
    EXPECT_EQ(textS("getcurrentdir", {}), dir + "sub/");
    // After the change, load and save resolve relative names inside sub, while the process
    // directory stays put, as checked at the end.
    EXPECT_EQ(textS("load", {"in.txt"}), "inside");
    EXPECT_EQ(intS("save", {"x", "made.txt"}), valInt(0));
    EXPECT_TRUE(exists("sub/made.txt"));
    EXPECT_EQ(intS("setcurrentdir", {"../"}), valInt(1));
    EXPECT_EQ(textS("getcurrentdir", {}), dir);
    EXPECT_EQ(intS("setcurrentdir", {nullptr}), NIL);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(processCwd, cwd);
}

TEST_F(NatmiscFiles, Deletion)
{
    write("f.txt", "x");
    ASSERT_EQ(mkdir((dir + "d").c_str(), 0777), 0);
    // A path ending in "/" gives nil from both filedelete and dirdelete, unlike the -1 of a failed
    // removal.
    EXPECT_EQ(intS("filedelete", {"f.txt/"}), NIL);
    EXPECT_EQ(intS("filedelete", {"f.txt"}), valInt(0));
    EXPECT_FALSE(exists("f.txt"));
    // Deleting a file that is already gone returns -1.
    EXPECT_EQ(intS("filedelete", {"f.txt"}), valInt(-1));
    EXPECT_EQ(intS("dirdelete", {"d/"}), NIL);
    write("d/k", "");
    EXPECT_EQ(intS("dirdelete", {"d"}), valInt(-1));   // not empty
    EXPECT_EQ(intS("filedelete", {"d/k"}), valInt(0));
    EXPECT_EQ(intS("dirdelete", {"d"}), valInt(0));
    EXPECT_FALSE(exists("d"));
    // A directory already removed gives -1.
    EXPECT_EQ(intS("dirdelete", {"d"}), valInt(-1));
    EXPECT_EQ(intS("filedelete", {nullptr}), NIL);
}

TEST_F(NatmiscFiles, SignOfFiles)
{
    write("abc", "abc");
    EXPECT_EQ(textS("filesign", {"abc"}), "ft1qssce7m8351gq");
    write("empty", "");
    EXPECT_EQ(textS("filesign", {"empty"}), "0000000000000000");
    // A missing file signs as nil.
    EXPECT_EQ(textS("filesign", {"missing"}), "nil");
    // More than two 131072-byte pieces: the same hash as one pass over all.
    std::string big;
    // This builds 300001 bytes from a linear congruential sequence, taking bits 16 to 23 of each
    // state. 300001 exceeds 2 × 131072 = 262144, so the file spans three pieces.
    uint32_t x = 12345;
    for (int i = 0; i < 300001; i++) {
        x = x * 1103515245u + 12345u;
        big += (char)(x >> 16);
    }
    write("big", big);
    SignState state;
    signInit(&state);
    // Seventeen bytes hold the sixteen sign characters and a terminator; the expected value comes
    // from a single signProcess call over the whole buffer.
    char want[17];
    signProcess(&state, big.data(), (int64_t)big.size(), want, nullptr);
    EXPECT_EQ(textS("filesign", {"big"}), want);
}

TEST_F(NatmiscFiles, Handles)
{
    Value w = callS("fileOpenW", {"h/hello.txt"});   // stays at the bottom
    ASSERT_NE(w, NIL);
    // Natives take the handle as their first argument, so it is pushed before each call; the
    // original w stays below on the stack.
    stackPush(thread, w);
    pushBytes("hello world");
    EXPECT_EQ(call("fileWrite"), valInt(0));
    pop();
    EXPECT_EQ(read("h/hello.txt"), "hello world");   // flushed at once
    stackPush(thread, w);
    pushNil();
    // A nil text makes fileWrite return nil.
    EXPECT_EQ(call("fileWrite"), NIL);
    pop();
    // takeLog empties the log, so the next check sees only what fileClose wrote.
    takeLog();
    stackPush(thread, w);
    EXPECT_EQ(call("fileClose"), valInt(0));
    pop();
    // The first close returns 0 and logs "Forget file ". A second close on the same handle returns
    // nil and logs nothing.
    EXPECT_NE(takeLog().find("Forget file "), std::string::npos);
    stackPush(thread, w);
    EXPECT_EQ(call("fileClose"), NIL);
    pop();
    EXPECT_EQ(takeLog().find("Forget file "), std::string::npos);
    stackPush(thread, w);
    // Once closed, getc, write and read give nil, but fileSeek still returns the handle itself.
    EXPECT_EQ(call("fileGetc"), NIL);
    pop();
    stackPush(thread, w);
    pushBytes("more");
    EXPECT_EQ(call("fileWrite"), NIL);
    pop();
    stackPush(thread, w);
    pushInt(3);
    EXPECT_EQ(call("fileRead"), NIL);
    pop();
    stackPush(thread, w);
    pushInt(3);
    EXPECT_EQ(call("fileSeek"), w);
    pop();
    pop();   // w

    EXPECT_EQ(callS("fileOpenR", {"missing"}), NIL);
    pop();
    Value r = callS("fileOpenR", {"h/hello.txt"});   // stays at the bottom
    ASSERT_NE(r, NIL);
    // Trace over "hello world": read 4 gives "hell" and getc gives "o". Seeks are absolute, so
    // seek 6 then read 10 gives "world". At end of file, read gives nil and getc gives -1. A read
    // of 0 or of a negative count gives nil. After getc "h" at position 0, seek -1 leaves the
    // position at 1, so getc gives "e". Seeking to 100, past the end, makes read give nil.
    struct Step { const char* op; int arg; std::string want; };
    const Step steps[] = {
        {"read", 4, "hell"}, {"getc", 0, "o"},     {"seek", 6, ""},      {"read", 10, "world"},
        {"read", 10, "nil"}, {"getc", 0, "-1"},    {"seek", 0, ""},      {"read", 0, "nil"},
        {"read", -3, "nil"}, {"getc", 0, "h"},     {"seek", -1, ""},     {"getc", 0, "e"},
        {"seek", 100, ""},   {"read", 1, "nil"},
    };
    for (const Step& s : steps) {
        stackPush(thread, r);
        std::string got;
        if (!strcmp(s.op, "read")) {
            pushInt(s.arg);
            got = bytesOf(call("fileRead"));
        } else if (!strcmp(s.op, "getc")) {
            Value c = call("fileGetc");
            int v = valToInt(c);
            // A negative getc result is shown as a number and anything else as a single character,
            // so -1 reads as "-1".
            got = v < 0 ? std::to_string(v) : std::string(1, (char)v);
        } else {
            pushInt(s.arg);
            // A seek returns the handle and leaves got empty, which matches the "" wanted.
            EXPECT_EQ(call("fileSeek"), r);
        }
        pop();
        EXPECT_EQ(got, s.want) << s.op << " " << s.arg;
    }
    pop();   // r
    pushNil();
    // A nil handle gives nil from fileGetc.
    EXPECT_EQ(call("fileGetc"), NIL);
    pop();
    EXPECT_EQ(callS("fileOpenR", {nullptr}), NIL);
    pop();
}

// A read never allocates more than the bytes left in the file.
TEST_F(NatmiscFiles, ReadAllocatesOnlyWhatIsLeft)
{
    write("ten", "0123456789");
    Value r = callS("fileOpenR", {"ten"});   // stays at the bottom
    ASSERT_NE(r, NIL);
    stackPush(thread, r);
    pushInt(2);
    // After reading two bytes, eight remain.
    call("fileRead");
    pop();
    int32_t before = context->wordCount;
    stackPush(thread, r);
    pushInt(1000000000);
    // A request for 10^9 bytes returns the eight left while the word count grows by fewer than
    // 100.
    EXPECT_EQ(bytesOf(call("fileRead")), "23456789");
    EXPECT_LT(context->wordCount - before, 100);
    pop();
    pop();
}

TEST_F(NatmiscFiles, AppendAndWriteHandles)
{
    for (const char* piece : {"one ", "two"}) {
        // The first pass creates x/y and the file; the second appends after "one ".
        Value a = callS("fileOpenA", {"x/y/log.txt"});
        ASSERT_NE(a, NIL);
        stackPush(thread, a);
        pushBytes(piece);
        EXPECT_EQ(call("fileWrite"), valInt(0));
        pop();
        // After the pop, the handle is on top again, so fileClose takes it directly.
        EXPECT_EQ(call("fileClose"), valInt(0));
        pop();
    }
    EXPECT_EQ(read("x/y/log.txt"), "one two");
    // Opening for writing empties the existing file even when nothing is written.
    Value w = callS("fileOpenW", {"x/y/log.txt"});
    ASSERT_NE(w, NIL);
    call("fileClose");
    pop();
    EXPECT_EQ(read("x/y/log.txt"), "");
    write("plain", "");
    // With "plain" a regular file, both the write and the append open give nil.
    EXPECT_EQ(callS("fileOpenW", {"plain/f"}), NIL);
    pop();
    EXPECT_EQ(callS("fileOpenA", {"plain/f"}), NIL);
    pop();
}

// A collected handle closes its file and writes its release line.
TEST_F(NatmiscFiles, CollectedHandleIsReleased)
{
    callS("fileOpenW", {"c.txt"});
    // Popping drops the handle's only reference.
    pop();
    takeLog();
    // The release line is written during collection, not at the pop.
    memoryFullGC(context);
    memoryFullGC(context);
    EXPECT_NE(takeLog().find("Forget file "), std::string::npos);
}

TEST_F(NatmiscFiles, EchoRoutes)
{
    Term* term = context->term;
    Value f = callS("fileOpenW", {"user.log"});
    ASSERT_NE(f, NIL);
    // echouserfile returns its argument and points the terminal's userLog at that handle's stream.
    EXPECT_EQ(call("echouserfile"), f);
    pop();
    // The log-file tab keeps the handle alive without any other reference.
    memoryFullGC(context);
    memoryFullGC(context);
    ASSERT_NE(term->userLog, nullptr);
    // LOG_PROGRAM output follows the user route.
    termPrintf(term, LOG_PROGRAM, "to the file\n");
    fflush(term->userLog->file);   // the terminal leaves flushing to the stream's writes
    EXPECT_EQ(read("user.log"), "to the file\n");
    // Another file replaces it; nil sends the route back to stdout.
    pushNil();
    call("echouserfile");
    pop();
    EXPECT_EQ(term->userLog, nullptr);

    // One File for both routes, then closed: both routes go back.
    Value g = callS("fileOpenW", {"both.log"});
    // echosystemfile leaves g as its result on top of the stack, so echouserfile takes the same
    // handle next.
    call("echosystemfile");
    EXPECT_EQ(stackGet(thread, 0), g);
    call("echouserfile");
    // externalRecord gives the FileStream behind the handle; both routes then hold that one
    // pointer.
    FileStream* stream = (FileStream*)externalRecord(g);
    EXPECT_EQ(term->systemLog, stream);
    EXPECT_EQ(term->userLog, stream);
    // One print with both flags writes once per route, so "both\n" lands in the shared file twice.
    termPrintf(term, LOG_PROGRAM | LOG_SYS, "both\n");
    fflush(stream->file);
    // Closing the File clears both routes, and its "Forget file " line still reaches the file
    // after the text.
    EXPECT_EQ(call("fileClose"), valInt(0));
    pop();
    EXPECT_EQ(term->systemLog, nullptr);
    EXPECT_EQ(term->userLog, nullptr);
    std::string log = read("both.log");
    EXPECT_EQ(log.substr(0, 10), "both\nboth\n");
    EXPECT_NE(log.find("Forget file "), std::string::npos);
    // A closed handle given to an echo native means the standard stream.
    pushNil();
    call("echosystemfile");
    pop();
    // The system route is pointed at the fixture's systemLog stream before the next handle is
    // closed.
    termSetlogsysfile(term, &systemLog.stream);
    Value h = callS("fileOpenW", {"h.log"});
    call("fileClose");
    pop();
    // h is already closed, so echouserfile leaves userLog null, as nil does.
    stackPush(thread, h);
    call("echouserfile");
    pop();
    EXPECT_EQ(term->userLog, nullptr);
}

// The user directory given at start-up, with the "/" it is given.
using NatmiscUserdir = NatmiscFixture;

TEST_F(NatmiscUserdir, GivenAtStartUp)
{
    // For each form, the machine restarts with that user directory; userdir answers with exactly
    // one trailing "/".
    for (const char* given : {"/tmp/user", "/tmp/user/"}) {
        userDirectory = given;
        ASSERT_NO_FATAL_FAILURE(restart());
        EXPECT_EQ(callText("userdir"), "/tmp/user/") << given;
    }
}

TEST_F(NatmiscFiles, DumpOfTheTables)
{
    // Each line gives a name, its argument count and its type. The line with an empty name and -1
    // declares the File type that the later signatures use.
    expectDump(stdlibFiles,
        "load;1;fun[S]S\n"
        "save;2;fun[S S]I\n"
        "listoffiles;1;fun[S]list S\n"
        "listofsubdir;1;fun[S]list S\n"
        "filesign;1;fun[S]S\n"
        "filesize;1;fun[S]I\n"
        "append;2;fun[S S]I\n"
        "setcurrentdir;1;fun[S]I\n"
        "getcurrentdir;0;fun[]S\n"
        "dirfrompath;1;fun[S]S\n"
        "fileinfo_timewrite;1;fun[S]I\n"
        "copyfile;2;fun[S S]I\n"
        "fileset_timewrite;2;fun[S I]I\n"
        "realpath;1;fun[S]S\n"
        "filedelete;1;fun[S]I\n"
        "dirdelete;1;fun[S]I\n"
        "fullpath;1;fun[S]S\n"
        "userdir;0;fun[]S\n"
        ";-1;File\n"
        "fileOpenR;1;fun[S]File\n"
        "fileGetc;1;fun[File]I\n"
        "fileClose;1;fun[File]I\n"
        "fileRead;2;fun[File I]S\n"
        "fileSeek;2;fun[File I]File\n"
        "fileOpenA;1;fun[S]File\n"
        "fileWrite;2;fun[File S]I\n"
        "fileOpenW;1;fun[S]File\n"
        "echosystemfile;1;fun[File]File\n"
        "echouserfile;1;fun[File]File\n");
}

}  // namespace
