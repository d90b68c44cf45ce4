// External roots: values the host calls back (timers, sockets, windows),
// kept alive and found again by a (kind id, 32-bit key) pair.
#ifndef YRL_CORE_EXTROOTS_H
#define YRL_CORE_EXTROOTS_H

#include "core/memory.h"

enum { EXTROOTS_BUCKETS = 256, EXTROOTS_ALL = 256, EXTROOTS_SLOTS = 257 };

// Entry tab slots (integers as Values).
enum { EXTROOT_VALUE = 0, EXTROOT_KIND = 1, EXTROOT_KEYLOW = 2, EXTROOT_KEYHIGH = 3, EXTROOT_BUCKET = 4 };

// 0, or -1 when the table cannot be allocated.
int extrootsInit(VmContext* context);
void extrootsStop();
int32_t extrootsGetavailableid(VmContext* context);
int extrootsBucket(int32_t kind, uint32_t key);

// Registers the value on top of the thread's stack, which is left unchanged;
// returns that value, or nil when an allocation failed (nothing registered).
Value extrootsRegister(VmThread* thread, int32_t kind, uint32_t key);
// The newest registration of the pair, or nil.
Value extrootsSearch(VmContext* context, int32_t kind, uint32_t key);
// 0, or -1 when the pair is not registered.
int extrootsRemove(VmContext* context, int32_t kind, uint32_t key);
bool extrootsEmpty(VmContext* context);

#endif
