#include "stdlib/sign.h"

#include <pthread.h>

#include <atomic>
#include <cstring>

static const char SIGN_DIGITS[] = "0123456789abcdefghijklmnopqrstuv";

// The 16 steps of one input byte c from a state s depend on nothing else, and
// both take 256 values. For each c, and each s, the tables give the 8 values
// that s takes before each of 8 steps (the addends of the accumulator, view
// byte j in bits 8j), the state after 8 steps and the state after 16: the
// addends of a byte are the 8 of s, then the 8 of the state after 8 steps.
// The chain from one byte's state to the next goes through one small table,
// and the tables of a byte value cost 2.5 KiB, built the first time it is
// hashed, so a program that never hashes touches none of these pages. A VM
// running on a thread of its own may hash at the same time: tables are built
// under the lock and published by their flag.
static uint64_t signAddends[256][256];
static uint8_t signHalf[256][256];
static uint8_t signNext[256][256];
static std::atomic<uint8_t> signBuilt[256];
static pthread_mutex_t signLock = PTHREAD_MUTEX_INITIALIZER;

// s after one step with the signed byte c.
static inline int32_t signStep(int32_t s, int32_t c)
{
    s = s * c + 1;                 // |s * c| < 2^15: no overflow
    return (s + (s >> 8)) & 255;   // >> of a negative value is arithmetic
}

// Out of line: it runs once per byte value.
__attribute__((noinline, cold)) static void signBuild(unsigned c)
{
    pthread_mutex_lock(&signLock);
    if (!signBuilt[c].load(std::memory_order_relaxed)) {
        int32_t sc = (signed char)c;
        for (int32_t first = 0; first < 256; first++) {
            int32_t s = first;
            uint64_t word = 0;
            for (unsigned j = 0; j < 8; j++) {
                word |= (uint64_t)s << (8 * j);
                s = signStep(s, sc);
            }
            signAddends[c][first] = word;
            signHalf[c][first] = (uint8_t)s;
            for (unsigned j = 0; j < 8; j++) s = signStep(s, sc);
            signNext[c][first] = (uint8_t)s;
        }
        signBuilt[c].store(1, std::memory_order_release);
    }
    pthread_mutex_unlock(&signLock);
}

// Eight byte-wise additions modulo 256 in one word.
static inline uint64_t signAdd8(uint64_t x, uint64_t y)
{
    const uint64_t HIGH = 0x8080808080808080u;
    return ((x & ~HIGH) + (y & ~HIGH)) ^ ((x ^ y) & HIGH);
}

// Eight accumulator bytes as one word, byte j in bits 8j, and back. A
// little-endian machine holds them so in memory already.
static inline uint64_t signGet8(const uint8_t* p)
{
    uint64_t w;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    memcpy(&w, p, 8);
#else
    w = 0;
    for (unsigned j = 0; j < 8; j++) w |= (uint64_t)p[j] << (8 * j);
#endif
    return w;
}

static inline void signPut8(uint8_t* p, uint64_t w)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    memcpy(p, &w, 8);
#else
    for (unsigned j = 0; j < 8; j++) p[j] = (uint8_t)(w >> (8 * j));
#endif
}

void signInit(SignState* state)
{
    memset(state->acc, 0, sizeof state->acc);
    state->s = 0;
}

void signProcess(SignState* state, const char* bytes, int64_t length, char* text, uint32_t* intForm)
{
    // The accumulator is seen from the rotation offset o: view byte j is
    // acc[(o + j) mod 16], so a row adds to the view without rotation, and
    // lowering o by one moves every view byte up one place.
    uint64_t lo = signGet8(state->acc), hi = signGet8(state->acc + 8);
    unsigned s = (unsigned)state->s & 255;
    for (int64_t i = 0; i < length; i++) {
        unsigned c = (uint8_t)bytes[i];
        if (!signBuilt[c].load(std::memory_order_acquire)) signBuild(c);
        lo = signAdd8(lo, signAddends[c][s]);
        hi = signAdd8(hi, signAddends[c][signHalf[c][s]]);
        s = signNext[c][s];
        uint64_t top = hi >> 56;
        hi = hi << 8 | lo >> 56;
        lo = lo << 8 | top;
    }
    state->s = (int32_t)s;
    // Back from the view at o = -length mod 16: every byte o places up.
    unsigned o = (unsigned)(-length) & 15;
    if (o >= 8) {
        uint64_t w = lo;
        lo = hi;
        hi = w;
        o -= 8;
    }
    if (o) {
        uint64_t w = lo << 8 * o | hi >> (64 - 8 * o);
        hi = hi << 8 * o | lo >> (64 - 8 * o);
        lo = w;
    }
    signPut8(state->acc, lo);
    signPut8(state->acc + 8, hi);
    if (text) {
        uint64_t first = 0, second = 0;
        for (unsigned j = 0; j < 8; j++) {
            first |= (uint64_t)(uint8_t)SIGN_DIGITS[(lo >> (8 * j + 2)) & 31] << (8 * j);
            second |= (uint64_t)(uint8_t)SIGN_DIGITS[(hi >> (8 * j + 2)) & 31] << (8 * j);
        }
        signPut8((uint8_t*)text, first);
        signPut8((uint8_t*)text + 8, second);
        text[16] = 0;
    }
    if (intForm) *intForm = (uint32_t)lo;   // acc[0] + 256 acc[1] + 65536 acc[2] + 16777216 acc[3]
}
