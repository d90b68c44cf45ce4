// What every harness shares: one machine per process with every native
// table registered, natives called by name through the interpreter's links
// as compiled code calls them, checks that abort, and a reader that cuts an
// input into the arguments of a harness.
#ifndef YRL_FUZZ_FUZZ_H
#define YRL_FUZZ_FUZZ_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/memory.h"

// The machine, made on first use; natives are registered as for a run.
VmContext* fuzzMachine();
VmThread* fuzzThread();
// Closes the machine (every release function runs): the replay calls it
// last, and the process on its way out.
void fuzzMachineClose();

// A property of the code under test that an input broke: the message goes to
// standard error and the process aborts, so that the fuzzer keeps the input.
[[noreturn]] void fuzzFail(const char* what, const char* file, int line);
#define FUZZ_CHECK(cond, what)                                \
    do {                                                      \
        if (!(cond)) fuzzFail(what, __FILE__, __LINE__);      \
    } while (0)

// Calls the native of that name over the arguments pushed on the stack, as
// the interpreter does: it must succeed and leave exactly one result in
// their place, which stays on top and is returned.
Value fuzzCall(const char* name);

// Keeps the stack as it was when the scope began: whatever an input pushed
// is dropped at its end.
struct FuzzScope {
    int32_t top;
    FuzzScope();
    ~FuzzScope();
};

Value fuzzPushBytes(const void* bytes, size_t length);
Value fuzzPushInt(int32_t n);
Value fuzzPushFloat(float f);
Value fuzzPushNil();
Value fuzzPush(Value v);
// The value n slots below the top.
Value fuzzAt(int32_t fromTop);
std::string fuzzBytes(Value string);   // nil gives the empty string

// A file of its own per process, holding the bytes: its absolute path.
const char* fuzzTempFile(const void* bytes, size_t length, const char* name);

// Cuts an input into pieces; reads past the end give zeros.
struct FuzzInput {
    const uint8_t* data;
    size_t size;
    FuzzInput(const uint8_t* d, size_t n) : data(d), size(n) {}
    uint8_t byte()
    {
        if (!size) return 0;
        size--;
        return *data++;
    }
    uint32_t u16() { return (uint32_t)byte() | (uint32_t)byte() << 8; }
    uint32_t u32() { return u16() | u16() << 16; }
    // The next n bytes at most.
    std::string take(size_t n)
    {
        if (n > size) n = size;
        std::string s((const char*)data, n);
        data += n;
        size -= n;
        return s;
    }
    std::string rest() { return take(size); }
};

#endif
