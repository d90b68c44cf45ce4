// System natives (echoes, log mask, time, exit, memory statistics) and the
// closures of the fixarg natives.
#include <cstring>
#include <ctime>
#include <sys/time.h>

#include "stdlib/stdlib_core.h"
#include "util/term.h"

// ---------------------------------------------------------------------------
// Echoes, all on the program-output channel.

static void echoInt(VmThread* thread, Value v, const char* format)
{
    // Each echo helper prints the word nil for a nil value instead of converting it, so a missing
    // value never reaches the format.
    if (v == NIL) threadPrintf(thread, LOG_PROGRAM, "nil");
    else threadPrintf(thread, LOG_PROGRAM, format, valToInt(v));
}

static void echoFloat(VmThread* thread, Value v, const char* format)
{
    // The value is cast to double because "%g" reads a double from the variable arguments.
    if (v == NIL) threadPrintf(thread, LOG_PROGRAM, "nil");
    else threadPrintf(thread, LOG_PROGRAM, format, (double)valToFloat(v));
}

// Up to the first NUL byte, as "%s" reads it.
static void echoString(VmThread* thread, Value v, const char* format)
{
    // A nil string prints as nil. Otherwise "%s" reads from the start of the string's bytes.
    if (v == NIL) threadPrintf(thread, LOG_PROGRAM, "nil");
    else threadPrintf(thread, LOG_PROGRAM, format, valStrStart(v));
}

// One signature for the int, string and float helpers, so the list walkers can carry an element
// printer and its format together and share one loop.
typedef void (*EchoFunction)(VmThread* thread, Value v, const char* format);

// Nothing is pushed or popped, so the argument stays on the stack as the result; that is why the
// row types this native fun[u0]u0. The other echoes and setlogmask work the same way.
static int stdlibIecho(VmThread* thread, void*)
{
    echoInt(thread, stackGet(thread, 0), "%d");
    return 0;
}

static int stdlibIecholn(VmThread* thread, void*)
{
    echoInt(thread, stackGet(thread, 0), "%d");
    threadPrintf(thread, LOG_PROGRAM, "\n");
    return 0;
}

// Every byte, NUL bytes included.
static int stdlibSecho(VmThread* thread, void*)
{
    Value s = stackGet(thread, 0);
    if (s == NIL) threadPrintf(thread, LOG_PROGRAM, "nil");
    else termWrite(thread->context->term, LOG_PROGRAM, valStrStart(s), valStrLength(s));
    return 0;
}

static int stdlibSecholn(VmThread* thread, void*)
{
    // Unlike Secho, this goes through "%s", so a string with an embedded NUL is printed only up to
    // that byte.
    echoString(thread, stackGet(thread, 0), "%s");
    threadPrintf(thread, LOG_PROGRAM, "\n");
    return 0;
}

static int stdlibFecho(VmThread* thread, void*)
{
    echoFloat(thread, stackGet(thread, 0), "%g");
    return 0;
}

static int stdlibFecholn(VmThread* thread, void*)
{
    echoFloat(thread, stackGet(thread, 0), "%g");
    threadPrintf(thread, LOG_PROGRAM, "\n");
    return 0;
}

// A list is a chain of pairs: element 0 is the head and element 1 is the tail, ending in nil. For
// example, 1::2::nil prints "1::2::nil", and an empty list prints just "nil". No newline is added
// here.
static void echoList(VmThread* thread, Value l, EchoFunction echo, const char* format)
{
    for (; l != NIL; l = tabGet(l, 1)) {
        echo(thread, tabGet(l, 0), format);
        threadPrintf(thread, LOG_PROGRAM, "::");
    }
    threadPrintf(thread, LOG_PROGRAM, "nil");
}

static int stdlibListIecho(VmThread* thread, void*)
{
    echoList(thread, stackGet(thread, 0), echoInt, "%d");
    return 0;
}

static int stdlibListSecho(VmThread* thread, void*)
{
    echoList(thread, stackGet(thread, 0), echoString, "%s");
    return 0;
}

static int stdlibListFecho(VmThread* thread, void*)
{
    echoList(thread, stackGet(thread, 0), echoFloat, "%g");
    return 0;
}

static int stdlibListIecholn(VmThread* thread, void*)
{
    echoList(thread, stackGet(thread, 0), echoInt, "%d");
    threadPrintf(thread, LOG_PROGRAM, "\n");
    return 0;
}

static int stdlibListSecholn(VmThread* thread, void*)
{
    echoList(thread, stackGet(thread, 0), echoString, "%s");
    threadPrintf(thread, LOG_PROGRAM, "\n");
    return 0;
}

static int stdlibListFecholn(VmThread* thread, void*)
{
    echoList(thread, stackGet(thread, 0), echoFloat, "%g");
    threadPrintf(thread, LOG_PROGRAM, "\n");
    return 0;
}

// Each inner list is wrapped in parentheses and followed by "::" and a newline, and the output
// ends with "nil\n". For example, ((1::nil)::nil) prints "(1::nil)::\nnil\n". So the listlist
// echoes end their output with a newline even without an "ln" suffix.
static void echoListList(VmThread* thread, Value ll, EchoFunction echo, const char* format)
{
    for (; ll != NIL; ll = tabGet(ll, 1)) {
        threadPrintf(thread, LOG_PROGRAM, "(");
        echoList(thread, tabGet(ll, 0), echo, format);
        threadPrintf(thread, LOG_PROGRAM, ")::\n");
    }
    threadPrintf(thread, LOG_PROGRAM, "nil\n");
}

static int stdlibListlistIecho(VmThread* thread, void*)
{
    echoListList(thread, stackGet(thread, 0), echoInt, "%d");
    return 0;
}

static int stdlibListlistSecho(VmThread* thread, void*)
{
    echoListList(thread, stackGet(thread, 0), echoString, "%s");
    return 0;
}

static int stdlibListlistFecho(VmThread* thread, void*)
{
    echoListList(thread, stackGet(thread, 0), echoFloat, "%g");
    return 0;
}

// ---------------------------------------------------------------------------
// Run state and log mask.

static int stdlibExit(VmThread* thread, void*)
{
    // The nil is pushed first so the call still leaves a result on the stack when memoryAbort
    // stops the run. Exitandkill differs only in the second argument it passes.
    stackPush(thread, NIL);
    memoryAbort(thread->context, 1);
    return 0;
}

// Exit state 2: the process ends without waiting for a key.
static int stdlibExitandkill(VmThread* thread, void*)
{
    stackPush(thread, NIL);
    memoryAbort(thread->context, 0);
    return 0;
}

static int stdlibGetlogmask(VmThread* thread, void*)
{
    // The terminal's current mask is returned as an int. Setlogmask below replaces it with the
    // argument, which it leaves on the stack as its result.
    stackPush(thread, valInt(termGetmask(thread->context->term)));
    return 0;
}

static int stdlibSetlogmask(VmThread* thread, void*)
{
    termSetmask(thread->context->term, valToInt(stackGet(thread, 0)));
    return 0;
}

// ---------------------------------------------------------------------------
// Time. Ints hold the low 31 bits of a count of seconds; read back, those
// bits are unsigned, so dates up to 2038 survive the round trip.

static Value timeToInt(time_t t)
{
    // The time passes through uint32_t, so only its low 32 bits are kept, and valInt keeps 31 of
    // those. For example, 1700000000 fits in 31 bits and comes back unchanged through intToTime.
    return valInt((int32_t)(uint32_t)(int64_t)t);
}

static time_t intToTime(Value v)
{
    // The mask reads the int as an unsigned 31-bit count, so a negative int never becomes a time
    // before 1970. For example, -1 reads back as 2147483647 seconds.
    return (time_t)((uint32_t)valToInt(v) & 0x7FFFFFFFu);
}

static int stdlibTime(VmThread* thread, void*)
{
    stackPush(thread, timeToInt(time(nullptr)));
    return 0;
}

static int stdlibTimeMs(VmThread* thread, void*)
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    // The unsigned arithmetic wraps modulo 2^32 instead of overflowing a signed int, and the cast
    // to int32_t may make the value negative. Only the difference between two readings is
    // meaningful.
    uint32_t ms = (uint32_t)tv.tv_sec * 1000u + (uint32_t)(tv.tv_usec / 1000);
    stackPush(thread, valInt((int32_t)ms));
    return 0;
}

static int stdlibCtime(VmThread* thread, void*)
{
    time_t t = intToTime(stackGet(thread, 0));
    const char* text = ctime(&t);
    // ctime gives null when the time cannot be formatted. The argument slot is then overwritten
    // with nil, which becomes the result.
    if (!text) {
        stackSet(thread, 0, NIL);
        return 0;
    }
    size_t length = strlen(text);   // without the newline that ends it
    // Subtracting one drops the trailing newline of ctime's text. The ternary keeps an empty text
    // from producing length -1.
    stackPushbinary(thread, text, length ? (int32_t)length - 1 : 0);
    return nativeReturnTop(thread, 1);
}

// [sec min hour mday mon year wday yday] in place of the time argument.
static int pushBrokenDown(VmThread* thread, const struct tm* tm)
{
    // localtime and gmtime give null for a time they cannot convert. Nil then replaces the
    // argument, just as in ctime.
    if (!tm) {
        stackSet(thread, 0, NIL);
        return 0;
    }
    // The year is stored in full (tm_year plus 1900), which mktime takes back off. Month, weekday
    // and day of the year stay zero-based as in C, so January is 0 and Sunday is 0.
    const int fields[8] = {tm->tm_sec, tm->tm_min, tm->tm_hour, tm->tm_mday,
                           tm->tm_mon, tm->tm_year + 1900, tm->tm_wday, tm->tm_yday};
    for (int i = 0; i < 8; i++) stackPush(thread, valInt(fields[i]));
    // The eight pushed ints are gathered into one tuple, in the field order listed above.
    stackDeftab(thread, 8);
    return nativeReturnTop(thread, 1);
}

static int stdlibLocaltime(VmThread* thread, void*)
{
    time_t t = intToTime(stackGet(thread, 0));
    // localtime may return a shared static buffer. pushBrokenDown copies every field out before
    // any other call could reuse it.
    return pushBrokenDown(thread, localtime(&t));
}

static int stdlibGmtime(VmThread* thread, void*)
{
    time_t t = intToTime(stackGet(thread, 0));
    return pushBrokenDown(thread, gmtime(&t));
}

// Arguments sec min hour mday mon year, year on top. The daylight-saving
// field is left to the library, so one date gives one result on every run.
static int stdlibMktime(VmThread* thread, void*)
{
    struct tm tm;
    memset(&tm, 0, sizeof tm);
    // The arguments come off from the top, so year is pulled first and sec is read last. Sec is
    // read without pulling, and its slot receives the result. The subtraction is unsigned to avoid
    // signed overflow, so 2024 gives tm_year 124.
    tm.tm_year = (int)((uint32_t)valToInt(stackPull(thread)) - 1900u);
    tm.tm_mon = valToInt(stackPull(thread));
    tm.tm_mday = valToInt(stackPull(thread));
    tm.tm_hour = valToInt(stackPull(thread));
    tm.tm_min = valToInt(stackPull(thread));
    tm.tm_sec = valToInt(stackGet(thread, 0));
    tm.tm_isdst = -1;
    // mktime normalizes out-of-range fields. For example, mon 0 with mday 32 becomes February 1.
    stackSet(thread, 0, timeToInt(mktime(&tm)));
    return 0;
}

// [words in use, words at cycle start, stack slots, stack depth, cycles].
static int stdlibMemorystats(VmThread* thread, void*)
{
    VmContext* context = thread->context;
    stackPush(thread, valInt(context->wordCount));
    stackPush(thread, valInt(context->wordsAtCycleStart));
    stackPush(thread, valInt((int32_t)blockSize(thread->stack)));
    stackPush(thread, valInt(thread->top + 1));   // the depth with the three values above
    stackPush(thread, valInt(context->completedCycles));
    // No argument is taken, so the five values pushed above are the whole tuple returned.
    stackDeftab(thread, 5);
    return 0;
}

// Each function row gives a name, a native, an argument count and a type; constant rows give a
// name, a value and a type. The counts must match the number of parameters in each type.
static const NativeRow sysRows[] = {
    NATIVE_ROW_FUN("Iecho", stdlibIecho, 1, "fun[u0]u0"),
    NATIVE_ROW_FUN("Secho", stdlibSecho, 1, "fun[S]S"),
    NATIVE_ROW_FUN("Fecho", stdlibFecho, 1, "fun[F]F"),
    NATIVE_ROW_FUN("Iecholn", stdlibIecholn, 1, "fun[u0]u0"),
    NATIVE_ROW_FUN("Secholn", stdlibSecholn, 1, "fun[S]S"),
    NATIVE_ROW_FUN("Fecholn", stdlibFecholn, 1, "fun[F]F"),
    NATIVE_ROW_FUN("time", stdlibTime, 0, "fun[]I"),
    NATIVE_ROW_FUN("time_ms", stdlibTimeMs, 0, "fun[]I"),
    NATIVE_ROW_FUN("listIecho", stdlibListIecho, 1, "fun[list I]list I"),
    NATIVE_ROW_FUN("listSecho", stdlibListSecho, 1, "fun[list S]list S"),
    NATIVE_ROW_FUN("listFecho", stdlibListFecho, 1, "fun[list F]list F"),
    NATIVE_ROW_FUN("listIecholn", stdlibListIecholn, 1, "fun[list u0]list u0"),
    NATIVE_ROW_FUN("listSecholn", stdlibListSecholn, 1, "fun[list S]list S"),
    NATIVE_ROW_FUN("listFecholn", stdlibListFecholn, 1, "fun[list F]list F"),
    NATIVE_ROW_FUN("listlistIecho", stdlibListlistIecho, 1, "fun[list list I]list list I"),
    NATIVE_ROW_FUN("listlistSecho", stdlibListlistSecho, 1, "fun[list list S]list list S"),
    NATIVE_ROW_FUN("listlistFecho", stdlibListlistFecho, 1, "fun[list list F]list list F"),
    NATIVE_ROW_FUN("exit", stdlibExit, 0, "fun[]I"),
    NATIVE_ROW_FUN("exitandkill", stdlibExitandkill, 0, "fun[]I"),
    NATIVE_ROW_FUN("getlogmask", stdlibGetlogmask, 0, "fun[]I"),
    NATIVE_ROW_FUN("setlogmask", stdlibSetlogmask, 1, "fun[I]I"),
    NATIVE_ROW_CONST("LOG_SYSTEM", -17, "I"),
    NATIVE_ROW_CONST("LOG_USER", 16, "I"),
    NATIVE_ROW_FUN("ctime", stdlibCtime, 1, "fun[I]S"),
    NATIVE_ROW_FUN("localtime", stdlibLocaltime, 1, "fun[I][I I I I I I I I]"),
    NATIVE_ROW_FUN("mktime", stdlibMktime, 6, "fun[I I I I I I]I"),
    NATIVE_ROW_FUN("gmtime", stdlibGmtime, 1, "fun[I][I I I I I I I I]"),
    NATIVE_ROW_FUN("memorystats", stdlibMemorystats, 0, "fun[][I I I I I]"),
};

// ---------------------------------------------------------------------------
// stdlibfixarg: the closure [f, x]; the interpreter passes x as the last
// argument of f. One function, sixteen signatures.

static int stdlibFixarg(VmThread* thread, void*)
{
    // The argument f is at depth 1 and the fixed value x is at depth 0. When f is nil, x is
    // dropped so nil itself is the result rather than a closure over nil.
    if (stackGet(thread, 1) == NIL) {
        stackDrop(thread, 1);
        return 0;
    }
    stackDeftab(thread, 2);
    return 0;
}

// Row n is for a function of n arguments. Args lists the leading parameter types with a trailing
// space so that the fixed "u0" stays separate, and rest is what remains after fixing. For example,
// FIXARG(3, ...) yields "fixarg3" of type fun[fun[u1 u2 u0]u100 u0]fun[u1 u2]u100.
#define FIXARG(n, args, rest) \
    NATIVE_ROW_FUN("fixarg" #n, stdlibFixarg, 2, "fun[fun[" args "u0]u100 u0]fun[" rest "]u100")

// All sixteen rows share stdlibFixarg, because at run time it only builds the pair [f, x] whatever
// the arity. Only the types differ.
static const NativeRow fixargRows[] = {
    FIXARG(1, "", ""),
    FIXARG(2, "u1 ", "u1"),
    FIXARG(3, "u1 u2 ", "u1 u2"),
    FIXARG(4, "u1 u2 u3 ", "u1 u2 u3"),
    FIXARG(5, "u1 u2 u3 u4 ", "u1 u2 u3 u4"),
    FIXARG(6, "u1 u2 u3 u4 u5 ", "u1 u2 u3 u4 u5"),
    FIXARG(7, "u1 u2 u3 u4 u5 u6 ", "u1 u2 u3 u4 u5 u6"),
    FIXARG(8, "u1 u2 u3 u4 u5 u6 u7 ", "u1 u2 u3 u4 u5 u6 u7"),
    FIXARG(9, "u1 u2 u3 u4 u5 u6 u7 u8 ", "u1 u2 u3 u4 u5 u6 u7 u8"),
    FIXARG(10, "u1 u2 u3 u4 u5 u6 u7 u8 u9 ", "u1 u2 u3 u4 u5 u6 u7 u8 u9"),
    FIXARG(11, "u1 u2 u3 u4 u5 u6 u7 u8 u9 u10 ", "u1 u2 u3 u4 u5 u6 u7 u8 u9 u10"),
    FIXARG(12, "u1 u2 u3 u4 u5 u6 u7 u8 u9 u10 u11 ", "u1 u2 u3 u4 u5 u6 u7 u8 u9 u10 u11"),
    FIXARG(13, "u1 u2 u3 u4 u5 u6 u7 u8 u9 u10 u11 u12 ", "u1 u2 u3 u4 u5 u6 u7 u8 u9 u10 u11 u12"),
    FIXARG(14, "u1 u2 u3 u4 u5 u6 u7 u8 u9 u10 u11 u12 u13 ",
           "u1 u2 u3 u4 u5 u6 u7 u8 u9 u10 u11 u12 u13"),
    FIXARG(15, "u1 u2 u3 u4 u5 u6 u7 u8 u9 u10 u11 u12 u13 u14 ",
           "u1 u2 u3 u4 u5 u6 u7 u8 u9 u10 u11 u12 u13 u14"),
    FIXARG(16, "u1 u2 u3 u4 u5 u6 u7 u8 u9 u10 u11 u12 u13 u14 u15 ",
           "u1 u2 u3 u4 u5 u6 u7 u8 u9 u10 u11 u12 u13 u14 u15"),
};

// The two tables are exported under the names the rows are registered with: stdlibsys for the
// system natives and stdlibfixarg for the closures.
const NativeTable stdlibTableSys = NATIVE_TABLE("stdlibsys", sysRows);
const NativeTable stdlibTableFixarg = NATIVE_TABLE("stdlibfixarg", fixargRows);
