// Calls from the host into the program: whatever the run does, the caller
// finds its stack as it was before it pushed the arguments.
#include <gtest/gtest.h>

#include "host/host.h"
#include "machine_fixture.h"

namespace {

struct HostCallback : MachineFixture {
    Value add = NIL, fail = NIL;
    void SetUp() override
    {
        MachineFixture::SetUp();
        runProgram(
            "var addv ;;\n"
            "var failv ;;\n"
            "fun add a b = a + b ;;\n"
            "fun fail a = a / (a - a) ;;\n"
            "fun main args = set addv = #add; set failv = #fail; 0 ;;\n");
        Value globals = valFromBlock(context->interpreter->globals);
        add = tabGet(globals, 0);
        fail = tabGet(globals, 1);
    }
};

TEST_F(HostCallback, ArgumentsAndResultLeaveTheStack)
{
    struct Case {
        const char* what;
        bool failing;
        bool ended;   // an exit was requested before
        int status;
        Value result;
    };
    const Case cases[] = {
        {"a run that returns", false, false, 0, valInt(5)},
        {"a run that fails midway", true, false, YRL_ERR_DIVISION, NIL},
        {"no run once the program ended", false, true, 0, NIL},
        {"no failing run once the program ended", true, true, 0, NIL},
    };
    for (const Case& c : cases) {
        context->exitState = c.ended ? 1 : 0;
        pushInt(42);   // the caller's own value below the arguments
        int32_t base = thread->top;
        Value result = valInt(-1);
        int status;
        if (c.failing) {
            pushInt(7);
            status = hostRunCallback(thread, fail, 1, &result);
        } else {
            pushInt(2);
            pushInt(3);
            status = hostRunCallback(thread, add, 2, &result);
        }
        EXPECT_EQ(status, c.status) << c.what;
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(thread->top, base) << c.what;
        EXPECT_EQ(pop(), valInt(42)) << c.what;
    }
    context->exitState = 0;
}

}  // namespace
