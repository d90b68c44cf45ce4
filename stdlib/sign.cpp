#include "stdlib/sign.h"

#include <cstring>

static const char SIGN_DIGITS[] = "0123456789abcdefghijklmnopqrstuv";

void signInit(SignState* state)
{
    memset(state->acc, 0, sizeof state->acc);
    state->s = 0;
}

void signProcess(SignState* state, const char* bytes, int64_t length, char* text, uint32_t* intForm)
{
    int32_t s = state->s;
    unsigned o = 0;
    for (int64_t i = 0; i < length; i++) {
        int32_t c = (signed char)bytes[i];
        for (unsigned j = 0; j < 16; j++) {
            state->acc[(o + j) & 15] = (uint8_t)(state->acc[(o + j) & 15] + s);
            s = s * c + 1;              // |s * c| < 2^15: no overflow
            s = (s + (s >> 8)) & 255;
        }
        o = (o - 1) & 15;
    }
    state->s = s;
    if (text) {
        for (int j = 0; j < 16; j++) text[j] = SIGN_DIGITS[(state->acc[j] >> 2) & 31];
        text[16] = 0;
    }
    if (intForm)
        *intForm = (uint32_t)state->acc[0] | (uint32_t)state->acc[1] << 8 |
                   (uint32_t)state->acc[2] << 16 | (uint32_t)state->acc[3] << 24;
}
