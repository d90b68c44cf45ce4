// The external-roots table.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/extroots.h"
#include "machine_fixture.h"

namespace {

using ExtRoots = MachineFixture;

// The bucket of (kind, key): h = key + kind * 16, then h + h>>8 + h>>16 + h>>24, low 8 bits.
TEST(ExtRootsHash, Buckets)
{
    // Each case gives the expected bucket for a (kind, key) pair. Case 1 shows the steps: h =
    // 65538 + 16 = 65554, then 65554 + 256 + 1 = 65811 = 0x10113, which keeps 0x13 = 19.
    struct Case { int32_t kind; uint32_t key; int bucket; };
    const Case cases[] = {
        {1, 65538, 19},            // 65554 + 256 + 1 = 65811
        {0, 0, 0},
        {0, 255, 255},
        {0, 256, 1},               // 256 + 1
        {2, 4294967295u, 31},      // h wraps to 31
        {0, 4294967295u, 252},     // 0xFFFFFFFF + 0xFFFFFF + 0xFFFF + 0xFF, low 8 bits
        {3, 0x01020304, 58},       // h = 0x01020334: 0x34 + 0x03 + 0x02 + 0x01
    };
    // A failure prints kind and key, because the bucket alone cannot show which case failed.
    for (const Case& c : cases) EXPECT_EQ(extrootsBucket(c.kind, c.key), c.bucket) << c.kind << " " << c.key;
}

TEST_F(ExtRoots, EntryLayout)
{
    Value v = stackPushstring(thread, "timer");
    int32_t top = thread->top;
    // Register returns the value on top of the stack but does not pop it. The top stays the same,
    // so the caller must drop the value itself.
    EXPECT_EQ(extrootsRegister(thread, 1, 65538), v);
    EXPECT_EQ(thread->top, top);
    EXPECT_EQ(stackGet(thread, 0), v);
    HeapBlock* table = context->extRoots;
    // The entry goes in slot 19, the bucket for (1, 65538) from the hash cases above. The cell
    // holds the entry in field 0 and the next cell in field 1, which is NIL because this is the
    // only entry.
    Value cell = table->slots[19];
    ASSERT_TRUE(valIsRef(cell));
    EXPECT_EQ(tabGet(cell, 1), NIL);
    Value entry = tabGet(cell, 0);
    ASSERT_EQ(tabSize(entry), 5);
    EXPECT_EQ(tabGet(entry, 0), v);
    EXPECT_EQ(tabGet(entry, 1), valInt(1));
    // Fields 2 and 3 are 2 and 1, the low and high 16-bit halves of 65538 (1 * 65536 + 2). Field 4
    // repeats the bucket.
    EXPECT_EQ(tabGet(entry, 2), valInt(2));
    EXPECT_EQ(tabGet(entry, 3), valInt(1));
    EXPECT_EQ(tabGet(entry, 4), valInt(19));
    // The EXTROOTS_ALL slot chains every entry with the same entry/next layout as a bucket cell.
    Value all = table->slots[EXTROOTS_ALL];
    ASSERT_TRUE(valIsRef(all));
    EXPECT_EQ(tabGet(all, 0), entry);
    EXPECT_EQ(tabGet(all, 1), NIL);
    EXPECT_FALSE(extrootsEmpty(context));
}

TEST_F(ExtRoots, SearchAndRemove)
{
    Value big = stackPushstring(thread, "big");
    extrootsRegister(thread, 2, 4294967295u);
    Value small = stackPushstring(thread, "small");
    extrootsRegister(thread, 2, 65535);
    stackDrop(thread, 2);
    EXPECT_EQ(extrootsSearch(context, 2, 4294967295u), big);
    EXPECT_EQ(extrootsSearch(context, 2, 65535), small);
    EXPECT_EQ(extrootsSearch(context, 3, 65535), NIL);
    EXPECT_EQ(extrootsSearch(context, 2, 65534), NIL);
    // 0xFFFF0000 | 65535 is the same key as 4294967295, so the search must find big.
    EXPECT_EQ(extrootsSearch(context, 2, 0xFFFF0000u | 65535), big);
    EXPECT_EQ(extrootsRemove(context, 9, 1), -1);
    EXPECT_EQ(extrootsRemove(context, 2, 4294967295u), 0);
    EXPECT_EQ(extrootsSearch(context, 2, 4294967295u), NIL);
    EXPECT_EQ(extrootsRemove(context, 2, 4294967295u), -1);
    EXPECT_FALSE(extrootsEmpty(context));
    EXPECT_EQ(extrootsRemove(context, 2, 65535), 0);
    EXPECT_TRUE(extrootsEmpty(context));
}

TEST_F(ExtRoots, NewestRegistrationWins)
{
    // Registering the same pair twice keeps both entries. Search returns the newest one, and each
    // remove takes away only the newest, so the older entry shows again.
    Value first = stackPushstring(thread, "first");
    extrootsRegister(thread, 4, 77);
    Value second = stackPushstring(thread, "second");
    extrootsRegister(thread, 4, 77);
    stackDrop(thread, 2);
    EXPECT_EQ(extrootsSearch(context, 4, 77), second);
    EXPECT_EQ(extrootsRemove(context, 4, 77), 0);
    EXPECT_EQ(extrootsSearch(context, 4, 77), first);
    EXPECT_EQ(extrootsRemove(context, 4, 77), 0);
    EXPECT_EQ(extrootsSearch(context, 4, 77), NIL);
    EXPECT_TRUE(extrootsEmpty(context));
}

TEST_F(ExtRoots, RegisteredValuesLiveWithoutOtherReferences)
{
    stackPushstring(thread, "kept alive");
    extrootsRegister(thread, 0, 5);
    stackDrop(thread, 1);
    // Blocks are allocated and dropped before each full collection, so each collection has garbage
    // to reclaim next to a value that only the table reaches.
    for (int i = 0; i < 3; i++) {
        stackPushmalloc(thread, 3, BLOCK_TAB);
        stackDrop(thread, 1);
        memoryFullGC(context);
    }
    Value v = extrootsSearch(context, 0, 5);
    ASSERT_TRUE(valIsRef(v));
    EXPECT_EQ(std::string(valStrStart(v)), "kept alive");
}

TEST_F(ExtRoots, KindIdsCount)
{
    // Each call hands out the next id, one higher than the last.
    int32_t first = extrootsGetavailableid(context);
    EXPECT_EQ(extrootsGetavailableid(context), first + 1);
    EXPECT_EQ(extrootsGetavailableid(context), first + 2);
}

// Many pairs, some repeated, removed in random order, against a multimap.
TEST_F(ExtRoots, AgreesWithAModel)
{
    // The fixed seed makes the same sequence of pairs on every run.
    std::mt19937 random(1234);
    std::multimap<std::pair<int32_t, uint32_t>, int> model;   // newest last per key
    std::vector<std::pair<int32_t, uint32_t>> pairs;
    for (int i = 0; i < 60; i++) {
        int32_t kind = (int32_t)(random() % 4);
        // Every fifth registration reuses an earlier key with a new random kind, so some pairs
        // repeat.
        uint32_t key = (i % 5 == 0 && !pairs.empty()) ? pairs[random() % pairs.size()].second
                                                      : (uint32_t)random();
        // Every seventh key is cut to 8 bits, so these small keys collide more often.
        if (i % 7 == 0) key &= 0xFF;
        stackPush(thread, valInt(i));
        extrootsRegister(thread, kind, key);
        stackDrop(thread, 1);
        model.insert({{kind, key}, i});
        pairs.push_back({kind, key});
        // A full collection after every tenth registration checks that the entries survive while
        // the table is still being built.
        if (i % 10 == 9) memoryFullGC(context);
    }
    auto expectSame = [&]() {
        for (auto& p : pairs) {
            auto range = model.equal_range(p);
            Value found = extrootsSearch(context, p.first, p.second);
            if (range.first == range.second) {
                EXPECT_EQ(found, NIL);
            } else {
                // A multimap inserts an equal key at the end of its range, so the last element of
                // the range is the newest registration.
                auto newest = std::prev(range.second);
                EXPECT_EQ(found, valInt(newest->second));
            }
        }
    };
    expectSame();
    std::shuffle(pairs.begin(), pairs.end(), random);
    for (auto& p : pairs) {
        auto range = model.equal_range(p);
        // Each pair appears in pairs once for each time it was registered, so every removal here
        // should find an entry.
        int expect = range.first == range.second ? -1 : 0;
        EXPECT_EQ(extrootsRemove(context, p.first, p.second), expect);
        if (expect == 0) model.erase(std::prev(range.second));
        // All pairs are checked again, removed ones included: they must give NIL or the next older
        // value.
        expectSame();
    }
    EXPECT_TRUE(extrootsEmpty(context));
}

TEST_F(ExtRoots, EmptyTableEndsTheLoop)
{
    // A fresh fixture has no registrations, so nothing keeps the loop alive.
    EXPECT_EQ(memoryAlive(context), 0);
    EXPECT_EQ(context->exitState, 1);
}

TEST_F(ExtRoots, RegisteredValueKeepsTheLoopAlive)
{
    stackPush(thread, valInt(1));
    extrootsRegister(thread, 0, 1);
    stackDrop(thread, 1);
    EXPECT_EQ(memoryAlive(context), 1);
    EXPECT_EQ(context->exitState, 0);
    // Abort with 0 sets exitState 2 and makes memoryAlive report 0, even though a value is still
    // registered.
    memoryAbort(context, 0);
    EXPECT_EQ(context->exitState, 2);
    EXPECT_EQ(memoryAlive(context), 0);
    memoryAbort(context, 1);
    EXPECT_EQ(context->exitState, 1);
}

}  // namespace
