// Small blocks are carved from slabs, which grow to the size of a huge page
// once the heap is large: blocks carved on both sides of that change, and
// recycled after a collection, keep what was written into them.
#include <gtest/gtest.h>

#include <string>

#include "core/memory_cache.h"
#include "machine_fixture.h"

namespace {

struct Slabs : MachineFixture {
    // The text of string i: 1 to 24 bytes, a small block of 2 to 8 slots
    // with 4-byte words too.
    static std::string textOf(int i) { return std::string((size_t)(i % 19), (char)('a' + i % 26)) + std::to_string(i); }

    // A tab of n strings, left on the stack.
    Value fill(int32_t n, int salt)
    {
        Value tab = stackPushmalloc(thread, n, BLOCK_TAB);
        if (tab == NIL) return NIL;
        for (int32_t i = 0; i < n; i++) {
            pushBytes(textOf(i + salt));
            memorySet(context, valToBlock(stackGet(thread, 1)), i, stackGet(thread, 0));
            stackDrop(thread, 1);
        }
        return stackGet(thread, 0);
    }

    void expectFilled(Value tab, int32_t n, int salt)
    {
        for (int32_t i = 0; i < n; i++) ASSERT_EQ(::textOf(tabGet(tab, i)), textOf(i + salt)) << i;
    }
};

TEST_F(Slabs, BlocksOnBothSidesOfTheHugeSlabsKeepTheirContents)
{
#ifdef YRL_GC_TORTURE
    GTEST_SKIP() << "every allocation collects: far too slow at this size";
#endif
    const int32_t n = 150000;   // some 6 MB of small blocks with 4-byte words, 8 MB with 8
    Value first = fill(n, 0);
    ASSERT_NE(first, NIL);
    expectFilled(first, n, 0);
    if (MEMORY_CACHE) {
        EXPECT_GT(context->slabBytes, (size_t)2 * MEMORY_SLAB_HUGE);
#ifdef MADV_HUGEPAGE
        // The newest slab is a huge one, aligned to its size.
        EXPECT_EQ((uintptr_t)context->slabs % MEMORY_SLAB_HUGE, 0u);
#endif
    }
    // Half of them garbage, collected and carved again.
    for (int32_t i = 0; i < n; i += 2) memorySet(context, valToBlock(first), i, NIL);
    memoryFullGC(context);
    memoryFullGC(context);
    Value second = fill(n / 2, 7);
    ASSERT_NE(second, NIL);
    first = stackGet(thread, 1);
    for (int32_t i = 1; i < n; i += 2) ASSERT_EQ(::textOf(tabGet(first, i)), textOf(i)) << i;
    expectFilled(second, n / 2, 7);
    stackDrop(thread, 2);
}

}  // namespace
