// A fresh machine per test with the file, big-integer and sound-buffer
// tables registered; natives are called by name through the interpreter's
// links, with their arguments on the VM stack as the interpreter leaves them.
#ifndef YRL_TESTS_NATMISC_HELPERS_H
#define YRL_TESTS_NATMISC_HELPERS_H

#include <initializer_list>
#include <string>

#include "machine_fixture.h"
#include "stdlib/stdlib.h"

struct NatmiscFixture : MachineFixture {
    void SetUp() override
    {
        MachineFixture::SetUp();
        ASSERT_EQ(stdlibFiles(context), 0);
        ASSERT_EQ(stdlibBignum(context), 0);
        ASSERT_EQ(stdlibBuf(context), 0);
        takeLog();   // what the registrars wrote
    }

    // Calls the native over its arguments on the stack; the result stays on top.
    Value call(const char* name) { return callLink(name); }
    // The bytes of the native's result, which is popped.
    std::string callText(const char* name)
    {
        std::string text = bytesOf(call(name));
        pop();
        return text;
    }

    void pushInts(std::initializer_list<int32_t> ns)
    {
        for (int32_t n : ns) pushInt(n);
    }

    static std::string bytesOf(Value v) { return textOf(v, "nil"); }
};

#endif
