// The memory of unreachable blocks born in the current cycle is given back
// early by a pass over everything reachable; the collector must still count
// them as the cycles say, and nothing that it will read may go.
#include <gtest/gtest.h>

#include <string>

#include "gc_garbage.h"
#include "machine_fixture.h"

namespace {

struct Shadow : MachineFixture {
    // A fresh cycle whose first step, the stack's scan, grayed t: a tab of
    // one slot on top of the stack, still dead-coloured, on the sweep list.
    Value grayedTab()
    {
        memoryFullGC(context);
        Value t = stackPushmalloc(thread, 1, BLOCK_TAB);
        EXPECT_NE(t, NIL);
        memoryFullGC(context);
        EXPECT_EQ(context->phase, 1);
        EXPECT_EQ(memoryGrayNext(context), thread->stack);
        memoryGC(context, 1);
        EXPECT_EQ(blockColour(valToBlock(t)), (uint32_t)MEMORY_GRAY);
        return t;
    }
};

struct Held {
    Value value = NIL;
};

void markHeld(VmContext* context, void* record) { memoryMark(context, ((Held*)record)->value); }
const ExternalType heldType = {nullptr, nullptr, markHeld};

TEST_F(Shadow, GarbageIsCountedAsTheCyclesSay)
{
#ifdef YRL_GC_TORTURE
    GTEST_SKIP() << "every allocation collects the garbage made before it";
#endif
    memoryFullGC(context);
    memoryFullGC(context);
    // 40000: enough to make the pass run
    expectCountedAsTheCyclesSay(*this, makeKeptAndLost(context, thread, 40000, 500));
}

// A gray block that nothing reaches any more is still scanned by the
// collector: what it holds must stay, as must what a native record holds.
TEST_F(Shadow, GrayBlocksAndNativeRecordsKeepWhatTheyHold)
{
#ifdef YRL_GC_TORTURE
    GTEST_SKIP() << "every allocation ends the cycle that grayed the block";
#endif
    Value t = grayedTab();   // t itself is not scanned yet: the gray stack is LIFO
    ASSERT_NE(memoryGrayNext(context), nullptr);
    HeapBlock* gray = memoryGrayNext(context);
    stackPushstring(thread, "held by a gray block");
    memorySet(context, valToBlock(t), 0, stackGet(thread, 0));
    stackDrop(thread, 2);   // t is reachable from nothing but the gray stack

    Held held;
    stackPushstring(thread, "held by a record");
    held.value = stackGet(thread, 0);
    stackDrop(thread, 1);
    stackPushExternal(thread, &heldType, &held);

    memoryShadow(context);
    EXPECT_EQ(memoryGrayNext(context), gray);
    EXPECT_EQ(textOf(tabGet(t, 0)), "held by a gray block");
    EXPECT_EQ(textOf(held.value), "held by a record");
    // the collector scans t and goes on; the string stays to the end of the cycle
    int32_t cycles = context->completedCycles;
    while (context->completedCycles == cycles) memoryGC(context, 1);
    EXPECT_EQ(textOf(held.value), "held by a record");
    stackDrop(thread, 1);
}

// When the gray stack could not grow, gray blocks wait off it until the
// sweep list is searched for them. The pass cannot see them: it must not
// run, or what only they hold would go.
TEST_F(Shadow, GrayBlocksOffTheStackKeepWhatTheyHold)
{
#ifdef YRL_GC_TORTURE
    GTEST_SKIP() << "every allocation ends the cycle that grayed the block";
#endif
    Value t = grayedTab();
    context->grayLength = 0;   // as when every push failed
    context->grayLost = 1;
    stackPushstring(thread, "held by a gray block off the stack");
    memorySet(context, valToBlock(t), 0, stackGet(thread, 0));
    stackDrop(thread, 2);
    memoryShadow(context);
    int32_t cycles = context->completedCycles;
    while (context->completedCycles == cycles) memoryGC(context, 1);
    EXPECT_EQ(textOf(tabGet(t, 0)), "held by a gray block off the stack");
}

}  // namespace
