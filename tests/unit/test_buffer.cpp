// The growable byte buffer.
#include <gtest/gtest.h>

#include <string>

#include "util/buffer.h"

namespace {

// Each test gets its own buffer, which TearDown deletes. bytes() copies by size, so any zero bytes
// in the content are kept.
struct BufferFixture : ::testing::Test {
    ByteBuffer* b = nullptr;
    void SetUp() override
    {
        b = bufferCreate();
        ASSERT_NE(b, nullptr);
    }
    void TearDown() override { bufferDelete(b); }
    std::string bytes() { return std::string(bufferGetstart(b), bufferGetsize(b)); }
};

// A char is added without growth until the buffer is completely full. The 129th byte doubles 128
// to 256, and the 257th doubles 256 to 512, keeping all earlier bytes.
TEST_F(BufferFixture, CharGrowthDoublesOnThe129thByte)
{
    EXPECT_EQ(b->capacity, 128);
    for (int i = 0; i < 128; i++) ASSERT_EQ(bufferAddchar(b, i), 0);
    EXPECT_EQ(b->capacity, 128);
    bufferAddchar(b, 200);
    EXPECT_EQ(b->capacity, 256);
    EXPECT_EQ(bufferGetsize(b), 129);
    for (int i = 0; i < 128; i++) EXPECT_EQ((unsigned char)bufferGetstart(b)[i], i);
    EXPECT_EQ((unsigned char)bufferGetstart(b)[128], 200);
    for (int i = 129; i < 257; i++) bufferAddchar(b, 'x');
    EXPECT_EQ(b->capacity, 512);
}

TEST_F(BufferFixture, StrGrowthLeavesOneByteFree)
{
    struct Case { int first; int second; int capacity; };
    // doubles while size + length >= capacity
    const Case cases[] = {{127, 0, 128}, {128, 0, 256}, {100, 27, 128}, {100, 28, 256}, {0, 300, 512},
                          {0, 511, 512}, {0, 512, 1024}};
    // Example: 100+28 = 128 reaches the capacity of 128, so it doubles to 256. 0+511 grows 128 to
    // 256 and then to 512, and stops there because 511 < 512.
    for (const Case& c : cases) {
        ByteBuffer* x = bufferCreate();
        std::string one(c.first, 'a'), two(c.second, 'b');
        bufferAddstr(x, one.data(), c.first);
        bufferAddstr(x, two.data(), c.second);
        EXPECT_EQ(x->capacity, c.capacity) << c.first << "+" << c.second;
        EXPECT_EQ(std::string(bufferGetstart(x), bufferGetsize(x)), one + two);
        bufferDelete(x);
    }
}

TEST_F(BufferFixture, IntegersAreLittleEndian)
{
    // Each int is written as four bytes, lowest first, so -2 becomes fe ff ff ff.
    bufferAddint(b, 0x01020304);
    bufferAddint(b, -2);
    EXPECT_EQ(bytes(), std::string("\x04\x03\x02\x01\xfe\xff\xff\xff", 8));
    // bufferSetint and bufferSetchar overwrite bytes at an offset and leave the size at 8.
    bufferSetint(b, 2, 0x0A0B0C0D);
    bufferSetchar(b, 0, 'Z');
    EXPECT_EQ(bytes(), std::string("Z\x03\x0d\x0c\x0b\x0a\xff\xff", 8));
}

TEST_F(BufferFixture, Jumps)
{
    for (int i = 0; i < 10; i++) bufferAddchar(b, 0);
    // A jump is stored relative to the place where it is written: target 4 written at offset 10 is
    // stored as -6.
    bufferAddjump(b, 4);   // 4 - 10
    EXPECT_EQ(bytes().substr(10), std::string("\xfa\xff\xff\xff", 4));
    while (bufferGetsize(b) < 24) bufferAddchar(b, 0);
    // 40 - 20 = 20 = 0x14. A jump to its own position stores 0.
    bufferSetjump(b, 20, 40);
    EXPECT_EQ(bytes().substr(20, 4), std::string("\x14\x00\x00\x00", 4));
    bufferSetjump(b, 14, 14);
    EXPECT_EQ(bytes().substr(14, 4), std::string(4, '\0'));
}

TEST_F(BufferFixture, Pointers)
{
    for (int i = 0; i < 119; i++) bufferAddchar(b, 0);
    // Pointers take 8 bytes, lowest first; the expected bytes assume 64-bit pointers.
    bufferAddpnt(b, (void*)0x12345678);   // 119 + 8 < 128
    EXPECT_EQ(b->capacity, 128);
    EXPECT_EQ(bytes().substr(119), std::string("\x78\x56\x34\x12\0\0\0\0", 8));
    bufferCut(b, 120);
    bufferAddpnt(b, nullptr);   // 120 + 8 >= 128
    EXPECT_EQ(b->capacity, 256);
    EXPECT_EQ(bufferGetsize(b), 128);
}

TEST_F(BufferFixture, PrintfExactRoom)
{
    std::string fill(100, '.');
    bufferAddstr(b, fill.data(), 100);   // room for 27 characters: 128 - 100 - 1
    // Text may use capacity - size - 1 bytes, keeping one byte for the NUL. 26 characters fit and
    // the final size is 126.
    bufferPrintf(b, "%s", std::string(26, 'x').c_str());
    EXPECT_EQ(b->capacity, 128);
    EXPECT_EQ(bufferGetsize(b), 126);
    bufferCut(b, 100);
    bufferPrintf(b, "%s", std::string(27, 'y').c_str());   // exactly the room: again after one doubling
    EXPECT_EQ(b->capacity, 256);
    EXPECT_EQ(bytes(), fill + std::string(27, 'y'));
    EXPECT_EQ(bufferGetstart(b)[127], 0) << "the NUL follows, uncounted";
    bufferReinit(b);
    // 1003 characters from empty need more than 128, 256 and 512, so the capacity doubles to 1024.
    bufferPrintf(b, "%d-%s", 42, std::string(1000, 'z').c_str());
    EXPECT_EQ(bytes(), "42-" + std::string(1000, 'z'));
    EXPECT_EQ(b->capacity, 1024);
}

TEST_F(BufferFixture, CutAndReinit)
{
    bufferAddstr(b, "abcdef", 6);
    struct Case { int cut; int size; };
    // A cut larger than the size, or a negative one, leaves the size alone; a cut only shrinks the
    // buffer.
    const Case cases[] = {{6, 6}, {10, 6}, {-1, 6}, {4, 4}, {0, 0}};
    for (const Case& c : cases) {
        bufferCut(b, c.cut);
        EXPECT_EQ(bufferGetsize(b), c.size) << c.cut;
    }
    for (int i = 0; i < 300; i++) bufferAddchar(b, 'k');
    bufferReinit(b);
    EXPECT_EQ(bufferGetsize(b), 0);
    // bufferReinit empties the buffer but keeps the 512 bytes that the 300 characters grew it to.
    EXPECT_EQ(b->capacity, 512);
    // Deleting nullptr must return without effect.
    bufferDelete(nullptr);
}

}  // namespace
