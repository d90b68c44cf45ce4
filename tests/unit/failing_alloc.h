// Allocations made to fail on demand: malloc, calloc and realloc as our code
// calls them are wrapped at link time (tests/CMakeLists.txt) and pass every
// call on until a test arms the countdown.
#ifndef YRL_TESTS_FAILING_ALLOC_H
#define YRL_TESTS_FAILING_ALLOC_H

// The countdown-th allocation from now fails, and with afterwards every one
// after it too; 0 arms nothing.
void failingAllocArm(long countdown, bool afterwards);
// Disarms; true when the armed allocation was reached.
bool failingAllocDisarm();

#endif
