// While marking, the memory of the young blocks that nothing reaches any more
// is given back before the slabs grow, by a pass through the young blocks
// alone: from the roots, the stacks and the young blocks stored into old
// ones. The cycles still count every block as they say, and nothing still
// reachable may go: a freed block's memory serves the next allocations of
// its size, and the sanitizer build sees every stale read.
#include <gtest/gtest.h>

#include <string>

#include "gc_garbage.h"
#include "machine_fixture.h"

namespace {

// More allocations than any build waits for between two passes.
const int32_t ENOUGH = 20000;

struct Young : MachineFixture {
    void SetUp() override
    {
        MachineFixture::SetUp();
#ifdef YRL_GC_TORTURE
        GTEST_SKIP() << "every allocation collects the garbage made before it";
#endif
    }
    // A fresh cycle: marking has begun, everything allocated so far is old.
    void freshCycle()
    {
        memoryFullGC(context);
        memoryFullGC(context);
        ASSERT_EQ(context->phase, 1);
    }
    // Garbage strings of the length of those the test keeps, whose memory the
    // blocks given back early then hold.
    void garbage(int32_t n)
    {
        for (int32_t i = 0; i < n; i++) {
            stackPushstring(thread, "overwritten");
            stackDrop(thread, 1);
        }
    }
};

TEST_F(Young, GarbageGoesBackAndIsCountedAsTheCyclesSay)
{
    freshCycle();
    KeptAndLost made = makeKeptAndLost(context, thread, 2 * ENOUGH, 500);
    EXPECT_TRUE(memoryShadowYoungPass(context));
    // Nearly every run of garbage is at least 4 blocks long.
    EXPECT_GT(context->shadowGhosts, made.lost - made.lost / 16);
    EXPECT_LE(context->shadowGhosts, made.lost);
    EXPECT_EQ(context->blockCount, made.before + made.kept + made.lost);
    expectCountedAsTheCyclesSay(*this, made);
}

// A run's record keeps each block's size in a byte while all fit, in four
// bytes when one does not: the sweep takes the slots of each from it.
TEST_F(Young, RunsCountTheSizesOfTheirBlocks)
{
    for (int32_t large : {8, 300}) {
        SCOPED_TRACE(large);
        freshCycle();
        int32_t blocks = context->blockCount, words = context->wordCount;
        int32_t ghosts = context->shadowGhosts;
        for (int32_t i = 0; i < 2000; i++) {
            if (i % 7 == 3)
                stackPushmalloc(thread, large, BLOCK_TAB);
            else
                stackPushstring(thread, "lost");
            stackDrop(thread, 1);
        }
        EXPECT_TRUE(memoryShadowYoungPass(context));
        // The last pass leaves a run shorter than 4 blocks as it is.
        EXPECT_GT(context->shadowGhosts - ghosts, 2000 - 4);
        memoryFullGC(context);
        memoryFullGC(context);
        EXPECT_EQ(context->blockCount, blocks);
        EXPECT_EQ(context->wordCount, words);
    }
}

// Young blocks that only old blocks reach, directly or through other young
// blocks, stay; so do those that a block made old by an earlier pass reaches,
// and those on the stack. The garbage made meanwhile takes the memory of
// whatever went.
TEST_F(Young, WhatOldBlocksReachStays)
{
    Value t = stackPushmalloc(thread, 3, BLOCK_TAB);   // old once the cycle begins
    ASSERT_NE(t, NIL);
    freshCycle();
    garbage(ENOUGH);
    stackPushstring(thread, "held by an old tab");
    memorySet(context, valToBlock(t), 0, stackGet(thread, 0));
    stackDrop(thread, 1);
    Value a = stackPushmalloc(thread, 1, BLOCK_TAB);
    stackPushstring(thread, "held by a young tab an old one holds");
    memorySet(context, valToBlock(a), 0, stackGet(thread, 0));
    memorySet(context, valToBlock(t), 1, a);
    stackDrop(thread, 2);
    Value p = stackPushmalloc(thread, 1, BLOCK_TAB);   // stays on the stack
    stackPushstring(thread, "on the stack");
    garbage(ENOUGH);
    EXPECT_TRUE(memoryShadowYoungPass(context));
    EXPECT_EQ(blockColour(valToBlock(p)), context->liveColour);   // kept, so old now
    garbage(ENOUGH);
    stackPushstring(thread, "held by a tab made old");
    memorySet(context, valToBlock(p), 0, stackGet(thread, 0));
    stackDrop(thread, 1);
    garbage(ENOUGH);
    EXPECT_TRUE(memoryShadowYoungPass(context));
    garbage(ENOUGH);
    EXPECT_EQ(textOf(tabGet(t, 0)), "held by an old tab");
    EXPECT_EQ(textOf(tabGet(tabGet(t, 1), 0)), "held by a young tab an old one holds");
    EXPECT_EQ(textOf(tabGet(p, 0)), "held by a tab made old");
    EXPECT_EQ(textOf(stackGet(thread, 0)), "on the stack");
    // The collector reads all of them to the end of the cycle and after.
    int32_t cycles = context->completedCycles;
    while (context->completedCycles < cycles + 2) memoryGC(context, 1);
    EXPECT_EQ(textOf(tabGet(t, 0)), "held by an old tab");
    EXPECT_EQ(textOf(tabGet(tabGet(t, 1), 0)), "held by a young tab an old one holds");
    EXPECT_EQ(textOf(tabGet(p, 0)), "held by a tab made old");
    stackDrop(thread, 3);
}

struct Held {
    Value value = NIL;
};

void markHeld(VmContext* context, void* record) { memoryMark(context, ((Held*)record)->value); }
const ExternalType heldType = {nullptr, nullptr, markHeld};

// A native record can take a young block without a store the pass would see:
// while one that has a mark function lives, no pass over the young blocks runs.
TEST_F(Young, NativeRecordsThatMarkStopThePasses)
{
    Held held;
    stackPushExternal(thread, &heldType, &held);
    freshCycle();
    stackPushstring(thread, "held by a record");
    held.value = stackGet(thread, 0);
    stackDrop(thread, 1);
    garbage(ENOUGH);
    EXPECT_FALSE(memoryShadowYoungPass(context));
    garbage(ENOUGH);
    EXPECT_EQ(textOf(held.value), "held by a record");
    memoryExternalRelease(context, valToBlock(stackGet(thread, 0)));
    EXPECT_TRUE(memoryShadowYoungPass(context));
    stackDrop(thread, 1);
}

// Past a bound, the young blocks stored into old ones are no longer noted:
// no pass runs before the next cycle, and what they were stored into keeps them.
TEST_F(Young, TooManyStoresStopThePassesUntilTheNextCycle)
{
    Value t = stackPushmalloc(thread, 2, BLOCK_TAB);
    ASSERT_NE(t, NIL);
    freshCycle();
    stackPushstring(thread, "even");
    stackPushstring(thread, "odd");
    for (int32_t i = 0; i < 5 * ENOUGH; i++) memorySet(context, valToBlock(t), i % 2, stackGet(thread, i % 2 ? 0 : 1));
    stackDrop(thread, 2);
    garbage(ENOUGH);
    EXPECT_FALSE(memoryShadowYoungPass(context));
    garbage(ENOUGH);
    EXPECT_EQ(textOf(tabGet(t, 0)), "even");
    EXPECT_EQ(textOf(tabGet(t, 1)), "odd");
    freshCycle();
    garbage(ENOUGH);
    EXPECT_TRUE(memoryShadowYoungPass(context));
    stackDrop(thread, 1);
}

// The block allocated by the allocation that a pass ran in belongs to the
// blocks after that pass: the next pass makes it old when it keeps it, and
// the young blocks stored into it later are found through it.
TEST_F(Young, TheBlockAllocatedAfterAPassIsWalkedByTheNext)
{
    freshCycle();
    // The next allocation runs the reachability pass first.
    while (context->shadowCountdown > 1) garbage(1);
    Value x = stackPushmalloc(thread, 1, BLOCK_TAB);
    ASSERT_NE(x, NIL);
    garbage(10);
    EXPECT_TRUE(memoryShadowYoungPass(context));
    EXPECT_EQ(blockColour(valToBlock(x)), context->liveColour) << "kept, so old now";
    stackPushstring(thread, "held by the tab");
    memorySet(context, valToBlock(x), 0, stackGet(thread, 0));
    stackDrop(thread, 1);
    garbage(10);
    EXPECT_TRUE(memoryShadowYoungPass(context));
    garbage(ENOUGH);
    EXPECT_EQ(textOf(tabGet(x, 0)), "held by the tab");
    stackDrop(thread, 1);
}

}  // namespace
