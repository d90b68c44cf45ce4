// JSON text to `Json` values and back. The parser builds its value on the
// VM stack, bottom-up, so that every part survives the collections any
// allocation may run.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "util/chars.h"
#include "stdlib/stdlib_str.h"
#include "util/buffer.h"

// Constructor indexes of `Json`.
enum { JSON_STRING, JSON_NUMBER, JSON_OBJ, JSON_ARRAY, JSON_BOOL, JSON_NULL };

typedef const unsigned char* JsonText;

// ---------------------------------------------------------------------------
// Numbers.

// The float nearest to a double, infinite beyond the float range.
static float jsonToFloat(double d)
{
    const double limit = 0x1.ffffffp127;   // halfway past the largest float
    if (d >= limit) return INFINITY;
    if (d <= -limit) return -INFINITY;
    return (float)d;
}

// Reads a number at its '-' or first digit: an optional '-', one leading
// '0' skipped, integer digits, a fraction when '.' is followed by a digit,
// an exponent. Gives the position after it.
static JsonText jsonNumber(JsonText p, double* out)
{
    int negative = *p == '-';
    if (negative) p++;
    if (*p == '0') p++;
    double m = 0;
    int64_t scale = 0;   // decimal exponent still to apply to m
    // Digits past the double range no longer change m; they only scale it.
    const double huge = 1e300;
    if (*p >= '1' && *p <= '9')
        for (; *p >= '0' && *p <= '9'; p++) {
            if (m < huge)
                m = m * 10 + (*p - '0');
            else
                scale++;
        }
    if (*p == '.' && p[1] >= '0' && p[1] <= '9')
        for (p++; *p >= '0' && *p <= '9'; p++)
            if (m < huge) {
                m = m * 10 + (*p - '0');
                scale--;
            }
    if (*p == 'e' || *p == 'E') {
        p++;
        int expNegative = *p == '-';
        if (*p == '+' || *p == '-') p++;
        int64_t e = 0;
        for (; *p >= '0' && *p <= '9'; p++)
            if (e < 100000000) e = e * 10 + (*p - '0');   // saturates
        scale += expNegative ? -e : e;
    }
    double v = 0;
    if (m != 0) v = scale >= 0 ? m * pow(10.0, (double)scale) : m / pow(10.0, (double)-scale);
    *out = negative ? -v : v;
    return p;
}

// An integral value up to 2^24, where every integer is a float, in full: a
// count stays an integer (10000, not 1e+04). Beyond, floats lie apart and
// the full digits would show the rounding (1e10 would print 9999998976), so
// there as for every other value: the shortest "%.<p>g" text (p from 1 to 9;
// the lower p on a tie) that reads back as the same float word: 0.1 stays
// "0.1", 1e10 "1e+10".
static void jsonNumberText(Value word, char* text, size_t size)
{
    double d = valToFloat(word);
    if (d == floor(d) && fabs(d) <= 0x1p24) {
        snprintf(text, size, "%.0f", d);
        return;
    }
    snprintf(text, size, "%.9g", d);
    for (int precision = 8; precision >= 1; precision--) {
        char candidate[32];
        snprintf(candidate, sizeof candidate, "%.*g", precision, d);
        double back;
        jsonNumber((JsonText)candidate, &back);
        if (((uint32_t)valFloat(jsonToFloat(back)) ^ (uint32_t)word) <= 1 && strlen(candidate) <= strlen(text))
            snprintf(text, size, "%s", candidate);
    }
}

// ---------------------------------------------------------------------------
// Parsing.

struct JsonParse {
    VmThread* thread;
    ByteBuffer* buffer;   // string bodies
};

// Separators: every byte 1 to 32 and 128 to 255.
static JsonText jsonSkip(JsonText p)
{
    while (*p && (signed char)*p <= 32) p++;
    return p;
}

static int jsonHex4(JsonText p, unsigned* value)
{
    unsigned v = 0;
    for (int i = 0; i < 4; i++) {
        if (!ishex(p[i])) return -1;
        v = v * 16 + (unsigned)htoc(p[i]);
    }
    *value = v;
    return 0;
}

static int jsonPutUtf8(ByteBuffer* b, unsigned v)
{
    char u[4];
    int n;
    if (v < 0x80) {
        u[0] = (char)v, n = 1;
    } else if (v < 0x800) {
        u[0] = (char)(0xC0 | v >> 6), u[1] = (char)(0x80 | (v & 0x3F)), n = 2;
    } else if (v < 0x10000) {
        u[0] = (char)(0xE0 | v >> 12), u[1] = (char)(0x80 | ((v >> 6) & 0x3F));
        u[2] = (char)(0x80 | (v & 0x3F)), n = 3;
    } else {
        u[0] = (char)(0xF0 | v >> 18), u[1] = (char)(0x80 | ((v >> 12) & 0x3F));
        u[2] = (char)(0x80 | ((v >> 6) & 0x3F)), u[3] = (char)(0x80 | (v & 0x3F)), n = 4;
    }
    return bufferAddstr(b, u, n);
}

// Reads a string body after its opening quote and pushes it; the position
// after the closing quote, or null.
static JsonText jsonString(JsonParse* jp, JsonText p)
{
    ByteBuffer* b = jp->buffer;
    bufferReinit(b);
    for (;;) {
        JsonText run = p;
        while (*p && *p != '"' && *p != '\\') p++;
        if (bufferAddstr(b, run, (int32_t)(p - run))) return nullptr;
        if (*p == 0) return nullptr;
        if (*p == '"') break;
        int c = *++p;   // after the backslash
        if (c == 0) return nullptr;
        p++;
        int r = 0;
        switch (c) {
        case 'b': r = bufferAddchar(b, 8); break;
        case 'f': r = bufferAddchar(b, 12); break;
        case 'n': r = bufferAddchar(b, 10); break;
        case 'r': r = bufferAddchar(b, 13); break;
        case 't': r = bufferAddchar(b, 9); break;
        case 'u': {
            unsigned v, low;
            if (jsonHex4(p, &v)) return nullptr;
            p += 4;
            // A high and a low surrogate in sequence make one character.
            if (v >= 0xD800 && v <= 0xDBFF && p[0] == '\\' && p[1] == 'u' && jsonHex4(p + 2, &low) == 0 &&
                low >= 0xDC00 && low <= 0xDFFF) {
                v = 0x10000 + ((v - 0xD800) << 10) + (low - 0xDC00);
                p += 6;
            }
            r = jsonPutUtf8(b, v);
            break;
        }
        default: r = bufferAddchar(b, c); break;
        }
        if (r) return nullptr;
    }
    if (strPush(jp->thread, bufferGetstart(b), bufferGetsize(b)) == NIL) return nullptr;
    return p + 1;
}

static JsonText jsonValue(JsonParse* jp, JsonText p, int depth);

// After '{': members, then '}'. Pushes [JSON_OBJ, list of [key, value]].
static JsonText jsonObject(JsonParse* jp, JsonText p, int depth)
{
    VmThread* thread = jp->thread;
    stackPush(thread, valInt(JSON_OBJ));
    int64_t count = 0;
    p = jsonSkip(p);
    if (*p != '}')
        for (;;) {
            if (*p != '"') return nullptr;
            p = jsonString(jp, p + 1);
            if (!p) return nullptr;
            p = jsonSkip(p);
            if (*p != ':') return nullptr;
            p = jsonValue(jp, p + 1, depth);
            if (!p) return nullptr;
            stackDeftab(thread, 2);
            count++;
            p = jsonSkip(p);
            if (*p == '}') break;
            if (*p != ',') return nullptr;
            p = jsonSkip(p + 1);
        }
    stackPush(thread, NIL);
    for (int64_t i = 0; i < count; i++) stackDeftab(thread, 2);
    stackDeftab(thread, 2);
    return p + 1;
}

// After '[': values, then ']'. Pushes [JSON_ARRAY, tab of values].
static JsonText jsonArray(JsonParse* jp, JsonText p, int depth)
{
    VmThread* thread = jp->thread;
    stackPush(thread, valInt(JSON_ARRAY));
    int64_t count = 0;
    p = jsonSkip(p);
    if (*p != ']')
        for (;;) {
            p = jsonValue(jp, p, depth);
            if (!p) return nullptr;
            count++;
            p = jsonSkip(p);
            if (*p == ']') break;
            if (*p != ',') return nullptr;
            p++;
        }
    // The text is shorter than 2^30 bytes and each element takes two.
    stackDeftab(thread, (int32_t)count);
    stackDeftab(thread, 2);
    return p + 1;
}

// One value, pushed; the position after it, or null. depth counts the
// arrays and objects around it.
static JsonText jsonValue(JsonParse* jp, JsonText p, int depth)
{
    VmThread* thread = jp->thread;
    p = jsonSkip(p);
    int c = *p;
    if (c == '{' || c == '[') {
        if (depth >= STR_DEPTH_MAX) return nullptr;
        return c == '{' ? jsonObject(jp, p + 1, depth + 1) : jsonArray(jp, p + 1, depth + 1);
    }
    if (c == '"') {
        stackPush(thread, valInt(JSON_STRING));
        p = jsonString(jp, p + 1);
        if (p) stackDeftab(thread, 2);
        return p;
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
        double d;
        p = jsonNumber(p, &d);
        stackPush(thread, valInt(JSON_NUMBER));
        stackPush(thread, valFloat(jsonToFloat(d)));
        stackDeftab(thread, 2);
        return p;
    }
    if (!strncmp((const char*)p, "true", 4) || !strncmp((const char*)p, "false", 5)) {
        stackPush(thread, valInt(JSON_BOOL));
        stackPush(thread, valInt(c == 't'));
        stackDeftab(thread, 2);
        return p + (c == 't' ? 4 : 5);
    }
    if (!strncmp((const char*)p, "null", 4)) {
        stackPush(thread, valInt(JSON_NULL));
        stackDeftab(thread, 1);
        return p + 4;
    }
    return nullptr;
}

int jsonStrtojson(VmThread* thread, void*)
{
    Value s = stackGet(thread, 0);
    if (s == NIL) return 0;
    int32_t base = thread->top;
    JsonParse jp = {thread, bufferCreate()};
    JsonText end = jp.buffer ? jsonValue(&jp, (JsonText)valStrStart(s), 0) : nullptr;
    bufferDelete(jp.buffer);
    if (!end) {
        // Whatever the attempt pushed goes; the result is nil.
        stackDrop(thread, thread->top - base);
        return nativeReturn(thread, 1, NIL);
    }
    return nativeReturnTop(thread, 1);
}

// ---------------------------------------------------------------------------
// Printing.

struct JsonOut {
    ByteBuffer* buffer;
    int failed;   // too long, too deep (a cycle) or out of memory
};

static void jsonPut(JsonOut* out, const char* bytes, int64_t n)
{
    if (out->failed) return;
    if (n > STR_MAX || bufferAddstr(out->buffer, bytes, (int32_t)n)) out->failed = 1;
}

static void jsonPuts(JsonOut* out, const char* text) { jsonPut(out, text, (int64_t)strlen(text)); }

static void jsonQuote(JsonOut* out, const unsigned char* p, int64_t n)
{
    jsonPut(out, "\"", 1);
    int64_t run = 0;   // bytes that go out unchanged, not yet written
    for (int64_t i = 0; i < n && !out->failed; i++) {
        unsigned char c = p[i];
        const char* e = nullptr;
        char u[8];
        switch (c) {
        case '"': e = "\\\""; break;
        case '\\': e = "\\\\"; break;
        case 8: e = "\\b"; break;
        case 9: e = "\\t"; break;
        case 10: e = "\\n"; break;
        case 12: e = "\\f"; break;
        case 13: e = "\\r"; break;
        default:
            if (c < 32) {
                snprintf(u, sizeof u, "\\u%04x", c);
                e = u;
            }
        }
        if (!e) {
            run++;
            continue;
        }
        jsonPut(out, (const char*)p + i - run, run);
        run = 0;
        jsonPuts(out, e);
    }
    jsonPut(out, (const char*)p + n - run, run);
    jsonPut(out, "\"", 1);
}

// Slot i of a tab value; nil for nil or a missing slot.
static Value jsonSlot(Value v, int32_t i)
{
    if (!valIsRef(v) || blockType(valToBlock(v)) != BLOCK_TAB || i >= tabSize(v)) return NIL;
    return tabGet(v, i);
}

static void jsonQuoteValue(JsonOut* out, Value s)
{
    if (s == NIL || blockType(valToBlock(s)) != BLOCK_BYTES)
        jsonPuts(out, "\"(nil)\"");
    else
        jsonQuote(out, (const unsigned char*)valStrStart(s), valStrLength(s));
}

static void jsonPrint(JsonOut* out, Value v, int depth)
{
    if (out->failed) return;
    if (!valIsRef(v) || blockType(valToBlock(v)) != BLOCK_TAB || tabSize(v) < 1) {
        jsonPuts(out, "null");
        return;
    }
    Value arg = jsonSlot(v, 1);
    switch (valToInt(tabGet(v, 0))) {
    case JSON_STRING: jsonQuoteValue(out, arg); return;
    case JSON_NUMBER: {
        char text[32];
        if (arg == NIL || !std::isfinite(valToFloat(arg))) {
            jsonPuts(out, "null");
            return;
        }
        jsonNumberText(arg, text, sizeof text);
        jsonPuts(out, text);
        return;
    }
    case JSON_OBJ: {
        if (depth >= STR_DEPTH_MAX) {
            out->failed = 1;
            return;
        }
        jsonPut(out, "{", 1);
        int first = 1;
        int64_t cells = 0;
        for (Value l = arg; l != NIL && !out->failed; l = jsonSlot(l, 1)) {
            if (++cells > STR_MAX) out->failed = 1;   // a list that loops on itself
            Value pair = jsonSlot(l, 0);
            if (pair == NIL) continue;   // a missing pair writes nothing, not even a comma
            if (!first) jsonPut(out, ",", 1);
            first = 0;
            jsonQuoteValue(out, jsonSlot(pair, 0));
            jsonPut(out, ":", 1);
            jsonPrint(out, jsonSlot(pair, 1), depth + 1);
        }
        jsonPut(out, "}", 1);
        return;
    }
    case JSON_ARRAY: {
        if (depth >= STR_DEPTH_MAX) {
            out->failed = 1;
            return;
        }
        jsonPut(out, "[", 1);
        int32_t n = valIsRef(arg) && blockType(valToBlock(arg)) == BLOCK_TAB ? tabSize(arg) : 0;
        for (int32_t i = 0; i < n && !out->failed; i++) {
            if (i) jsonPut(out, ",", 1);
            jsonPrint(out, tabGet(arg, i), depth + 1);
        }
        jsonPut(out, "]", 1);
        return;
    }
    case JSON_BOOL: jsonPuts(out, valToInt(arg) ? "true" : "false"); return;
    default: jsonPuts(out, "null"); return;
    }
}

// Replaces the argument by the buffer's text, or by nil when printing failed.
static void jsonReturn(VmThread* thread, JsonOut* out)
{
    if (out->failed)
        nativeReturn(thread, 1, NIL);
    else {
        strPush(thread, bufferGetstart(out->buffer), bufferGetsize(out->buffer));
        nativeReturnTop(thread, 1);
    }
    bufferDelete(out->buffer);
}

int jsonJsontostr(VmThread* thread, void*)
{
    Value v = stackGet(thread, 0);
    if (v == NIL) return 0;
    JsonOut out = {bufferCreate(), 0};
    if (!out.buffer)
        out.failed = 1;
    else
        jsonPrint(&out, v, 0);
    jsonReturn(thread, &out);
    return 0;
}

int jsonJsonstring(VmThread* thread, void*)
{
    Value s = stackGet(thread, 0);
    if (s == NIL) return 0;
    JsonOut out = {bufferCreate(), 0};
    if (!out.buffer)
        out.failed = 1;
    else
        jsonQuote(&out, (const unsigned char*)valStrStart(s), valStrLength(s));
    jsonReturn(thread, &out);
    return 0;
}
