// Allocation pool: chunks freed all at once with the pool.
#ifndef YRL_UTIL_POOL_H
#define YRL_UTIL_POOL_H

#include <cstddef>

struct AllocNode;

struct AllocPool {
    AllocNode* head;   // newest chunk first
};

AllocPool* allocCreate();   // null when the allocator fails
// A zero-filled chunk of size bytes, suitably aligned for any record; null on failure.
void* allocMalloc(AllocPool* pool, size_t size);
void allocDelete(AllocPool* pool);   // frees every chunk and the pool; null is ignored

#endif
