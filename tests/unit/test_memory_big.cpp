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

// Slot counts on both sides of the count that moves into the word before
// the header: each block keeps its count, type and contents through the
// collector's colours, links and marks, with the no-reference bit set.
TEST_F(BigBlocks, CountsAroundTheFarSize)
{
    const int32_t sizes[] = {0, 1, 8, 9, 63, 64, 8190, 8191, 8192, 16383, 16384, 70000};
    for (int type : {BLOCK_TAB, BLOCK_BYTES}) {
        for (int32_t n : sizes) {
            Value v = stackPushmalloc(thread, n, type);
            ASSERT_NE(v, NIL);
            HeapBlock* b = valToBlock(v);
            if (type == BLOCK_BYTES)
                for (int32_t i = 0; i < n; i++) b->slots[i] = (Value)(i * 2);
            memoryFullGC(context);
            memoryFullGC(context);
            b = valToBlock(stackGet(thread, 0));
            EXPECT_EQ(blockSize(b), (uint32_t)n) << n;
            EXPECT_EQ(blockType(b), type) << n;
            uint32_t colour = blockColour(b);
            EXPECT_TRUE(blockShade(b) == context->liveColour >> 1 || blockShade(b) == context->deadShade) << n;
            EXPECT_FALSE(blockPassMarked(b)) << n;
            for (uint32_t k : {0u, (uint32_t)n - 1, (uint32_t)n, (uint32_t)n + 1, 8190u, 8191u, 8192u, 0xFFFFFFFFu})
                EXPECT_EQ(blockHasSlot(b, k), k < (uint32_t)n) << n << " slot " << k;
            if (type == BLOCK_TAB && n >= 64) {
                EXPECT_NE(b->header & BLOCK_NOREFS, 0u) << n;
            }
            HeapBlock* next = blockNext(b);
            uintptr_t norefs = b->header & BLOCK_NOREFS;
            blockFlipPass(b);
            blockSetColour(b, 7);
            blockSetNext(b, b);
            EXPECT_TRUE(blockPassMarked(b));
            EXPECT_EQ(blockNext(b), b);
            EXPECT_EQ(blockSize(b), (uint32_t)n);
            EXPECT_EQ(blockType(b), type);
            EXPECT_EQ(b->header & BLOCK_NOREFS, norefs);
            blockClearPass(b);
            blockSetNext(b, next);
            blockSetColour(b, colour);
            for (int32_t i = 0; i < n; i++)
                ASSERT_EQ(b->slots[i], type == BLOCK_TAB ? NIL : (Value)(i * 2)) << n << " slot " << i;
            stackDrop(thread, 1);
        }
    }
    memoryFullGC(context);
    memoryFullGC(context);
}

}  // namespace
