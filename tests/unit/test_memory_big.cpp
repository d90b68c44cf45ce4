// A large block given back is kept for the next large allocation of about
// its size: the new block must look new whatever the old one held.
#include <gtest/gtest.h>

#include "machine_fixture.h"

namespace {

struct BigBlocks : MachineFixture {
    // A tab of n slots filled with a string, then made garbage and collected.
    void makeGarbage(int32_t n)
    {
        Value tab = stackPushmalloc(thread, n, BLOCK_TAB);
        ASSERT_NE(tab, NIL);
        stackPushstring(thread, "old");
        for (int32_t i = 0; i < n; i++) memorySet(context, valToBlock(tab), i, stackGet(thread, 0));
        stackDrop(thread, 2);
        memoryFullGC(context);
        memoryFullGC(context);
    }
};

TEST_F(BigBlocks, ReusedBlocksStartAsNewOnes)
{
    const int32_t sizes[] = {40000, 30000, 20001, 70000, 16384, 100};
    for (int32_t n : sizes) {
        makeGarbage(40000);
        int32_t blocks = context->blockCount;
        int32_t words = context->wordCount;
        Value tab = stackPushmalloc(thread, n, BLOCK_TAB);
        ASSERT_NE(tab, NIL);
        EXPECT_EQ(tabSize(tab), n);
        EXPECT_EQ(context->blockCount, blocks + 1);
        EXPECT_EQ(context->wordCount, words + n);
        for (int32_t i = 0; i < n; i++) ASSERT_EQ(tabGet(tab, i), NIL) << n << " slot " << i;
        Value bytes = stackPushnosrc(thread, n * 4);
        ASSERT_NE(bytes, NIL);
        EXPECT_EQ(valStrLength(bytes), n * 4);
        EXPECT_EQ(valStrStart(bytes)[n * 4], 0);
        stackDrop(thread, 2);
    }
    memoryFullGC(context);
    memoryFullGC(context);
}

}  // namespace
