// Large tabs that hold no reference are not scanned again by the collector
// until a reference is stored into them: such a store must make the next
// cycles see the referenced block again, in either phase.
#include <gtest/gtest.h>

#include <string>

#include "machine_fixture.h"

namespace {

struct NoRefs : MachineFixture {
    // A tab of n integers on the stack.
    HeapBlock* pushNumbers(int32_t n)
    {
        Value tab = stackPushmalloc(thread, n, BLOCK_TAB);
        EXPECT_NE(tab, NIL);
        for (int32_t i = 0; i < n; i++) memorySet(context, valToBlock(tab), i, valInt(i));
        return valToBlock(tab);
    }
    void runToPhase(int32_t phase)
    {
        for (int i = 0; i < 1000000 && context->phase != phase; i++) memoryGC(context, 1);
        ASSERT_EQ(context->phase, phase);
    }
};

TEST_F(NoRefs, StoreInEitherPhaseKeepsTheBlock)
{
    for (int32_t phase : {1, 2}) {
        TearDown();
        SetUp();
        HeapBlock* tab = pushNumbers(200);
        memoryFullGC(context);
        memoryFullGC(context);
        ASSERT_NE(tab->header & BLOCK_NOREFS, 0u) << "scanned once, found without references";
        EXPECT_EQ(blockSize(tab), 200u);

        runToPhase(phase);
        stackPushstring(thread, "kept");
        memorySet(context, tab, 150, stackGet(thread, 0));
        stackDrop(thread, 1);   // reachable through the tab alone
        EXPECT_EQ(tab->header & BLOCK_NOREFS, 0u);
        int32_t blocks = context->blockCount;
        for (int i = 0; i < 3; i++) memoryFullGC(context);
        EXPECT_EQ(context->blockCount, blocks) << "phase " << phase;
        EXPECT_EQ(textOf(tab->slots[150]), "kept");
        EXPECT_EQ(tab->slots[149], valInt(149));
    }
}

TEST_F(NoRefs, SmallTabsAndStacksAreAlwaysScanned)
{
    HeapBlock* small = pushNumbers(8);
    stackDrop(thread, 1);
    stackPush(thread, valFromBlock(small));
    // a stack of 256 slots holding integers only
    VmThread* other = threadCreate(context, 256);
    ASSERT_NE(other, nullptr);
    for (int i = 0; i < 100; i++) stackPush(other, valInt(i));
    memoryFullGC(context);
    memoryFullGC(context);
    EXPECT_EQ(small->header & BLOCK_NOREFS, 0u);
    EXPECT_EQ(other->stack->header & BLOCK_NOREFS, 0u);
    // a string stored straight into the stack's slot is found by the next cycles
    stackPushstring(thread, "on the other stack");
    other->stack->slots[10] = stackGet(thread, 0);
    stackTouch(other, 10);
    stackDrop(thread, 1);
    int32_t blocks = context->blockCount;
    for (int i = 0; i < 3; i++) memoryFullGC(context);
    EXPECT_EQ(context->blockCount, blocks);
    EXPECT_EQ(textOf(other->stack->slots[10]), "on the other stack");
    // the thread stays in the context's list until shutdown deletes it
}

}  // namespace
