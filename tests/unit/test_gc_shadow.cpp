// The memory of unreachable blocks born in the current cycle is given back
// early by a pass over everything reachable; the collector must still count
// them as the cycles say, and nothing that it will read may go.
#include <gtest/gtest.h>

#include <string>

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

// The cycle after the garbage was made: every reachable block is grayed once
// and swept once, every block once, plus the switch to the sweep and the end:
// with all-reachable B blocks before, M more kept and N garbage, that is
// 2B + 2M + N + 2 steps of 1, freeing N of the B + M + N blocks.
TEST_F(Shadow, GarbageIsCountedAsTheCyclesSay)
{
#ifdef YRL_GC_TORTURE
    GTEST_SKIP() << "every allocation collects the garbage made before it";
#endif
    memoryFullGC(context);
    memoryFullGC(context);
    int32_t b0 = context->blockCount;
    const int32_t n = 40000;   // enough to make the pass run
    const int32_t kept = 500;
    stackPush(thread, NIL);   // the list of kept strings
    for (int32_t i = 0; i < n + kept; i++) {
        stackPushstring(thread, i % 81 == 0 ? "kept" : "lost");
        if (i % 81 == 0 && i / 81 < kept / 2) {
            stackDeftab(thread, 2);   // [list, string]: one tab, one string
        } else {
            stackDrop(thread, 1);
        }
    }
    int32_t keptBlocks = 2 * (kept / 2);
    int32_t garbage = n + kept - kept / 2;
    ASSERT_EQ(context->blockCount, b0 + keptBlocks + garbage);
    int32_t words = context->wordCount;
    memoryFullGC(context);   // the cycle under way: nothing of it to free
    takeLog();
    memoryFullGC(context);
    std::string log = takeLog();
    std::string expect = "#GC : " + std::to_string(2 * b0 + 2 * keptBlocks + garbage + 2) + "(" +
                         std::to_string(garbage) + "/" + std::to_string(b0 + keptBlocks + garbage) + "->";
    EXPECT_EQ(log.rfind(expect, 0), 0u) << log << "\nexpected " << expect;
    EXPECT_EQ(context->blockCount, b0 + keptBlocks);
    EXPECT_EQ(context->wordCount, words - (int32_t)bytesSlotCount(4) * garbage);
    int cells = 0;
    for (Value l = stackGet(thread, 0); l != NIL; l = tabGet(l, 0), cells++)
        ASSERT_EQ(textOf(tabGet(l, 1)), "kept");
    EXPECT_EQ(cells, kept / 2);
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
