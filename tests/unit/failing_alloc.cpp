// The allocator wrappers of failing_alloc.h.
#include "failing_alloc.h"

#include <cerrno>
#include <cstdlib>

namespace {

// The allocation that fails: counted down while armed; 0 disarms.
long failCountdown = 0;
bool failAfterwards = false;   // every later allocation fails too
bool failed = false;           // the armed failure happened

// Armed with 3, the first two calls pass as the count goes 3→2→1, and the third brings it to 0 and
// fails. After that, failAfterwards alone decides every call.
bool allocationFails()
{
    if (failed) return failAfterwards;
    if (failCountdown <= 0 || --failCountdown > 0) return false;
    failed = true;
    return true;
}

}  // namespace

// Clearing failed lets a fresh countdown start from the next allocation, even after an earlier
// failure.
void failingAllocArm(long countdown, bool afterwards)
{
    failed = false;
    failAfterwards = afterwards;
    failCountdown = countdown;
}

// Zeroing the countdown and clearing failed lets every later allocation through.
bool failingAllocDisarm()
{
    failCountdown = 0;
    bool injected = failed;
    failed = false;
    return injected;
}

extern "C" {
void* __real_malloc(size_t size);
void* __real_calloc(size_t count, size_t size);
void* __real_realloc(void* p, size_t size);

// On an injected failure, each wrapper returns null with errno set to ENOMEM, as a real failed
// allocation does. Otherwise it passes the call on unchanged.
void* __wrap_malloc(size_t size)
{
    if (allocationFails()) {
        errno = ENOMEM;
        return nullptr;
    }
    return __real_malloc(size);
}

void* __wrap_calloc(size_t count, size_t size)
{
    if (allocationFails()) {
        errno = ENOMEM;
        return nullptr;
    }
    return __real_calloc(count, size);
}

void* __wrap_realloc(void* p, size_t size)
{
    if (allocationFails()) {
        errno = ENOMEM;
        return nullptr;
    }
    return __real_realloc(p, size);
}
}
