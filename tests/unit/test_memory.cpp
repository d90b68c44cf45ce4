// Values, heap blocks, the VM stack and its dumps.
#include <gtest/gtest.h>

#include <string>

#include "machine_fixture.h"

namespace {

TEST(Values, IntegersWrapAt31Bits)
{
    // Worked cases: 2147483647 has the low 32 bits 0x7FFFFFFF and comes out as -1, and 2^31 comes
    // out as 0.
    struct Case { int64_t n; int32_t expect; };
    // n taken modulo 2^31 into -2^30 .. 2^30-1
    const Case cases[] = {
        {1073741823, 1073741823},  {1073741824, -1073741824}, {-1073741824, -1073741824},
        {-1073741825, 1073741823}, {0, 0},                    {-1, -1},
        {2147483647, -1},          {2147483648LL, 0},
    };
    for (const Case& c : cases) {
        // The casts hand valInt the low 32 bits of n as a signed value.
        Value v = valInt((int32_t)(uint32_t)(uint64_t)c.n);
        EXPECT_EQ(valToInt(v), c.expect) << c.n;
        // One integer has only one word, so equal integers compare equal as Values.
        EXPECT_EQ(v, valInt(c.expect)) << "one word per integer: " << c.n;
        EXPECT_FALSE(valIsRef(v));
    }
    // 1073741823 + 1 in 32-bit word arithmetic gives the word of -1073741824.
    uint32_t sum = (uint32_t)valInt(1073741823) + (uint32_t)valInt(1);
    EXPECT_EQ((Value)(intptr_t)(int32_t)sum, valInt(-1073741824));
    EXPECT_EQ(valToInt((Value)(intptr_t)(int32_t)sum), -1073741824);
    // The word is the 32-bit form sign-extended.
    EXPECT_EQ(valInt(-1), (Value)(intptr_t)-2);
}

TEST(Values, HighBitsAreNeverRead)
{
    if (sizeof(Value) < 8) GTEST_SKIP() << "32-bit words";
    // The low half holds 6, the word of 3, and the upper half is ignored.
    uint64_t word = 0x1234567800000006ull;
    EXPECT_EQ(valToInt((Value)word), 3);
}

TEST(Values, FloatsLoseTheirLowestBit)
{
    struct Case { uint32_t bits; uint32_t stored; };
    // The stored word is the float's bits with the lowest bit cleared, sign-extended from 32 bits,
    // which is why the 0xBF800000 case is negative.
    const Case cases[] = {
        {0x3F800001u, 0x3F800000u},   // 1 + 2^-23 truncates to 1
        {0xBF800001u, 0xBF800000u},   // negative: sign-extended
        {0x40490FDBu, 0x40490FDAu},   // pi
        {0x3F800000u, 0x3F800000u},
    };
    for (const Case& c : cases) {
        float f;
        memcpy(&f, &c.bits, 4);
        Value v = valFloat(f);
        EXPECT_EQ(v, (Value)(intptr_t)(int32_t)c.stored) << std::hex << c.bits;
        float back = valToFloat(v);
        uint32_t backBits;
        memcpy(&backBits, &back, 4);
        EXPECT_EQ(backBits, c.stored);
    }
}

TEST(Values, NilAndReferences)
{
    EXPECT_TRUE(valIsNil(NIL));
    EXPECT_FALSE(valIsRef(NIL));
    EXPECT_FALSE(valIsInt(NIL));
    // Static storage aligned to 8 bytes, whose address is tagged as a reference without being read
    // as a real block.
    alignas(8) static uintptr_t fake[4];
    Value ref = valFromBlock((HeapBlock*)fake);
    EXPECT_TRUE(valIsRef(ref));
    EXPECT_EQ((void*)valToBlock(ref), (void*)fake);
}

using Stack = MachineFixture;

TEST_F(Stack, BinarySizes)
{
    struct Case { int32_t length; uint32_t slots64; };
    // On 64-bit builds the slot count is one length word plus (length+1) rounded up to 8 bytes.
    // For example, 8 bytes need 1 + 2 = 3 slots, and 100 bytes need 1 + 13 = 14.
    const Case cases[] = {{0, 2}, {1, 2}, {7, 2}, {8, 3}, {15, 3}, {16, 4}, {100, 14}};
    for (const Case& c : cases) {
        std::string bytes(c.length, 'x');
        Value v = stackPushbinary(thread, bytes.data(), c.length);
        ASSERT_TRUE(valIsRef(v));
        HeapBlock* b = valToBlock(v);
        EXPECT_EQ(blockType(b), BLOCK_BYTES);
        if (sizeof(Value) == 8) {
            EXPECT_EQ(blockSize(b), c.slots64) << c.length;
        }
        // Room for the length word, the bytes and the NUL on every build.
        EXPECT_GE(blockSize(b) * sizeof(Value), sizeof(Value) + c.length + 1);
        EXPECT_EQ(valStrLength(v), c.length);
        EXPECT_EQ(std::string(valStrStart(v), c.length), bytes);
        EXPECT_EQ(valStrStart(v)[c.length], 0);
        stackDrop(thread, 1);
    }
    if (sizeof(Value) == 8) {
        Value v = stackPushbinary(thread, "12345678", 8);
        // Eight bytes fill slot 1, so the NUL goes in slot 2.
        EXPECT_EQ(((char*)&valToBlock(v)->slots[2])[0], 0) << "third slot begins with the NUL";
    }
}

TEST_F(Stack, BinaryKeepsNulBytesAndUndefinedSource)
{
    Value v = stackPushbinary(thread, "a\0b", 3);
    EXPECT_EQ(valStrLength(v), 3);
    // Comparing 4 bytes checks the kept NUL byte and the terminator as well.
    EXPECT_EQ(memcmp(valStrStart(v), "a\0b", 4), 0);
    // The content is undefined, but the terminator is still written.
    v = stackPushnosrc(thread, 5);
    EXPECT_EQ(valStrLength(v), 5);
    EXPECT_EQ(valStrStart(v)[5], 0);
    v = stackPushstring(thread, "hello");
    EXPECT_EQ(std::string(valStrStart(v)), "hello");
    // top is the index of the highest used slot, so three pushes give 2.
    EXPECT_EQ(thread->top, 2);
}

TEST_F(Stack, FailedAllocationsPushNil)
{
    int32_t blocks = context->blockCount, words = context->wordCount;
    // Negative and oversized counts give null rather than a block.
    EXPECT_EQ(memoryMalloc(context, -1, BLOCK_TAB), nullptr);
    EXPECT_EQ(memoryMalloc(context, 1 << 29, BLOCK_TAB), nullptr);
    EXPECT_EQ(stackPushmalloc(thread, 1 << 29, BLOCK_BYTES), NIL);
    EXPECT_EQ(stackPushbinary(thread, nullptr, -1), NIL);
    EXPECT_EQ(stackPushstring(thread, nullptr), NIL);
    // Each failed push still pushes NIL, so the stack grows by three.
    EXPECT_EQ(thread->top, 2);
    for (int i = 0; i <= 2; i++) EXPECT_EQ(stackGet(thread, i), NIL);
    stackDrop(thread, 3);
    // The word counts are compared only when the block count is unchanged.
    if (blocks == context->blockCount) {
        EXPECT_EQ(words, context->wordCount);
    }
}

TEST_F(Stack, DeftabCollectsValuesInPushOrder)
{
    stackPush(thread, valInt(7));   // stays below
    Value a = stackPushstring(thread, "a");
    Value b = valInt(2);
    stackPush(thread, b);
    Value c = stackPushstring(thread, "c");
    // Pops three values into a tab in push order and leaves the tab where the first of them was.
    Value tab = stackDeftab(thread, 3);
    ASSERT_TRUE(valIsRef(tab));
    EXPECT_EQ(thread->top, 1) << "the tab is where a was";
    EXPECT_EQ(stackGet(thread, 0), tab);
    EXPECT_EQ(stackGet(thread, 1), valInt(7));
    EXPECT_EQ(tabSize(tab), 3);
    EXPECT_EQ(tabGet(tab, 0), a);
    EXPECT_EQ(tabGet(tab, 1), b);
    EXPECT_EQ(tabGet(tab, 2), c);
    // Slots vacated above the new top hold NIL.
    EXPECT_EQ(thread->stack->slots[2], NIL);
    EXPECT_EQ(thread->stack->slots[3], NIL);
    EXPECT_EQ(thread->stack->slots[4], NIL);

    // A count of 0 pushes an empty tab.
    Value empty = stackDeftab(thread, 0);
    ASSERT_TRUE(valIsRef(empty));
    EXPECT_EQ(tabSize(empty), 0);
    EXPECT_EQ(blockType(valToBlock(empty)), BLOCK_TAB);
    EXPECT_EQ(thread->top, 2);
}

TEST_F(Stack, NewTabsAreNil)
{
    Value t = stackPushmalloc(thread, 5, BLOCK_TAB);
    for (int i = 0; i < 5; i++) EXPECT_EQ(tabGet(t, i), NIL);
}

TEST_F(Stack, VacatedSlotsHoldNil)
{
    for (int i = 0; i < 6; i++) stackPushstring(thread, "x");
    Value top = stackGet(thread, 0);
    // Pull returns the top value and lowers top from 5 to 4.
    EXPECT_EQ(stackPull(thread), top);
    EXPECT_EQ(thread->top, 4);
    EXPECT_EQ(thread->stack->slots[5], NIL);
    EXPECT_EQ(stackDrop(thread, 3), 0);
    EXPECT_EQ(thread->top, 1);
    for (int i = 2; i < 6; i++) EXPECT_EQ(thread->stack->slots[i], NIL) << i;
    EXPECT_EQ(stackDrop(thread, 0), 0);
    EXPECT_EQ(thread->top, 1);
    // Dropping the last two values empties the stack, which top marks with -1.
    stackDrop(thread, 2);
    EXPECT_EQ(thread->top, -1);
    EXPECT_EQ(thread->stack->slots[0], NIL);
}

TEST_F(Stack, GrowsWhenTheLastSlotFills)
{
    ASSERT_EQ(blockSize(thread->stack), 128u);
    // 127 pushes fill slots 0 to 126 without growing the stack.
    for (int i = 0; i < 127; i++) stackPush(thread, valInt(i));
    EXPECT_EQ(thread->top, 126);
    EXPECT_EQ(blockSize(thread->stack), 128u);
    takeLog();
    // Filling slot 127, the last one, doubles the stack to 256. Filling slot 255 later doubles it
    // again.
    stackPush(thread, valInt(127));   // top 127 = slot count - 1
    EXPECT_EQ(blockSize(thread->stack), 256u);
    std::string log = takeLog();   // after the collections of the torture build
    // Only the last 20 characters are compared, since collection messages can come earlier in the
    // log.
    EXPECT_EQ(log.size() >= 20 ? log.substr(log.size() - 20) : log, "## bigger stack 256\n");
    for (int i = 0; i < 128; i++) EXPECT_EQ(thread->stack->slots[i], valInt(i));
    for (int i = 128; i < 256; i++) EXPECT_EQ(thread->stack->slots[i], NIL);
    for (int i = 128; i < 256; i++) stackPush(thread, valInt(i));   // top 255
    EXPECT_EQ(blockSize(thread->stack), 512u);
    // The old stacks are garbage now; the values survive collections.
    memoryFullGC(context);
    memoryFullGC(context);
    for (int i = 0; i < 256; i++) EXPECT_EQ(thread->stack->slots[i], valInt(i));
}

TEST_F(Stack, ExternalAndPointerBlocks)
{
    static int record;
    static const ExternalType plain = {nullptr, nullptr, nullptr};
    Value e = stackPushExternal(thread, &plain, &record);
    ASSERT_TRUE(valIsRef(e));
    EXPECT_EQ(blockType(valToBlock(e)), BLOCK_EXT);
    // An external value takes 3 slots.
    EXPECT_EQ(blockSize(valToBlock(e)), 3u);
    EXPECT_EQ(externalRecord(e), (void*)&record);
    Value p = stackPushpnt(thread, &record);
    EXPECT_EQ(blockType(valToBlock(p)), BLOCK_BYTES);
    EXPECT_EQ(blockSize(valToBlock(p)), 1u);
    // A pointer block is a one-slot byte block that holds the raw address.
    EXPECT_EQ(valToBlock(p)->slots[0], (Value)&record);
    EXPECT_EQ(externalRecord(NIL), nullptr);
}

std::string hexOf(Value v)
{
    char text[32];
    // Prints the block address in hex, cut to 32 bits.
    snprintf(text, sizeof text, "%x", (unsigned)(uintptr_t)valToBlock(v));
    return text;
}

TEST_F(Stack, DumpFormat)
{
    stackPush(thread, NIL);
    stackPush(thread, valInt(-5));
    stackPushstring(thread, "hello world!");   // 12 bytes
    stackPush(thread, valInt(1));
    stackPush(thread, NIL);
    Value inner = stackDeftab(thread, 2);      // [1 nil]
    (void)inner;
    takeLog();
    // The dump numbers slots from the bottom and shows count/top in its heading. Its second
    // argument limits how many slots are shown, counted from the top.
    threadPrint(thread, 10);
    // 4 bytes per slot: 3 slots with 8-byte words (the length word, then "hell"),
    // 5 with 4-byte words (the length word, the text, its NUL and 3 padding bytes).
    std::string shown = sizeof(Value) == 8 ? "........hell" : "....hello world!....";
    std::string expect = "\nStack : 4/3\n"
                         ">  0 :  nil\n"
                         ">  1 :  -5\n"
                         ">  2 :  " + shown + "\n"
                         ">  3 :  (" + hexOf(stackGet(thread, 0)) + ")[ 1 nil ]\n";
    EXPECT_EQ(takeLog(), expect);
    threadPrint(thread, 1);
    // A limit of 1 shows only the top slot.
    EXPECT_EQ(takeLog(), "\nStack : 1/3\n>  3 :  (" + hexOf(stackGet(thread, 0)) + ")[ 1 nil ]\n");
}

TEST_F(Stack, DumpDepthAndLongBytes)
{
    stackPush(thread, valInt(1));
    Value c = stackDeftab(thread, 1);
    Value b = stackDeftab(thread, 1);
    Value a = stackDeftab(thread, 1);   // [[[1]]]
    takeLog();
    // At depth 2, the contents of the third nested tab print as "...".
    itemPrint(context, LOG_DIAG, a, 2);
    EXPECT_EQ(takeLog(), " (" + hexOf(a) + ")[ (" + hexOf(b) + ")[ (" + hexOf(c) + ")[ ... ] ] ]");
    stackDrop(thread, 1);

    std::string text(272, 'z');   // 0x110: no printable byte in the length word
    text[200] = '\n';
    Value s = stackPushstring(thread, text.c_str());
    takeLog();
    itemPrint(context, LOG_DIAG, s, 2);
    // Long byte blocks are cut at 128 characters: one dot per length-word byte, then z's. The
    // newline at 200 is past the cut.
    std::string shown = std::string(sizeof(Value) == 8 ? 8 : 4, '.') + std::string(128 - sizeof(Value), 'z');
    EXPECT_EQ(takeLog(), " " + shown);

    // Bytes 32 to 127 print as themselves.
    Value odd = stackPushbinary(thread, "\x1f \x7f\x80~abcdefghijk", 16);
    takeLog();
    itemPrint(context, LOG_DIAG, odd, 2);
    std::string got = takeLog();
    // The leading space and the length word are skipped. Then 0x1f and 0x80 show as dots, while
    // the space and 0x7f show as themselves.
    EXPECT_EQ(got.substr(1 + sizeof(Value), 8), ". \x7f.~abc");
}

TEST_F(Stack, PrintfRoutesThroughTheTerm)
{
    takeLog();
    memoryPrintf(context, LOG_SYS, "a%db", 12);
    threadPrintf(thread, LOG_DIAG, "-%s-", "x");
    EXPECT_EQ(takeLog(), "a12b-x-");
    // After this mask is set, LOG_SYS output no longer reaches the log.
    termSetmask(context->term, 16);
    memoryPrintf(context, LOG_SYS, "hidden");
    EXPECT_EQ(takeLog(), "");
}

}  // namespace
