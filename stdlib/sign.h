// The sign hash: 16 accumulator bytes stirred by a one-byte mixing state,
// given as a 16-character text or as a 32-bit int. Shared by the string
// natives and the file natives.
#ifndef YRL_STDLIB_SIGN_H
#define YRL_STDLIB_SIGN_H

#include <cstdint>

struct SignState {
    uint8_t acc[16];
    int32_t s;          // 0..255 between steps
};

void signInit(SignState* state);
// Feeds length bytes (each call restarts the rotation, so pieces whose
// lengths are multiples of 16 hash like one call over the whole); then
// writes the 16-character text and a NUL into text (17 bytes) and/or the
// 32-bit int form into *intForm, for each that is not null.
void signProcess(SignState* state, const char* bytes, int64_t length, char* text, uint32_t* intForm);

#endif
