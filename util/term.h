// The log terminal: echo switch, channel mask, optional system and user logs.
#ifndef YRL_UTIL_TERM_H
#define YRL_UTIL_TERM_H

#include <cstdarg>
#include <cstdint>

struct FileStream;

// Channel 16 is program output; every other bit is a system channel.
struct Term {
    int32_t echo;            // 0 silences everything
    int32_t mask;            // open channels; starts at 16
    FileStream* systemLog;   // borrowed; null means standard error
    FileStream* userLog;     // borrowed; null means standard output
};

Term* termCreate();   // null when the allocator fails
void termDelete(Term* term);   // frees the record only; null is ignored

void termEchoOnoff(Term* term, int on);
int termGetmask(Term* term);
void termSetmask(Term* term, int mask);

// Writes the bytes whole (NUL bytes included) on the routes of the mask.
void termWrite(Term* term, int mask, const char* bytes, int32_t length);
void termPrintfv(Term* term, int mask, const char* format, va_list args);
void termPrintf(Term* term, int mask, const char* format, ...) __attribute__((format(printf, 3, 4)));
// For the last word of a failed run: written on the routes of the system
// channel `mask` as termPrintf does, and straight on standard error as well
// when the mask, the echo switch or a system log file keeps it from there.
// The program's output written so far is flushed first, so it comes before.
void termPrintfAlways(Term* term, int mask, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Pushes out what the routes still buffer (standard output is fully
// buffered on a pipe or a file): called before the process waits.
void termFlush(Term* term);

// The terminal never closes these streams; null goes back to stderr / stdout.
void termSetlogsysfile(Term* term, FileStream* stream);
void termSetloguserfile(Term* term, FileStream* stream);

#endif
