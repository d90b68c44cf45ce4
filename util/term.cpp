/*
 * Routes log text by channel: a message goes out only with the echo switch on and at least one of
 * its channels open, then bit 16 sends it to the user route and any other bit to the system route.
 * Both routes are looked up at every write from the borrowed log records.
 */
#include "util/term.h"

#include <cstdio>
#include <cstdlib>

#include "util/filesystem.h"

Term* termCreate()
{
    Term* term = (Term*)malloc(sizeof(Term));
    if (!term) return nullptr;
    term->echo = 1;
    // Only program output is open at the start; system channels stay silent until termSetmask
    // opens them.
    term->mask = 16;
    term->systemLog = nullptr;
    term->userLog = nullptr;
    return term;
}

void termDelete(Term* term) { free(term); }

void termEchoOnoff(Term* term, int on) { term->echo = on; }
int termGetmask(Term* term) { return term->mask; }
void termSetmask(Term* term, int mask) { term->mask = mask; }

void termSetlogsysfile(Term* term, FileStream* stream) { term->systemLog = stream; }
void termSetloguserfile(Term* term, FileStream* stream) { term->userLog = stream; }

// A borrowed stream whose file is gone falls back to the standard stream.
static FILE* termUser(Term* term)
{
    return (term->userLog && term->userLog->file) ? term->userLog->file : stdout;
}
static FILE* termSystem(Term* term)
{
    return (term->systemLog && term->systemLog->file) ? term->systemLog->file : stderr;
}

void termWrite(Term* term, int mask, const char* bytes, int32_t length)
{
    if (!term || !term->echo || !(mask & term->mask) || length <= 0) return;
    if (mask & 16) fwrite(bytes, 1, (size_t)length, termUser(term));
    if (mask & ~16) fwrite(bytes, 1, (size_t)length, termSystem(term));
}

void termPrintfv(Term* term, int mask, const char* format, va_list args)
{
    if (!term || !term->echo || !(mask & term->mask)) return;
    if (mask & 16) {
        va_list copy;
        // Each route consumes its own copy, so args stays usable for the second route and for the
        // caller, as termPrintfAlways needs.
        va_copy(copy, args);
        vfprintf(termUser(term), format, copy);
        va_end(copy);
    }
    if (mask & ~16) {
        va_list copy;
        va_copy(copy, args);
        vfprintf(termSystem(term), format, copy);
        va_end(copy);
    }
}

void termPrintf(Term* term, int mask, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    termPrintfv(term, mask, format, args);
    va_end(args);
}

void termFlush(Term* term)
{
    // Standard output is flushed even when there is no terminal.
    fflush(stdout);
    if (!term) return;
    if (term->userLog && term->userLog->file) fflush(term->userLog->file);
    if (term->systemLog && term->systemLog->file) fflush(term->systemLog->file);
}

void termPrintfAlways(Term* term, int mask, const char* format, ...)
{
    termFlush(term);
    va_list args;
    va_start(args, format);
    // shown is true when termPrintfv is sure to write the message to standard error through an
    // open system channel; otherwise the message is written there directly below.
    bool shown = term && term->echo && (mask & term->mask & ~16) && termSystem(term) == stderr;
    if (term) {
        va_list copy;
        va_copy(copy, args);
        termPrintfv(term, mask, format, copy);
        va_end(copy);
    }
    if (!shown) vfprintf(stderr, format, args);
    va_end(args);
}
