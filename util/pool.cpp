/*
 * Hands out zero-filled chunks, each made by one calloc with an AllocNode header in front and
 * linked at the head of the pool's list, so allocDelete frees every chunk in one walk.
 */
#include "util/pool.h"

#include <cstdint>
#include <cstdlib>

// One system allocation per chunk: the node sits in front of the chunk.
struct AllocNode {
    AllocNode* next;
    alignas(max_align_t) unsigned char chunk[1];
};

AllocPool* allocCreate()
{
    AllocPool* pool = (AllocPool*)malloc(sizeof(AllocPool));
    if (pool) pool->head = nullptr;
    return pool;
}

void* allocMalloc(AllocPool* pool, size_t size)
{
    // Rejects sizes whose sum with the header would wrap size_t.
    if (size > SIZE_MAX - sizeof(AllocNode)) return nullptr;
    AllocNode* node = (AllocNode*)calloc(1, sizeof(AllocNode) + size);
    if (!node) return nullptr;
    node->next = pool->head;
    pool->head = node;
    return node->chunk;
}

void allocDelete(AllocPool* pool)
{
    if (!pool) return;
    AllocNode* node = pool->head;
    while (node) {
        AllocNode* next = node->next;
        free(node);
        node = next;
    }
    free(pool);
}
