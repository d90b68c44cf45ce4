// Character classes, string classes and number parsers, shared by the lexer
// and the natives that read numbers and names out of text.
#include "util/chars.h"

int isletter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
int isnum(int c) { return c >= '0' && c <= '9'; }
int ishex(int c) { return isnum(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
int isletnum(int c) { return isletter(c) || isnum(c); }
int ctoh(int n) { return "0123456789abcdef"[n & 15]; }

int htoc(int c)
{
    if (isnum(c)) return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}

int islabel(const char* s)
{
    if (!isletter((unsigned char)*s)) return 0;
    for (s++; *s; s++)
        if (!isletnum((unsigned char)*s)) return 0;
    return 1;
}

int isdecimal(const char* s)
{
    for (; *s; s++)
        if (!isnum((unsigned char)*s)) return 0;
    return 1;
}

int ishexadecimal(const char* s)
{
    for (; *s; s++)
        if (!ishex((unsigned char)*s)) return 0;
    return 1;
}

int isfloat(const char* s)
{
    if (*s == '.') return 0;
    int points = 0;
    for (; *s; s++) {
        if (*s == '.') points++;
        else if (!isnum((unsigned char)*s)) return 0;
    }
    return points == 1;
}

// ---------------------------------------------------------------------------
// Number parsers. Overflow wraps: the arithmetic is unsigned.

int32_t yrl_atoi(const char* s)
{
    int minus = 0;
    if (*s == '-') {
        minus = 1;
        s++;
    }
    uint32_t v = 0;
    for (; isnum((unsigned char)*s); s++) v = v * 10u + (uint32_t)(*s - '0');
    if (minus) v = 0u - v;
    return (int32_t)v;
}

int32_t yrl_htoi(const char* s)
{
    uint32_t v = 0;
    for (; ishex((unsigned char)*s); s++) v = v * 16u + (uint32_t)htoc((unsigned char)*s);
    return (int32_t)v;
}

// Every step is rounded to single precision; the volatile stores keep an
// x87 build from carrying extra precision between steps.
float yrl_atof(const char* s)
{
    int minus = 0;
    if (*s == '-') {
        minus = 1;
        s++;
    }
    volatile float value = 0.0f;
    volatile float scale = 1.0f;
    int point = 0;
    for (;; s++) {
        int c = (unsigned char)*s;
        if (c == '.') {
            if (point) break;
            point = 1;
            continue;
        }
        if (!isnum(c)) break;
        volatile float t = value * 10.0f;
        t = t + (float)c;
        value = t - 48.0f;
        if (point) scale = scale * 10.0f;
    }
    volatile float v = value;
    if (minus) v = -v;
    volatile float r = v / scale;
    return r;
}
