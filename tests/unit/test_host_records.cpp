// Callbacks that only a native record holds (timers, sockets) stay alive
// through the collector's cycles, wherever in a cycle the record got them.
// The collector is driven by hand: a cycle starts with the stack gray, and a
// native runs before the first step scans it; its new object is born marked.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "core/extroots.h"
#include "host/host.h"
#include "machine_fixture.h"

namespace {

int32_t fakeNow;
int32_t fakeClock() { return fakeNow; }

struct HostRecords : MachineFixture {
    HeapBlock* globals = nullptr;
    void SetUp() override
    {
        MachineFixture::SetUp();
        // hits adds the bound value of each call; shot is the closure under test.
        runProgram(
            "var hits = 0 ;;\n"
            "var shot ;;\n"
            "fun once t x = set hits = hits + x; timerStop t; 0 ;;\n"
            "fun seen u a b = 0 ;;\n"
            "fun main args =\n"
            "  set shot = fixarg2 #once 5;\n"
            "  if args == nil then 0 else (\n"
            "    udpDestroy udpCreate nil #seen;\n"
            "    tcpClose tcpCbRead tcpOpen \"127.0.0.1:1\" nil;\n"
            "    0) ;;\n");
        globals = context->interpreter->globals;
        context->host->clock = fakeClock;
        fakeNow = 1000;
    }
    Value hits() { return globals->slots[0]; }

    // The closure, held by the stack alone (above the value below, when
    // given), at the start of a fresh cycle: it carries the dead colour and
    // nothing has scanned the stack yet.
    Value closureOnStackOnly(const Value* below = nullptr)
    {
        Value closure = globals->slots[1];
        EXPECT_NE(closure, NIL);
        if (below) stackPush(thread, *below);
        stackPush(thread, closure);
        memorySet(context, globals, 1, NIL);
        freshCycle();
        EXPECT_EQ(context->phase, 1);
        EXPECT_EQ(blockShade(valToBlock(closure)), context->deadShade);
        return closure;
    }
    // Cycles enough to free whatever was left unreached, then the small
    // blocks given back are all taken again by new tabs of nil (kept): a
    // block freed too early then reads as [nil nil].
    void collectAndReuse()
    {
        memoryFullGC(context);
        memoryFullGC(context);
        HeapBlock* keep = memoryMalloc(context, 1 << 16, BLOCK_TAB);
        ASSERT_NE(keep, nullptr);
        stackPush(thread, valFromBlock(keep));
        for (int32_t i = 0; i < (1 << 16) && context->freeBlocks[2]; i++) {
            HeapBlock* tab = memoryMalloc(context, 2, BLOCK_TAB);
            ASSERT_NE(tab, nullptr);
            memorySet(context, keep, i, valFromBlock(tab));
        }
        stackDrop(thread, 1);
    }
    // The closure still holds the function and the bound 5.
    void expectIntact(Value closure, Value function)
    {
        EXPECT_EQ(tabGet(closure, 0), function);
        EXPECT_EQ(tabGet(closure, 1), valInt(5));
    }
};

TEST_F(HostRecords, TimerStartedBeforeTheStackIsScannedKeepsItsCallback)
{
    Value period = valInt(10);
    Value closure = closureOnStackOnly(&period);
    Value function = tabGet(closure, 0);
    Value timer = callLink("timerStart");
    ASSERT_NE(timer, NIL);
    stackDrop(thread, 1);   // the external roots alone keep the timer
    collectAndReuse();
    expectIntact(closure, function);
    fakeNow += 10;
    unixhookTimer_doevents(context);
    EXPECT_EQ(hits(), valInt(5)) << "the callback ran once";
    EXPECT_TRUE(extrootsEmpty(context)) << "and stopped its timer";
}

TEST_F(HostRecords, UdpSocketMadeBeforeTheStackIsScannedKeepsItsCallback)
{
    Value address = NIL;   // an unbound socket
    Value closure = closureOnStackOnly(&address);
    Value function = tabGet(closure, 0);
    Value udp = callLink("udpCreate");
    ASSERT_NE(udp, NIL);
    stackDrop(thread, 1);
    collectAndReuse();
    expectIntact(closure, function);
}

TEST_F(HostRecords, CallbackGivenToANewConnectionIsKept)
{
    // A listener of our own on loopback, for the connection to reach.
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    struct sockaddr_in sa = {};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof sa;
    ASSERT_EQ(bind(listener, (struct sockaddr*)&sa, sizeof sa), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    ASSERT_EQ(getsockname(listener, (struct sockaddr*)&sa, &length), 0);
    std::string address = "127.0.0.1:" + std::to_string(ntohs(sa.sin_port));

    Value closure = closureOnStackOnly();
    Value function = tabGet(closure, 0);
    pushString(address.c_str());
    Value tcp = callLink("tcpOpen");   // born in the cycle: counted as marked
    ASSERT_NE(tcp, NIL);
    // [closure tcp] becomes [tcp closure]; the interpreter moves values
    // within the stack without the barrier.
    thread->stack->slots[thread->top - 1] = tcp;
    thread->stack->slots[thread->top] = closure;
    callLink("tcpCbRead");
    stackDrop(thread, 1);
    collectAndReuse();
    expectIntact(closure, function);
    close(listener);
}

}  // namespace
