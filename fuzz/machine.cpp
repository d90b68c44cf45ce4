// The machine of a harness process and the helpers of fuzz.h.
#include "fuzz.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "compiler/compiler.h"
#include "app/bootstrap.h"
#include "core/interpreter.h"
#include "util/filesystem.h"
#include "util/term.h"

// Made by the first fuzzMachine call and reused by every later input; fuzzMachineClose sets it
// back to null.
static VmContext* machine;
// Log text is formatted as in a run, then thrown away.
static FileStream nullLog;
// Empty until fuzzTempFile makes the folder, and emptied again by fuzzRemoveTemp.
static char tempDir[64];

static void fuzzRemoveTemp()
{
    if (!tempDir[0]) return;
    char command[128];
    // The single quotes keep the folder path one argument for the shell.
    snprintf(command, sizeof command, "rm -rf '%s'", tempDir);
    if (system(command)) {
    }
    // Both the atexit handler and fuzzMachineClose may call this; the emptied name makes the
    // second call return at once.
    tempDir[0] = 0;
}

VmContext* fuzzMachine()
{
    if (machine) return machine;
    machine = createYarlo(nullptr);
    if (!machine) fuzzFail("the machine cannot be made", __FILE__, __LINE__);
    nullLog.file = fopen("/dev/null", "w");
    termSetlogsysfile(machine->term, &nullLog);
    termSetloguserfile(machine->term, &nullLog);
    // The registration of a run: every table, into the interpreter's links.
    if (compilerInit(machine->compiler)) fuzzFail("the natives cannot be registered", __FILE__, __LINE__);
    termSetmask(machine->term, -1);
    // The machine goes with the process: its blocks are freed before the
    // leak check at exit, which cannot follow the links packed into their
    // headers.
    atexit(fuzzMachineClose);
    return machine;
}

VmThread* fuzzThread() { return fuzzMachine()->mainThread; }

void fuzzMachineClose()
{
    if (!machine) return;
    // The terminal's log files are detached before closeYarlo and before nullLog's file is closed,
    // so the terminal keeps no pointer to a closed stream.
    termSetlogsysfile(machine->term, nullptr);
    termSetloguserfile(machine->term, nullptr);
    termEchoOnoff(machine->term, 0);
    closeYarlo(machine);
    // A second call, such as the atexit one after replay's explicit close, then returns at once.
    machine = nullptr;
    if (nullLog.file) fclose(nullLog.file);
    nullLog.file = nullptr;
    fuzzRemoveTemp();
}

void fuzzFail(const char* what, const char* file, int line)
{
    // The leading newline starts the message on its own line after any partial output.
    fprintf(stderr, "\n%s:%d: fuzz check failed: %s\n", file, line, what);
    fflush(stderr);
    // abort, not exit, so the fuzzer reports a crash and keeps the input.
    abort();
}

Value fuzzCall(const char* name)
{
    VmContext* context = fuzzMachine();
    NativeLink* link = interpreterSearchLink(context->interpreter, name);
    if (!link) fuzzFail(name, __FILE__, __LINE__);
    VmThread* thread = context->mainThread;
    int32_t top = thread->top;
    // With top the index of the topmost value, top + 1 values are pushed, so a native of arity 2
    // needs top at least 1.
    if (top + 1 < link->arity) fuzzFail("too few arguments pushed", __FILE__, __LINE__);
    int status = nativeCall(thread, link->function, link->userData, link->magic);
    if (status) {
        fprintf(stderr, "%s: status %d\n", name, status);
        fuzzFail("a native failed", __FILE__, __LINE__);
    }
    // The native replaces its arity arguments with one result: with top 4 and arity 2, top must
    // become 3.
    if (thread->top != top - link->arity + 1) {
        fprintf(stderr, "%s: top %d, want %d\n", name, thread->top, top - link->arity + 1);
        fuzzFail("a native left the stack unbalanced", __FILE__, __LINE__);
    }
    // The result stays on the stack until the FuzzScope drops it.
    return stackGet(thread, 0);
}

FuzzScope::FuzzScope() : top(fuzzThread()->top) {}

FuzzScope::~FuzzScope()
{
    VmThread* thread = fuzzThread();
    if (thread->top < top) fuzzFail("values below the input's own were taken", __FILE__, __LINE__);
    // Everything pushed since the scope began is dropped, fuzzCall results included.
    stackDrop(thread, thread->top - top);
    // Native records (bitmaps, codecs) hold memory that the collector does
    // not count: each input's are given back before the next one.
    memoryFullGC(machine);
}

Value fuzzPushBytes(const void* bytes, size_t length)
{
    // The length must fit the int32_t that stackPushbinary takes.
    if (length > 0x7fffffff) fuzzFail("input too long", __FILE__, __LINE__);
    return stackPushbinary(fuzzThread(), bytes, (int32_t)length);
}
Value fuzzPushInt(int32_t n) { return stackPush(fuzzThread(), valInt(n)); }
Value fuzzPushFloat(float f) { return stackPush(fuzzThread(), valFloat(f)); }
Value fuzzPushNil() { return stackPush(fuzzThread(), NIL); }
Value fuzzPush(Value v) { return stackPush(fuzzThread(), v); }
Value fuzzAt(int32_t fromTop) { return stackGet(fuzzThread(), fromTop); }

std::string fuzzBytes(Value string)
{
    // Nil or any other non-reference value gives an empty string.
    if (!valIsRef(string)) return std::string();
    return std::string(valStrStart(string), (size_t)valStrLength(string));
}

const char* fuzzTempFile(const void* bytes, size_t length, const char* name)
{
    // One static buffer: each call overwrites the path the previous call returned.
    static char path[128];
    // The folder is made once per process, on the first call, and removed at exit.
    if (!tempDir[0]) {
        strcpy(tempDir, "/tmp/yrl-fuzz-XXXXXX");
        if (!mkdtemp(tempDir)) fuzzFail("no temporary folder", __FILE__, __LINE__);
        atexit(fuzzRemoveTemp);
    }
    snprintf(path, sizeof path, "%s/%s", tempDir, name);
    FILE* f = fopen(path, "wb");
    if (!f) fuzzFail("cannot write a temporary file", __FILE__, __LINE__);
    // A zero length skips the write and leaves an empty file.
    if (length && fwrite(bytes, 1, length, f) != length) fuzzFail("cannot write a temporary file", __FILE__, __LINE__);
    fclose(f);
    return path;
}
