// The allocation pool.
#include <gtest/gtest.h>

#include <cstdint>

#include "util/pool.h"

TEST(Pool, ChunksAreZeroedAlignedAndFreedTogether)
{
    AllocPool* pool = allocCreate();
    ASSERT_NE(pool, nullptr);
    // Size 0 is included; each chunk must be aligned for max_align_t and start zeroed.
    for (size_t size : {1, 7, 16, 1000, 0}) {
        unsigned char* p = (unsigned char*)allocMalloc(pool, size);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ((uintptr_t)p % alignof(max_align_t), 0u);
        for (size_t i = 0; i < size; i++) EXPECT_EQ(p[i], 0);
        for (size_t i = 0; i < size; i++) p[i] = 0xAA;   // writable to the end
    }
    // An impossible size gives null instead of a fault.
    EXPECT_EQ(allocMalloc(pool, SIZE_MAX), nullptr);
    allocDelete(pool);   // AddressSanitizer reports anything left behind
    // Deleting a null pool does nothing.
    allocDelete(nullptr);
}
