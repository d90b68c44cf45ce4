// Start-up, the command line and native registration.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "app/bootstrap.h"
#include "compiler/compiler.h"
#include "machine_fixture.h"
#include "util/term.h"

namespace {

// Builds a C-style argument vector from the words, ending it with nullptr so that argv[argc] is
// null as a C main expects; argc counts only the words. The const is cast away only because
// mainYarlo takes char**.
int mainWith(std::vector<const char*> words)
{
    std::vector<char*> argv;
    for (const char* w : words) argv.push_back((char*)w);
    argv.push_back(nullptr);
    return mainYarlo((int)words.size(), argv.data(), nullptr);
}

// Run with "-h": the source file named after it is never opened and the call still returns 0.
TEST(Bootstrap, HelpRunsNothing)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int result = mainWith({"yrl", "-h", "never.yrl"});
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 0);   // nothing ran: no event loop, exit state untouched
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "") << "channel 1 is closed under the starting mask";
}

TEST(Bootstrap, VerboseHelpShowsTheUsage)
{
    testing::internal::CaptureStderr();
    int result = mainWith({"yrl", "-verbose", "-h"});
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(err.find("entering loop"), std::string::npos) << err;
    // rfind with position 0 can only match at the start, so this checks that the usage text opens
    // stderr.
    EXPECT_EQ(err.rfind("yrl 2.0.0 - Yarlo compiler and virtual machine\n"
                        "yrl [-h] [source.yrl*] [binary.byrl]\n", 0), 0u) << err;
}

// Both calls, "-dump" with "-h" and "-dump" with a missing file, return 2. Their output is
// captured and thrown away because each CaptureStdout or CaptureStderr must be ended by its Get
// before the next capture starts.
TEST(Bootstrap, DumpSkipsThePrompt)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int result = mainWith({"yrl", "-dump", "-h"});
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 2);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    result = mainWith({"yrl", "-dump", "/nonexistent/none.yrb"});
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 2);
}

// yarloChdir moves to the directory part of the path it is given: "/yrl" gives "/" and "/usr/bin/"
// gives "/usr/bin". Both sides go through realpath because getcwd reports the resolved path.
TEST(Bootstrap, ChdirToTheExecutablesDirectory)
{
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    struct Case { const char* path; const char* directory; };
    const Case cases[] = {{"/tmp/yrl", "/tmp"}, {"/yrl", "/"}, {"/usr/bin/", "/usr/bin"}};
    for (const Case& c : cases) {
        yarloChdir(c.path);
        char now[4096];
        ASSERT_NE(getcwd(now, sizeof now), nullptr);
        char expect[4096];
        ASSERT_NE(realpath(c.directory, expect), nullptr);
        EXPECT_STREQ(now, expect) << c.path;
    }
    // Starting from /tmp gives the two failing calls below a known directory that they must leave
    // unchanged.
    ASSERT_EQ(chdir("/tmp"), 0);
    yarloChdir("no-such-directory-here/yrl");   // ignored
    yarloChdir("yrl");   // no slash: the whole word, which fails here
    char now[4096];
    ASSERT_NE(getcwd(now, sizeof now), nullptr);
    char tmp[4096];
    ASSERT_NE(realpath("/tmp", tmp), nullptr);
    EXPECT_STREQ(now, tmp);
    // Restores the starting directory so that later tests run where they began.
    ASSERT_EQ(chdir(saved), 0);
}

int nativeNothing(VmThread*, void*) { return 0; }

using Natives = MachineFixture;

// Each listed row is "name;number;signature". The number is the parameter count for a function, -1
// for a type (its name moves to the last field) and -2 for a constant. The constant's value is not
// printed.
TEST_F(Natives, DumpListing)
{
    static const NativeRow rows[] = {
        NATIVE_ROW_FUN("nothing", nativeNothing, 0, "fun[]I"),
        NATIVE_ROW_TYPE("Thing", 0),
        NATIVE_ROW_CONST("answer", 42, "I"),
    };
    static const NativeTable table = NATIVE_TABLE("listed", rows);
    context->dump = 1;
    int status = -1;
    // status is written inside the lambda, so it holds the call's result only after stdoutOf has
    // run it.
    std::string out = stdoutOf([&] { status = memoryAddNative(context, &table, context, nullptr); });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, "nothing;0;fun[]I\n;-1;Thing\nanswer;-2;I\n");
}

TEST_F(Natives, NoListingWithoutDump)
{
    static const NativeRow rows[] = {NATIVE_ROW_FUN("nothing2", nativeNothing, 0, "fun[]I")};
    static const NativeTable table = NATIVE_TABLE("quiet", rows);
    int status = -1;
    EXPECT_EQ(stdoutOf([&] { status = memoryAddNative(context, &table, context, nullptr); }), "");
    EXPECT_EQ(status, 0);
}

// The releases given with the tables, as they run.
std::string releaseOrder;
// Appends the table's user data, so the order in which releases run can be read from the string.
void releaseNoted(void* userData) { releaseOrder += (const char*)userData; }

// A table whose registration fails is released at once, which gives "x" before shutdown. The
// others are released by closeYarlo, newest first, which gives "ba".
TEST(NativeRelease, AtShutdownNewestFirstAndAtOnceOnFailure)
{
    static const NativeRow rowsA[] = {NATIVE_ROW_FUN("releasedA", nativeNothing, 0, "fun[]I")};
    static const NativeRow rowsB[] = {NATIVE_ROW_FUN("releasedB", nativeNothing, 0, "fun[]I")};
    // A string constant holds nil in a table: any other value fails the declaration.
    static const NativeRow rowsBad[] = {NATIVE_ROW_CONST("releasedBad", 5, "S")};
    static const NativeTable tableA = NATIVE_TABLE("a", rowsA);
    static const NativeTable tableB = NATIVE_TABLE("b", rowsB);
    static const NativeTable tableBad = NATIVE_TABLE("bad", rowsBad);
    releaseOrder.clear();
    // The test builds its own machine, not the fixture's, so that it can watch closeYarlo run the
    // releases.
    VmContext* context = createYarlo(nullptr);
    ASSERT_NE(context, nullptr);
    termEchoOnoff(context->term, 0);
    // A compiler that declares what it is given, as one with a source does.
    context->compiler->nosource = 0;
    // The compiler state must exist before memoryAddNative can declare the rows.
    ASSERT_EQ(compilerInitState(context->compiler), 0);
    EXPECT_EQ(memoryAddNative(context, &tableA, (void*)"a", releaseNoted), 0);
    EXPECT_EQ(memoryAddNative(context, &tableB, (void*)"b", releaseNoted), 0);
    EXPECT_NE(memoryAddNative(context, &tableBad, (void*)"x", releaseNoted), 0);
    EXPECT_EQ(releaseOrder, "x");
    closeYarlo(context);
    EXPECT_EQ(releaseOrder, "xba");
}

// Start values of a fresh machine. stepBudget is left unchecked in YRL_GC_TORTURE builds.
TEST(Bootstrap, MachineStartValues)
{
    VmContext* context = createYarlo(nullptr);
    ASSERT_NE(context, nullptr);
#ifndef YRL_GC_TORTURE
    EXPECT_EQ(context->stepBudget, 20);   // no cycle has ended yet
#endif
    EXPECT_EQ(context->phase, 1);
    EXPECT_EQ(context->exitState, 0);
    EXPECT_EQ(termGetmask(context->term), 16);
    ASSERT_NE(context->mainThread, nullptr);
    // The thread list holds only the main thread, and its stack is empty (top -1).
    EXPECT_EQ(context->threads, context->mainThread);
    EXPECT_EQ(blockSize(context->mainThread->stack), 128u);
    EXPECT_EQ(context->mainThread->top, -1);
    ASSERT_NE(context->logFiles, nullptr);
    EXPECT_EQ(blockSize(context->logFiles), 2u);
    ASSERT_NE(context->extRoots, nullptr);
    EXPECT_EQ(blockSize(context->extRoots), 257u);
    closeYarlo(context);
    // Closing or deleting nullptr must return without effect.
    closeYarlo(nullptr);
    memoryDelete(nullptr);
}

}  // namespace
