// The block cache shared by allocation and the collector: small blocks are
// recycled per slot count and carved from slabs freed with the machine, and
// the last large block given back is kept for the next large allocation.
// AddressSanitizer builds keep one system allocation per block, so that it
// sees every stale reference.
#ifndef YRL_CORE_MEMORY_CACHE_H
#define YRL_CORE_MEMORY_CACHE_H

#include <cstdlib>
#include <cstring>

#include "core/memory.h"

#ifdef __SANITIZE_ADDRESS__
#define MEMORY_CACHE 0
#else
#define MEMORY_CACHE 1
#endif
// Slabs grow to the size of a huge page of the system once the small
// slabs hold that many bytes (memorySlab).
enum { MEMORY_SLAB_HUGE = 2 * 1024 * 1024 };
enum { MEMORY_SMALL = 8, MEMORY_SLAB = 64 * 1024, MEMORY_SLAB_HEAD = 16, MEMORY_BIG = 16 * 1024 };
// A slab begins with the next slab and its own size.
static_assert(sizeof(void*) + sizeof(size_t) <= MEMORY_SLAB_HEAD, "slab head");

// A block in a free list holds its link there and nothing else in the
// word of its list link.
static inline HeapBlock* memoryFreeNext(const HeapBlock* block) { return (HeapBlock*)*blockLinkWord(block); }

// Gives a block's memory back: the last step of a free.
static inline void memoryFreeBlock(VmContext* context, HeapBlock* block)
{
    uint32_t slots = blockSize(block);
#ifdef YRL_GC_TORTURE
    // A stale reference reads garbage rather than the old contents.
    memset(block->slots, 0x5A, slots * sizeof(Value));
#endif
    if (MEMORY_CACHE && slots <= MEMORY_SMALL) {
        *blockLinkWord(block) = (uintptr_t)context->freeBlocks[slots];
        context->freeBlocks[slots] = block;
        return;
    }
    if (MEMORY_CACHE && slots >= MEMORY_BIG) {
        if (context->bigBlock) free(blockMemory(context->bigBlock));
        context->bigBlock = block;
        return;
    }
    free(blockMemory(block));
}

#endif
