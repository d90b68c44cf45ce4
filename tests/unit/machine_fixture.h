// A fresh machine per test, with its system log captured in a temporary
// file; values are built on its stack (so they survive the collections of
// every allocation) and natives are called as the interpreter calls them.
// The fixtures of the native tables, the interpreter and the compiler derive
// from it; the terminal and compiler tests use its log capture alone.
#ifndef YRL_TESTS_MACHINE_FIXTURE_H
#define YRL_TESTS_MACHINE_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "compiler/compiler.h"
#include "app/bootstrap.h"
#include "core/interpreter.h"
#include "core/memory.h"
#include "util/filesystem.h"
#include "util/term.h"

// A temporary file standing for a log stream, read back as text.
struct LogCapture {
    FileStream stream{nullptr, tmpfile()};
    long taken = 0;

    LogCapture() = default;
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    ~LogCapture()
    {
        if (stream.file) fclose(stream.file);
    }
    // Everything written since the last take.
    std::string take()
    {
        if (!stream.file) return "";
        fflush(stream.file);
        fseek(stream.file, 0, SEEK_END);
        long size = ftell(stream.file);
        std::string text((size_t)(size - taken), '\0');
        fseek(stream.file, taken, SEEK_SET);
        text.resize(fread(&text[0], 1, text.size(), stream.file));
        fseek(stream.file, 0, SEEK_END);
        taken = size;
        return text;
    }
};

// A terminal of its own whose system channels go to a capture; a mask other
// than 0 replaces the one it starts with.
struct CapturedTerm {
    Term* term = termCreate();
    LogCapture log;

    explicit CapturedTerm(int mask = 0)
    {
        if (mask) termSetmask(term, mask);
        termSetlogsysfile(term, &log.stream);
    }
    CapturedTerm(const CapturedTerm&) = delete;
    CapturedTerm& operator=(const CapturedTerm&) = delete;
    ~CapturedTerm() { termDelete(term); }
    // Everything written since the last take.
    std::string take() { return log.take(); }
};

// What a call writes on the standard output.
template <typename F> std::string stdoutOf(F run)
{
    testing::internal::CaptureStdout();
    run();
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// The bytes of a string value; nilText for nil.
inline std::string textOf(Value v, const char* nilText = "<nil>")
{
    if (v == NIL) return nilText;
    return std::string(valStrStart(v), (size_t)valStrLength(v));
}

// The function row of that name among count rows, or null.
inline const NativeRow* nativeRowNamed(const NativeRow* rows, int count, const char* name)
{
    for (int i = 0; i < count; i++)
        if (rows[i].name && !strcmp(rows[i].name, name) && rows[i].code >= 0) return &rows[i];
    return nullptr;
}

// A machine of its own whose system log (every channel) is captured: for
// tests that build two machines alike and compare what they write. A test
// whose release functions write into its own members closes the machine in
// its destructor, before those members go.
struct LoggedMachine {
    VmContext* context = createYarlo(nullptr);
    VmThread* thread = context->mainThread;
    LogCapture log;

    LoggedMachine()
    {
        termSetlogsysfile(context->term, &log.stream);
        termSetmask(context->term, -1);
    }
    LoggedMachine(const LoggedMachine&) = delete;
    LoggedMachine& operator=(const LoggedMachine&) = delete;
    ~LoggedMachine() { close(); }
    void close()
    {
        if (!context) return;
        termSetlogsysfile(context->term, nullptr);
        termEchoOnoff(context->term, 0);
        closeYarlo(context);
        context = nullptr;
        thread = nullptr;
    }
};

struct MachineFixture : ::testing::Test {
    VmContext* context = nullptr;
    VmThread* thread = nullptr;
    LogCapture systemLog;
    // The channels the log takes in; 0 keeps the machine's own mask.
    int logMask = -1;
    const char* userDirectory = nullptr;   // as given at start-up

    void SetUp() override
    {
        context = createYarlo(userDirectory);
        ASSERT_NE(context, nullptr);
        thread = context->mainThread;
        ASSERT_NE(systemLog.stream.file, nullptr);
        systemLog.take();   // a fresh log for each machine
        termSetlogsysfile(context->term, &systemLog.stream);
        if (logMask) termSetmask(context->term, logMask);
    }
    void TearDown() override
    {
        if (!context) return;
        termSetlogsysfile(context->term, nullptr);
        termSetloguserfile(context->term, nullptr);
        termEchoOnoff(context->term, 0);
        closeYarlo(context);
        context = nullptr;
        thread = nullptr;
    }
    // A fresh machine in place of this one, set up as the fixture's own.
    void restart()
    {
        TearDown();
        SetUp();
    }

    // Everything written on the system channels since the last take.
    std::string takeLog() { return systemLog.take(); }
    // Ends the cycle under way: the next steps belong to a fresh cycle.
    void freshCycle() { memoryFullGC(context); }

    // Runs a native over its arguments on the stack: it must succeed and
    // leave one result in their place, which stays on top.
    Value callNative(const char* name, NativeFunction function, void* userData, int32_t arity, int32_t magic = 0)
    {
        int32_t top = thread->top;
        int status = nativeCall(thread, function, userData, magic);
        EXPECT_EQ(status, 0) << name;
        EXPECT_EQ(thread->top, top - arity + 1) << name << ": one result in place of the arguments";
        return stackGet(thread, 0);
    }
    // A native of a table's rows (whose code is the arity), as registered.
    Value callRow(const NativeRow* row, const char* name)
    {
        EXPECT_NE(row, nullptr) << name;
        if (!row) return NIL;
        return callNative(name, (NativeFunction)row->value, context, row->code, row->magic);
    }
    // A native by name through the interpreter's links.
    Value callLink(const char* name)
    {
        NativeLink* link = interpreterSearchLink(context->interpreter, name);
        EXPECT_NE(link, nullptr) << name;
        if (!link) return NIL;
        return callNative(name, link->function, link->userData, link->arity, link->magic);
    }

    // Compiles a program (when a source is given) and runs its main, leaving
    // the stack empty; the host natives it used keep their state.
    void runProgram(const char* source = nullptr)
    {
        if (source) {
            ASSERT_EQ(compilerLoadText(context->compiler, source), 0) << takeLog();
        }
        ASSERT_EQ(compilerFinalize(context->compiler), 0) << takeLog();
        ASSERT_EQ(interpreterRun(context->threads), 0) << takeLog();
        stackDrop(thread, thread->top + 1);
    }
    // The user data of a native that the program links.
    void* linkUserData(const char* name)
    {
        NativeLink* link = interpreterSearchLink(context->interpreter, name);
        EXPECT_NE(link, nullptr) << name;
        return link ? link->userData : nullptr;
    }

    Value pushBytes(const std::string& bytes) { return stackPushbinary(thread, bytes.data(), (int32_t)bytes.size()); }
    Value pushString(const char* text) { return stackPushstring(thread, text); }
    Value pushInt(int32_t n) { return stackPush(thread, valInt(n)); }
    Value pushNil() { return stackPush(thread, NIL); }
    Value pop() { return stackPull(thread); }

    // What a registrar prints under -dump; its status in *status.
    std::string dumpOf(int (*registrar)(VmContext*), int* status)
    {
        context->dump = 1;
        return stdoutOf([&] { *status = registrar(context); });
    }
    // The registrar succeeds and prints exactly want under -dump.
    void expectDump(int (*registrar)(VmContext*), const char* want)
    {
        int status = -1;
        std::string got = dumpOf(registrar, &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(got, want);
    }
};

// A compiler state on a bare context (no machine), its messages captured.
struct CompilerStateFixture : ::testing::Test {
    CapturedTerm out{-1};
    VmContext context{};
    Compiler* c = nullptr;

    void SetUp() override
    {
        context.term = out.term;
        c = compilerCreate(&context);
        ASSERT_NE(c, nullptr);
        context.compiler = c;
        c->nosource = 0;
        ASSERT_EQ(compilerInitState(c), 0);
    }
    void TearDown() override { compilerDelete(c); }
    // Messages written since the last take.
    std::string take() { return out.take(); }
};

#endif
