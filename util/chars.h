// Character classes, string classes and number parsers on bytes of text.
#ifndef YRL_UTIL_CHARS_H
#define YRL_UTIL_CHARS_H

#include <cstdint>

// Character classes on one byte.
int isletter(int c);
int isnum(int c);
int ishex(int c);
int isletnum(int c);
int ctoh(int n);
int htoc(int c);

// String classes on a NUL-terminated string.
int islabel(const char* s);
int isdecimal(const char* s);
int ishexadecimal(const char* s);
int isfloat(const char* s);

// Number parsers: they read from the start and stop at the first byte that
// does not fit.
int32_t yrl_atoi(const char* s);
int32_t yrl_htoi(const char* s);
float yrl_atof(const char* s);

#endif
