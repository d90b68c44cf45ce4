// The order in which release functions run: the sweep follows its list, the
// allocation list of the cycle before, whose head is the block born last.
#include <gtest/gtest.h>

#include <deque>
#include <utility>
#include <vector>

#include "machine_fixture.h"

namespace {

struct Record {
    std::vector<std::pair<int, int>>* log;
    int kind;
    int id;
    Value held;
};

void releaseFirst(VmContext*, void* record)
{
    Record* r = (Record*)record;
    r->log->push_back({1, r->id});
}
void releaseSecond(VmContext*, void* record)
{
    Record* r = (Record*)record;
    r->log->push_back({2, r->id});
}
void markHeld(VmContext* context, void* record) { memoryMark(context, ((Record*)record)->held); }

const ExternalType firstType = {nullptr, releaseFirst, nullptr};
const ExternalType secondType = {nullptr, releaseSecond, markHeld};

// Items of mixed kinds and sizes, enough to fill many 64 KB pages of blocks:
// external objects of two kinds (the second with a mark function holding a
// tab), some released early, strings and tabs of every small size and a few
// large ones between them. A list of cells [item, rest] on the stack keeps
// them all; then a chosen share of them is dropped.
struct Items {
    VmContext* context = createYarlo(nullptr);
    VmThread* thread = context->mainThread;
    std::vector<std::pair<int, int>> released;
    std::deque<Record> records;
    std::vector<HeapBlock*> cells;   // by item
    std::vector<int> external;       // the kind of each item, 0 for none
    std::vector<bool> early;

    ~Items() { closeYarlo(context); }

    static bool dropped(int i) { return i % 3 != 1 && i % 7 != 5; }

    void build(int count)
    {
        stackPush(thread, NIL);   // the list
        for (int i = 0; i < count; i++) {
            int kind = i % 5 == 0 ? 1 : i % 5 == 3 ? 2 : 0;
            external.push_back(kind);
            early.push_back(kind && i % 11 == 4);
            if (kind == 1) {
                records.push_back({&released, 1, i, NIL});
                stackPushExternal(thread, &firstType, &records.back());
            } else if (kind == 2) {
                stackPushmalloc(thread, 3, BLOCK_TAB);   // what its record holds
                records.push_back({&released, 2, i, stackGet(thread, 0)});
                stackPushExternal(thread, &secondType, &records.back());
                stackSet(thread, 1, stackGet(thread, 0));
                stackDrop(thread, 1);
            } else if (i % 2) {
                stackPushnosrc(thread, (i * 13) % 70);
            } else {
                stackPushmalloc(thread, i % 97 == 2 ? 40 + i % 50 : i % 9, BLOCK_TAB);
            }
            if (early.back()) memoryExternalRelease(context, valToBlock(stackGet(thread, 0)));
            // [item, list]
            stackPush(thread, stackGet(thread, 1));
            stackDeftab(thread, 2);
            cells.push_back(valToBlock(stackGet(thread, 0)));
            stackSet(thread, 1, stackGet(thread, 0));
            stackDrop(thread, 1);
        }
        for (int i = 0; i < count; i++)
            if (dropped(i)) memorySet(context, cells[i], 0, NIL);
        released.clear();   // early releases
    }

    // The releases the next sweep must run: the items dropped, last born first.
    std::vector<std::pair<int, int>> expected() const
    {
        std::vector<std::pair<int, int>> order;
        for (int i = (int)external.size() - 1; i >= 0; i--)
            if (external[i] && !early[i] && dropped(i)) order.push_back({external[i], i});
        return order;
    }
};

TEST(ReleaseOrder, FollowsTheListAcrossPagesOfBlocks)
{
#ifdef YRL_GC_TORTURE
    GTEST_SKIP() << "every allocation ends two cycles, reversing the list each time";
#endif
    enum { COUNT = 6000 };
    for (int stepped = 0; stepped < 2; stepped++) {
        SCOPED_TRACE(stepped ? "one step at a time" : "whole cycles");
        Items items;
        memoryFullGC(items.context);   // a fresh cycle: every item is born in it
        items.build(COUNT);
        std::vector<std::pair<int, int>> expected = items.expected();
        ASSERT_GT(expected.size(), 1000u);
        int32_t blocks = items.context->blockCount;
        // The cycle of their birth keeps them all; the next one frees the
        // items dropped.
        memoryFullGC(items.context);
        EXPECT_TRUE(items.released.empty());
        int32_t cycles = items.context->completedCycles;
        if (stepped) {
            while (items.context->completedCycles == cycles) memoryGC(items.context, 1);
        } else {
            memoryFullGC(items.context);
        }
        EXPECT_EQ(items.released, expected);
        int dropped = 0;
        for (int i = 0; i < COUNT; i++) dropped += Items::dropped(i);
        // Each item of the second kind held a tab: it goes with the item,
        // or when the item was released early.
        int held = 0;
        for (int i = 0; i < COUNT; i++) held += items.external[i] == 2 && (Items::dropped(i) || items.early[i]);
        EXPECT_EQ(items.context->blockCount, blocks - dropped - held);
    }
}

}  // namespace
