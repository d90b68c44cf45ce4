// The string table: substrings, comparison and search, replacement, case,
// number text, URL form coding, words and lines, the sign hash, checksum and
// byte cipher. Zip packing and the character-set conversions have their own
// sources, as JSON and XML do.
#include "stdlib/stdlib_str.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "util/chars.h"
#include "stdlib/sign.h"
#include "stdlib/stdlib.h"
#include "util/buffer.h"
#include "util/util.h"

// An unsigned view of a string's bytes, so bytes above 127 read as 128 to 255 in comparisons and
// as char or list values.
static inline const unsigned char* strBytes(Value v) { return (const unsigned char*)valStrStart(v); }

// Pushes the one-cell list [head, list] in place of the two values on top
// (list below, head on top).
static void strCons(VmThread* thread)
{
    // Swaps the two so the head lies below the list, since the tab made from the top two takes
    // them in push order; the result is [head, list].
    Value head = stackGet(thread, 0);
    stackSet(thread, 0, stackGet(thread, 1));
    stackSet(thread, 1, head);
    stackDeftab(thread, 2);
}

// Turns the n values on top of the stack into one list, in push order.
static void strListOf(VmThread* thread, int64_t n)
{
    // The nil pushed last closes the list, and each tab of two joins the value below it to the
    // list so far. Example with a, then b pushed: [b, nil], then [a, [b, nil]]. With n = 0 only
    // the nil remains.
    stackPush(thread, NIL);
    for (int64_t i = 0; i < n; i++) stackDeftab(thread, 2);
}

// ---------------------------------------------------------------------------
// Joining and cutting.

static int strStrcat(VmThread* thread, void*)
{
    // b is the second argument and sits on top. A nil side returns the other one, so nil joined to
    // nil is nil.
    Value b = stackGet(thread, 0), a = stackGet(thread, 1);
    if (a == NIL || b == NIL) {
        return nativeReturn(thread, 2, a == NIL ? b : a);
    }
    int64_t la = valStrLength(a), lb = valStrLength(b);
    Value r = strPush(thread, nullptr, la + lb);
    if (r != NIL) {
        // The push put the new string on top, so a and b are read again one deeper instead of kept
        // across the allocation.
        a = stackGet(thread, 2);
        b = stackGet(thread, 1);
        memcpy(valStrStart(r), valStrStart(a), (size_t)la);
        memcpy(valStrStart(r) + la, valStrStart(b), (size_t)lb);
    }
    return nativeReturnTop(thread, 2);
}

// fromTop is where the source string sits before the push, and it is one deeper afterwards. The
// caller keeps start and n inside the string.
Value strPushPart(VmThread* thread, int fromTop, int64_t start, int64_t n)
{
    Value r = strPush(thread, nullptr, n);
    if (r != NIL) memcpy(valStrStart(r), valStrStart(stackGet(thread, fromTop + 1)) + start, (size_t)n);
    return r;
}

static int strLeftRight(VmThread* thread, void*)
{
    // Magic 0 takes from the left and 1 from the right. Example on "hello" with 3: strleft copies
    // from 0, giving "hel", and strright copies from 5 - 3 = 2, giving "llo". A count over the
    // length takes the whole string; a count of 0 or less gives nil.
    int right = nativeMagic(thread);
    Value n = stackGet(thread, 0), s = stackGet(thread, 1);
    if (s == NIL || n == NIL) {
        return nativeReturn(thread, 2, NIL);
    }
    int64_t len = valStrLength(s), count = valToInt(n);
    if (count > len) count = len;
    if (count <= 0) {
        return nativeReturn(thread, 2, NIL);
    }
    strPushPart(thread, 1, right ? len - count : 0, count);
    return nativeReturnTop(thread, 2);
}

static int strStrsub(VmThread* thread, void*)
{
    Value n = stackGet(thread, 0), start = stackGet(thread, 1), s = stackGet(thread, 2);
    if (s == NIL || start == NIL) {
        return nativeReturn(thread, 3, NIL);
    }
    int64_t len = valStrLength(s), i = valToInt(start);
    // A nil length takes everything from start. A negative start shortens the count by the same
    // amount: "hello" from -2 for 4 gives "he". A start at or past the end, or nothing left to
    // take, gives nil.
    int64_t count = n == NIL ? len - i : valToInt(n);
    if (i < 0) {
        count += i;
        i = 0;
    }
    if (count <= 0 || i >= len) {
        return nativeReturn(thread, 3, NIL);
    }
    if (count > len - i) count = len - i;
    strPushPart(thread, 2, i, count);
    return nativeReturnTop(thread, 3);
}

static int strStrlen(VmThread* thread, void*)
{
    Value s = stackGet(thread, 0);
    // A nil string counts as length 0.
    return nativeReturn(thread, 1, valInt(s == NIL ? 0 : valStrLength(s)));
}

// ---------------------------------------------------------------------------
// Comparison.

// Byte comparison over the longer length, the shorter string reading as
// zero bytes past its end; never reads past either block.
static int strCompare(Value a, Value b)
{
    // Example: "ab" and "ab" followed by a zero byte compare equal, while "ab" against "abc" gives
    // -1.
    const unsigned char* pa = strBytes(a);
    const unsigned char* pb = strBytes(b);
    int64_t la = valStrLength(a), lb = valStrLength(b);
    int64_t common = la < lb ? la : lb;
    int c = memcmp(pa, pb, (size_t)common);
    if (c) return c < 0 ? -1 : 1;
    for (int64_t i = common; i < la; i++)
        if (pa[i]) return 1;
    for (int64_t i = common; i < lb; i++)
        if (pb[i]) return -1;
    return 0;
}

static int strCmp(VmThread* thread, void*)
{
    int ignoreCase = nativeMagic(thread);
    Value b = stackGet(thread, 0), a = stackGet(thread, 1);
    int r;
    // Nil sorts before any string and equals only nil. The case-ignoring path uses strcasecmp,
    // which stops at the first zero byte and may return any negative or positive value; strCompare
    // gives only -1, 0 or 1.
    if (a == NIL || b == NIL)
        r = a == b ? 0 : a == NIL ? -1 : 1;
    else if (ignoreCase)
        r = strcasecmp(valStrStart(a), valStrStart(b));
    else
        r = strCompare(a, b);
    return nativeReturn(thread, 2, valInt(r));
}

// ---------------------------------------------------------------------------
// Number text.

static int strAtoi(VmThread* thread, void*)
{
    Value s = stackGet(thread, 0);
    return nativeReturn(thread, 1, s == NIL ? NIL : valInt(yrl_atoi(valStrStart(s))));
}

static int strHtoi(VmThread* thread, void*)
{
    Value s = stackGet(thread, 0);
    return nativeReturn(thread, 1, s == NIL ? NIL : valInt(yrl_htoi(valStrStart(s))));
}

static int strPrintInt(VmThread* thread, void*)
{
    // Magic 0 writes decimal and 1 hexadecimal; a nil argument gives the text "nil".
    int hex = nativeMagic(thread);
    Value n = stackGet(thread, 0);
    char text[16];
    if (n == NIL) {
        strcpy(text, "nil");
    } else if (hex) {
        // The value goes out as unsigned, so -1 prints as ffffffff.
        snprintf(text, sizeof text, "%x", (unsigned)valToInt(n));
    } else {
        // Decimal digits written by hand, two at a time from the last:
        // itoa sits in the inner loops of text building.
        static const char PAIRS[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                    "8081828384858687888990919293949596979899";
        int32_t v = valToInt(n);
        // The magnitude is taken in unsigned arithmetic, so the smallest int32 gives 2147483648
        // instead of overflowing. Ten digits and a sign fit the 16-byte buffer.
        uint32_t u = v < 0 ? 0u - (uint32_t)v : (uint32_t)v;
        char* end = text + sizeof text;
        char* p = end;
        // Example for 1234: the pair 34 goes in first, u becomes 12, and the two-digit branch
        // writes 12 before it, giving "1234". A final single digit takes one byte.
        while (u >= 100) {
            p -= 2;
            memcpy(p, PAIRS + 2 * (u % 100), 2);
            u /= 100;
        }
        if (u >= 10) {
            p -= 2;
            memcpy(p, PAIRS + 2 * u, 2);
        } else {
            *--p = (char)('0' + u);
        }
        if (v < 0) *--p = '-';
        stackPushbinary(thread, p, (int32_t)(end - p));
        return nativeReturnTop(thread, 1);
    }
    stackPushstring(thread, text);
    return nativeReturnTop(thread, 1);
}

static int strCtoa(VmThread* thread, void*)
{
    Value n = stackGet(thread, 0);
    if (n == NIL) {
        return nativeReturn(thread, 1, NIL);
    }
    // Only the low byte is kept, and the result is always one byte long, even for 0.
    char c = (char)valToInt(n);
    strPush(thread, &c, 1);
    return nativeReturnTop(thread, 1);
}

static int strStrnthchar(VmThread* thread, void*)
{
    Value n = stackGet(thread, 0), s = stackGet(thread, 1);
    Value r = NIL;
    if (s != NIL && n != NIL) {
        int32_t i = valToInt(n);
        // An index out of range gives nil; a byte reads as 0 to 255.
        if (i >= 0 && i < valStrLength(s)) r = valInt(strBytes(s)[i]);
    }
    return nativeReturn(thread, 2, r);
}

// ---------------------------------------------------------------------------
// Search.

static inline int strMatch(const unsigned char* at, Value pattern, int64_t plen, int ignoreCase)
{
    // Without case, plen bytes compare exactly, zero bytes included; with case ignored,
    // strncasecmp also ends the match at a zero byte.
    if (ignoreCase) return strncasecmp((const char*)at, valStrStart(pattern), (size_t)plen) == 0;
    return memcmp(at, strBytes(pattern), (size_t)plen) == 0;
}

// First position at or after start where the pattern occurs, or -1.
static int64_t strFind(Value text, Value pattern, int64_t start, int ignoreCase)
{
    int64_t tlen = valStrLength(text), plen = valStrLength(pattern);
    // A pattern that can't fit from start fails at once. An empty pattern then matches at start
    // itself, which may be the end of the text.
    if (start < 0 || start + plen > tlen) return -1;
    const unsigned char* t = strBytes(text);
    if (!ignoreCase) {
        if (plen == 0) return start;
        // A one-byte pattern (a separator) needs no more than memchr.
        const void* at = plen == 1 ? memchr(t + start, strBytes(pattern)[0], (size_t)(tlen - start))
                                   : memmem(t + start, (size_t)(tlen - start), strBytes(pattern), (size_t)plen);
        return at ? (const unsigned char*)at - t : -1;
    }
    // With case ignored, every start position is tried in turn up to the last one where the
    // pattern still fits.
    for (int64_t i = start; i <= tlen - plen; i++)
        if (strMatch(t + i, pattern, plen, 1)) return i;
    return -1;
}

static int strSearch(VmThread* thread, void*)
{
    int ignoreCase = nativeMagic(thread);
    Value start = stackGet(thread, 0), pattern = stackGet(thread, 1), text = stackGet(thread, 2);
    Value r = NIL;
    // The arguments are text, pattern and start, with start on top. Any nil argument gives nil,
    // and so does no match.
    if (text != NIL && pattern != NIL && start != NIL) {
        int64_t i = strFind(text, pattern, valToInt(start), ignoreCase);
        if (i >= 0) r = valInt((int32_t)i);
    }
    return nativeReturn(thread, 3, r);
}

static int strSearchBack(VmThread* thread, void*)
{
    int ignoreCase = nativeMagic(thread);
    Value start = stackGet(thread, 0), pattern = stackGet(thread, 1), text = stackGet(thread, 2);
    Value r = NIL;
    if (text != NIL && pattern != NIL) {
        int64_t tlen = valStrLength(text), plen = valStrLength(pattern);
        // A nil start searches from the end. The start is pulled back to tlen - plen so that each
        // tried match lies inside the text: "abcabc" with "bc" starts at 4 and finds it there. A
        // pattern longer than the text leaves i negative and gives nil.
        int64_t i = start == NIL ? tlen : valToInt(start);
        if (i > tlen - plen) i = tlen - plen;
        const unsigned char* t = strBytes(text);
        for (; i >= 0; i--)
            if (strMatch(t + i, pattern, plen, ignoreCase)) {
                r = valInt((int32_t)i);
                break;
            }
    }
    return nativeReturn(thread, 3, r);
}

// ---------------------------------------------------------------------------
// Lists of strings and bytes.

static int strStrcatlist(VmThread* thread, void*)
{
    Value list = stackGet(thread, 0);
    if (list == NIL) return 0;   // nil stays the result
    // The cell count bounds the walk too: a list that loops on itself
    // gives nil rather than spinning.
    int64_t total = 0, cells = 0;
    // First pass: the total length of the non-nil strings. Nil elements add nothing and are also
    // skipped in the copy.
    for (Value l = list; l != NIL; l = tabGet(l, 1)) {
        Value s = tabGet(l, 0);
        if (s != NIL) total += valStrLength(s);
        if (total > STR_MAX || ++cells > STR_MAX) {
            total = STR_MAX + 1;
            break;
        }
    }
    // The second pass copies into the new string, reading the list again at slot 1 under it.
    Value r = strPush(thread, nullptr, total);
    if (r != NIL) {
        char* out = valStrStart(r);
        for (Value l = stackGet(thread, 1); l != NIL; l = tabGet(l, 1)) {
            Value s = tabGet(l, 0);
            if (s == NIL) continue;
            memcpy(out, valStrStart(s), (size_t)valStrLength(s));
            out += valStrLength(s);
        }
    }
    return nativeReturnTop(thread, 1);
}

static int strListtostr(VmThread* thread, void*)
{
    int64_t n = 0;
    int64_t cells = 0;
    // Counts the non-nil elements. Each one becomes the low byte of its integer, so [65, nil, 66]
    // gives "AB". The walk stops once the count passes STR_MAX.
    for (Value l = stackGet(thread, 0); l != NIL && n <= STR_MAX; l = tabGet(l, 1)) {
        if (tabGet(l, 0) != NIL) n++;
        if (++cells > STR_MAX) n = STR_MAX + 1;
    }
    Value r = strPush(thread, nullptr, n);
    if (r != NIL) {
        char* out = valStrStart(r);
        for (Value l = stackGet(thread, 1); l != NIL; l = tabGet(l, 1))
            if (tabGet(l, 0) != NIL) *out++ = (char)valToInt(tabGet(l, 0));
    }
    return nativeReturnTop(thread, 1);
}

static int strStrtolist(VmThread* thread, void*)
{
    Value s = stackGet(thread, 0);
    if (s == NIL) return 0;
    stackPush(thread, NIL);
    // Walks from the last byte, so each cons puts an earlier byte in front and the list comes out
    // in string order. strCons leaves the list on top, with the string at slot 1 throughout.
    for (int64_t i = (int64_t)valStrLength(s) - 1; i >= 0; i--) {
        stackPush(thread, valInt(strBytes(stackGet(thread, 1))[i]));
        strCons(thread);
    }
    return nativeReturnTop(thread, 1);
}

// ---------------------------------------------------------------------------
// Replacement and case.

static int strReplace(VmThread* thread, void*)
{
    int ignoreCase = nativeMagic(thread);
    Value rep = stackGet(thread, 0), pattern = stackGet(thread, 1), text = stackGet(thread, 2);
    if (text == NIL || pattern == NIL || rep == NIL) {
        return nativeReturn(thread, 3, NIL);
    }
    int64_t tlen = valStrLength(text), plen = valStrLength(pattern), rlen = valStrLength(rep);
    // Matches are counted without overlap, each search starting past the previous match: "aaa"
    // with pattern "aa" and replacement "b" counts 1 and becomes "ba". An empty pattern counts
    // none.
    int64_t count = 0;
    if (plen > 0)
        for (int64_t i = strFind(text, pattern, 0, ignoreCase); i >= 0;
             i = strFind(text, pattern, i + plen, ignoreCase))
            count++;
    // With no match, the text itself is the result and no copy is made.
    if (count == 0) {
        return nativeReturn(thread, 3, text);
    }
    // The result length is known before copying, since each match swaps plen bytes for rlen. The
    // three arguments are then read again one deeper.
    Value r = strPush(thread, nullptr, tlen + count * (rlen - plen));
    if (r != NIL) {
        rep = stackGet(thread, 1);
        pattern = stackGet(thread, 2);
        text = stackGet(thread, 3);
        char* out = valStrStart(r);
        const char* t = valStrStart(text);
        int64_t from = 0;
        for (int64_t i = strFind(text, pattern, 0, ignoreCase); i >= 0;
             i = strFind(text, pattern, i + plen, ignoreCase)) {
            memcpy(out, t + from, (size_t)(i - from));
            out += i - from;
            memcpy(out, valStrStart(rep), (size_t)rlen);
            out += rlen;
            from = i + plen;
        }
        memcpy(out, t + from, (size_t)(tlen - from));
    }
    return nativeReturnTop(thread, 3);
}

static int strCase(VmThread* thread, void*)
{
    // The row gives the case to reach; the other one is a bit away.
    char to = (char)nativeMagic(thread);
    // Magic 'a' lowers and 'A' raises. Flipping bit 0x20 of the target letter gives the first
    // letter of the other case, and the 26 letters from there are moved. Example for lowering: 'Q'
    // becomes 'Q' - 'A' + 'a', that is 'q'; bytes outside A to Z stay as they are.
    char from = (char)(to ^ 0x20);
    Value s = stackGet(thread, 0);
    if (s == NIL) return 0;
    // The copy is changed in place, so the argument string is left as it was.
    Value r = strPushPart(thread, 0, 0, valStrLength(s));
    if (r != NIL) {
        char* p = valStrStart(r);
        for (int32_t i = 0; i < valStrLength(r); i++)
            if (p[i] >= from && p[i] <= from + 25) p[i] = (char)(p[i] - from + to);
    }
    return nativeReturnTop(thread, 1);
}

// ---------------------------------------------------------------------------
// URL form coding.

static inline int strUrlKeeps(unsigned char c)
{
    // Letters, digits and underscore go out as they are. The space becomes '+', and every other
    // byte becomes a '%' with two hex digits.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

static int strStrtourl(VmThread* thread, void*)
{
    Value s = stackGet(thread, 0);
    if (s == NIL) return 0;
    int64_t len = valStrLength(s), n = 0;
    const unsigned char* p = strBytes(s);
    // The first pass sizes the result: one byte for a kept byte or a space, three otherwise.
    // Example: "a b!" takes 1 + 1 + 1 + 3 = 6 bytes and becomes "a+b%21".
    for (int64_t i = 0; i < len; i++) n += strUrlKeeps(p[i]) || p[i] == ' ' ? 1 : 3;
    Value r = strPush(thread, nullptr, n);
    if (r != NIL) {
        p = strBytes(stackGet(thread, 1));
        char* out = valStrStart(r);
        for (int64_t i = 0; i < len; i++) {
            unsigned char c = p[i];
            if (strUrlKeeps(c)) {
                *out++ = (char)c;
            } else if (c == ' ') {
                *out++ = '+';
            } else {
                *out++ = '%';
                *out++ = (char)ctoh(c >> 4);
                *out++ = (char)ctoh(c);
            }
        }
    }
    return nativeReturnTop(thread, 1);
}

// Decodes into out when not null; the decoded length.
static int64_t strUrlDecode(const unsigned char* p, int64_t len, char* out)
{
    // A '%' takes the two bytes after it as hex digits, and '+' becomes a space. A '%' in the last
    // two bytes has no room for both digits and stays as it is. Example: "a%41+" gives "aA ".
    int64_t n = 0;
    for (int64_t i = 0; i < len; i++) {
        int c = p[i];
        if (c == '%' && i + 2 < len) {
            c = 16 * htoc(p[i + 1]) + htoc(p[i + 2]);
            i += 2;
        } else if (c == '+') {
            c = ' ';
        }
        if (out) out[n] = (char)c;
        n++;
    }
    return n;
}

static int strUrltostr(VmThread* thread, void*)
{
    Value s = stackGet(thread, 0);
    if (s == NIL) return 0;
    int64_t len = valStrLength(s);
    // Two passes over the same text: the first has no output and only counts, and the second
    // writes into the new string, reading the argument again at slot 1.
    Value r = strPush(thread, nullptr, strUrlDecode(strBytes(s), len, nullptr));
    if (r != NIL) strUrlDecode(strBytes(stackGet(thread, 1)), len, valStrStart(r));
    return nativeReturnTop(thread, 1);
}

// ---------------------------------------------------------------------------
// Words: lines of words with a backslash escape syntax.

static inline int strIsBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Reads one word from pos up to the next blank, decoding escapes into out
// when not null; the position after it, with its length in *n.
static int64_t strWordScan(const unsigned char* t, int64_t len, int64_t pos, char* out, int64_t* n)
{
    int64_t k = 0;
    while (pos < len && !strIsBlank(t[pos])) {
        int c = t[pos++];
        // A backslash escapes only a byte of 32 or above; before a lower byte, or at the end, it
        // is kept as itself. An escaped space is taken here, so it stays inside the word.
        if (c == '\\' && pos < len && t[pos] >= 32) {
            int e = t[pos++];
            // Up to three decimal digits give a byte modulo 256: "\065" reads as 'A' and "\300" as
            // 44.
            if (e >= '0' && e <= '9') {
                int v = e - '0';
                for (int d = 1; d < 3 && pos < len && t[pos] >= '0' && t[pos] <= '9'; d++)
                    v = v * 10 + (t[pos++] - '0');
                c = v & 255;
            } else if (e == '$') {
                c = 0;
                if (pos < len) {   // the byte after '$' is taken whatever it is
                    int h = t[pos++];
                    // After '$', one or two hex digits give the byte: "\$41" is 'A' and "\$4" is
                    // 4. A non-hex byte there gives 0.
                    if (ishex(h)) {
                        c = htoc(h);
                        if (pos < len && ishex(t[pos])) c = c * 16 + htoc(t[pos++]);
                    }
                }
            } else if (e == 'n') {
                c = '\n';
            } else if (e == 'z') {
                c = 0;
            } else {
                c = e;
            }
        }
        if (out) out[k] = (char)c;
        k++;
    }
    *n = k;
    return pos;
}

static int strWordextr(VmThread* thread, void*)
{
    Value s = stackGet(thread, 0);
    if (s == NIL) return 0;
    // Above the string, the stack holds each finished line as one list and each word of the
    // current line as one value, so the string always sits at depth lines + words.
    int64_t len = valStrLength(s), pos = 0, lines = 0, words = 0;
    while (pos < len) {
        const unsigned char* t = strBytes(stackGet(thread, lines + words));
        unsigned char c = t[pos];
        if (strIsBlank(c)) {
            pos++;
            // A newline closes the current line by making a list of its words; a line with no
            // words closes as nil.
            if (c == '\n') {
                strListOf(thread, words);
                lines++;
                words = 0;
            }
            continue;
        }
        // "\?" stands for a nil word and "\_" for an empty string.
        if (c == '\\' && pos + 1 < len && (t[pos + 1] == '?' || t[pos + 1] == '_')) {
            if (t[pos + 1] == '?')
                stackPush(thread, NIL);
            else
                strPush(thread, nullptr, 0);
            pos += 2;
            words++;
            continue;
        }
        int64_t n;
        // The word is scanned once to size it and again to decode it into the new string, with the
        // source read one deeper after the push.
        strWordScan(t, len, pos, nullptr, &n);
        Value w = strPush(thread, nullptr, n);
        t = strBytes(stackGet(thread, lines + words + 1));
        pos = strWordScan(t, len, pos, w == NIL ? nullptr : valStrStart(w), &n);
        words++;
    }
    // Words after the last newline make a final line; a text ending in a newline adds none.
    // Example: "a b\nc" gives [[a, b], [c]].
    if (words) {
        strListOf(thread, words);
        lines++;
    }
    strListOf(thread, lines);
    return nativeReturnTop(thread, 1);
}

// Writes one word into out when not null; its written length.
static int64_t strWordWrite(Value word, char* out)
{
    static const char* const NIL_WORD = "\\?";
    static const char* const EMPTY_WORD = "\\_";
    // The reverse of strWordScan: nil writes "\?" and the empty string writes "\_", two bytes
    // each.
    if (word == NIL || valStrLength(word) == 0) {
        if (out) memcpy(out, word == NIL ? NIL_WORD : EMPTY_WORD, 2);
        return 2;
    }
    int64_t n = 0, len = valStrLength(word);
    const unsigned char* p = strBytes(word);
    for (int64_t i = 0; i < len; i++) {
        unsigned char c = p[i];
        char e[4];
        int k;
        if (c == '\\' || c == ' ') {
            e[0] = '\\', e[1] = (char)c, k = 2;
        } else if (c == '\n') {
            e[0] = '\\', e[1] = 'n', k = 2;
        } else if (c == 0) {
            e[0] = '\\', e[1] = 'z', k = 2;
        } else if (c < 32 || c >= 128) {
            e[0] = '\\', e[1] = '$', e[2] = (char)ctoh(c >> 4), e[3] = (char)ctoh(c), k = 4;
        } else {
            e[0] = (char)c, k = 1;
        }
        if (out) memcpy(out + n, e, (size_t)k);
        n += k;
    }
    return n;
}

// Writes every line into out when not null; the total length (beyond
// STR_MAX once it no longer fits).
static int64_t strWordsWrite(Value lines, char* out)
{
    int64_t n = 0;
    // Words are separated by one space and every line ends with a newline; an empty line is the
    // newline alone. Example: [[a, b], [c]] writes "a b\nc\n", 6 bytes. Both walks stop once the
    // length passes STR_MAX.
    for (; lines != NIL && n <= STR_MAX; lines = tabGet(lines, 1)) {
        for (Value w = tabGet(lines, 0); w != NIL && n <= STR_MAX; w = tabGet(w, 1)) {
            n += strWordWrite(tabGet(w, 0), out ? out + n : nullptr);
            if (tabGet(w, 1) != NIL) {
                if (out) out[n] = ' ';
                n++;
            }
        }
        if (out) out[n] = '\n';
        n++;
    }
    return n;
}

static int strWordbuild(VmThread* thread, void*)
{
    // Sized by a first run without output, then written into the new string with the list read
    // again at slot 1.
    Value r = strPush(thread, nullptr, strWordsWrite(stackGet(thread, 0), nullptr));
    if (r != NIL) strWordsWrite(stackGet(thread, 1), valStrStart(r));
    return nativeReturnTop(thread, 1);
}

// ---------------------------------------------------------------------------
// Lines.

static int strLineextr(VmThread* thread, void*)
{
    Value s = stackGet(thread, 0);
    if (s == NIL) return 0;
    int64_t len = valStrLength(s), pos = 0, count = 0;
    while (pos < len) {
        // A run of line ends: every LF but the one that ends the line just
        // taken stands for an empty line.
        int terminator = count > 0;
        for (; pos < len; pos++) {
            // The string is read at slot count, because each pushed line has put it one deeper.
            unsigned char c = strBytes(stackGet(thread, count))[pos];
            // A CR inside a run of line ends is skipped, so CR LF ends one line just as LF alone
            // does.
            if (c == '\r') continue;
            if (c != '\n') break;
            if (terminator) {
                terminator = 0;
            } else {
                stackPush(thread, NIL);
                count++;
            }
        }
        // The line runs to the next LF or CR. Example: "a\n\nb" gives ["a", nil, "b"]: the first
        // LF ends "a", and the second stands for the empty line as nil.
        int64_t end = pos;
        const unsigned char* t = strBytes(stackGet(thread, count));
        while (end < len && t[end] != '\n' && t[end] != '\r') end++;
        strPushPart(thread, count, pos, end - pos);
        count++;
        pos = end;
    }
    strListOf(thread, count);
    return nativeReturnTop(thread, 1);
}

static int strLinebuild(VmThread* thread, void*)
{
    Value list = stackGet(thread, 0);
    if (list == NIL) return 0;
    int64_t total = 0;
    // Each element takes its length plus one newline, and a nil one just the newline: ["a", nil,
    // "b"] gives "a\n\nb\n", 6 bytes. The count stops once it passes STR_MAX.
    for (Value l = list; l != NIL && total <= STR_MAX; l = tabGet(l, 1))
        total += (tabGet(l, 0) == NIL ? 0 : valStrLength(tabGet(l, 0))) + 1;
    Value r = strPush(thread, nullptr, total);
    if (r != NIL) {
        char* out = valStrStart(r);
        for (Value l = stackGet(thread, 1); l != NIL; l = tabGet(l, 1)) {
            Value s = tabGet(l, 0);
            if (s != NIL) {
                memcpy(out, valStrStart(s), (size_t)valStrLength(s));
                out += valStrLength(s);
            }
            *out++ = '\n';
        }
    }
    return nativeReturnTop(thread, 1);
}

// ---------------------------------------------------------------------------
// Sign hash, checksum, byte cipher, byte swap.

static int strStrsign(VmThread* thread, void*)
{
    Value s = stackGet(thread, 0);
    if (s == NIL) return 0;
    SignState state;
    char text[17];
    signInit(&state);
    // The hash text comes back in the 17-byte buffer and is pushed as a string; strsigni asks the
    // same call for the integer form instead.
    signProcess(&state, valStrStart(s), valStrLength(s), text, nullptr);
    stackPushstring(thread, text);
    return nativeReturnTop(thread, 1);
}

static int strStrsigni(VmThread* thread, void*)
{
    Value s = stackGet(thread, 0);
    if (s == NIL) return 0;
    SignState state;
    uint32_t n;
    signInit(&state);
    signProcess(&state, valStrStart(s), valStrLength(s), nullptr, &n);
    return nativeReturn(thread, 1, valInt((int32_t)n));
}

static int strStrcheck(VmThread* thread, void*)
{
    Value seed = stackGet(thread, 0), s = stackGet(thread, 1);
    if (s == NIL) {
        return nativeReturn(thread, 2, NIL);
    }
    // The seed's low byte starts the sum and every byte is added to it. Carries are then folded
    // back into the low byte until it fits. Example: seed 0 with bytes 200 and 100 sums to 300,
    // which folds to 1 + 44 = 45.
    uint64_t c = (uint32_t)valToInt(seed) & 255;
    const unsigned char* p = strBytes(s);
    for (int32_t i = 0; i < valStrLength(s); i++) c += p[i];
    while (c >= 256) c = (c >> 8) + (c & 255);
    return nativeReturn(thread, 2, valInt((int32_t)c));
}

// Multiplicative inverses modulo 256 of the odd numbers 1, 3, ... 255.
static uint8_t strInverse(unsigned odd)
{
    // Any odd number is its own inverse modulo 8, so the start is right in 3 bits and each step
    // doubles that. Example: 3 goes to 235, then 171, and 3 * 171 = 513 = 2 * 256 + 1.
    uint8_t x = (uint8_t)odd;   // Newton's iteration: 3 steps reach 8 bits
    for (int i = 0; i < 3; i++) x = (uint8_t)(x * (2 - odd * x));
    return x;
}

static int strCrypt(VmThread* thread, void*)
{
    // Magic 0 enciphers and 1 deciphers. Enciphering maps a byte p to add + p times the inverse of
    // key | 1, modulo 256; deciphering takes add away and multiplies by the key. After each byte
    // the key becomes 2 * plain + 1 from that plain byte, so it stays odd and chains through the
    // string.
    int decipher = nativeMagic(thread);
    Value add = stackGet(thread, 0), key = stackGet(thread, 1), s = stackGet(thread, 2);
    if (s == NIL) {
        return nativeReturn(thread, 3, NIL);
    }
    unsigned k = (uint32_t)valToInt(key) & 255, a = (uint32_t)valToInt(add) & 255;
    int64_t len = valStrLength(s);
    Value r = strPushPart(thread, 2, 0, len);
    if (r != NIL) {
        unsigned char* p = (unsigned char*)valStrStart(r);
        for (int64_t i = 0; i < len; i++) {
            unsigned plain;
            if (decipher) {
                plain = (k * (p[i] - a)) & 255;
                p[i] = (unsigned char)plain;
            } else {
                plain = p[i];
                p[i] = (unsigned char)(a + plain * strInverse(k | 1));
            }
            k = (2 * plain + 1) & 255;
        }
    }
    // The result is the pair [string, last key], so a later call can go on from the key where this
    // one ended. Example: key 1 with add 0 turns byte 5 into 5, and the next key is 11.
    stackPush(thread, valInt((int32_t)k));
    stackDeftab(thread, 2);
    return nativeReturnTop(thread, 3);
}

static int strStrswap(VmThread* thread, void*)
{
    Value s = stackGet(thread, 0);
    if (s == NIL) return 0;
    int64_t len = valStrLength(s);
    Value r = strPush(thread, nullptr, len);
    if (r != NIL) {
        // The NUL after an odd string becomes its last byte.
        const char* p = valStrStart(stackGet(thread, 1));
        char* out = valStrStart(r);
        // Each pair of bytes is swapped: "abcd" gives "badc", and "abc" gives "ba" followed by a
        // zero byte.
        for (int64_t i = 0; i + 1 <= len; i += 2) {
            out[i] = i + 1 < len ? p[i + 1] : 0;
            if (i + 1 < len) out[i + 1] = p[i];
        }
    }
    return nativeReturnTop(thread, 1);
}

// ---------------------------------------------------------------------------

static const NativeRow strRows[] = {
    NATIVE_ROW_FUN("strcat", strStrcat, 2, "fun[S S]S"),
    NATIVE_ROW_MAGIC("strleft", strLeftRight, 2, "fun[S I]S", 0),
    NATIVE_ROW_MAGIC("strright", strLeftRight, 2, "fun[S I]S", 1),
    NATIVE_ROW_FUN("strsub", strStrsub, 3, "fun[S I I]S"),
    NATIVE_ROW_FUN("strlen", strStrlen, 1, "fun[S]I"),
    NATIVE_ROW_MAGIC("strcmp", strCmp, 2, "fun[S S]I", 0),
    NATIVE_ROW_MAGIC("strcmpi", strCmp, 2, "fun[S S]I", 1),
    NATIVE_ROW_FUN("atoi", strAtoi, 1, "fun[S]I"),
    NATIVE_ROW_MAGIC("itoa", strPrintInt, 1, "fun[I]S", 0),
    NATIVE_ROW_FUN("htoi", strHtoi, 1, "fun[S]I"),
    NATIVE_ROW_MAGIC("itoh", strPrintInt, 1, "fun[I]S", 1),
    NATIVE_ROW_FUN("ctoa", strCtoa, 1, "fun[I]S"),
    NATIVE_ROW_FUN("strnthchar", strStrnthchar, 2, "fun[S I]I"),
    NATIVE_ROW_MAGIC("strstr", strSearch, 3, "fun[S S I]I", 0),
    NATIVE_ROW_MAGIC("strstri", strSearch, 3, "fun[S S I]I", 1),
    NATIVE_ROW_FUN("strcatlist", strStrcatlist, 1, "fun[list S]S"),
    NATIVE_ROW_MAGIC("strreplace", strReplace, 3, "fun[S S S]S", 0),
    NATIVE_ROW_MAGIC("strreplacei", strReplace, 3, "fun[S S S]S", 1),
    NATIVE_ROW_MAGIC("strlowercase", strCase, 1, "fun[S]S", 'a'),
    NATIVE_ROW_MAGIC("struppercase", strCase, 1, "fun[S]S", 'A'),
    NATIVE_ROW_FUN("strtourl", strStrtourl, 1, "fun[S]S"),
    NATIVE_ROW_FUN("urltostr", strUrltostr, 1, "fun[S]S"),
    NATIVE_ROW_FUN("listtostr", strListtostr, 1, "fun[list I]S"),
    NATIVE_ROW_FUN("strtolist", strStrtolist, 1, "fun[S]list I"),
    NATIVE_ROW_FUN("wordextr", strWordextr, 1, "fun[S]list list S"),
    NATIVE_ROW_FUN("wordbuild", strWordbuild, 1, "fun[list list S] S"),
    NATIVE_ROW_FUN("lineextr", strLineextr, 1, "fun[S]list S"),
    NATIVE_ROW_FUN("linebuild", strLinebuild, 1, "fun[list S]S"),
    NATIVE_ROW_FUN("strsign", strStrsign, 1, "fun[S]S"),
    NATIVE_ROW_FUN("strsigni", strStrsigni, 1, "fun[S]I"),
    NATIVE_ROW_FUN("strtoxml", xmlStrtoxml, 1, "fun[S]Xml"),
    NATIVE_ROW_FUN("zip", strZip, 1, "fun[S]S"),
    NATIVE_ROW_FUN("unzip", strUnzip, 1, "fun[S]S"),
    NATIVE_ROW_MAGIC("strstrrev", strSearchBack, 3, "fun[S S I]I", 0),
    NATIVE_ROW_MAGIC("strstrrevi", strSearchBack, 3, "fun[S S I]I", 1),
    NATIVE_ROW_FUN("strcheck", strStrcheck, 2, "fun[S I]I"),
    NATIVE_ROW_MAGIC("strcrypt8", strCrypt, 3, "fun[S I I][S I]", 0),
    NATIVE_ROW_MAGIC("struncrypt8", strCrypt, 3, "fun[S I I][S I]", 1),
    NATIVE_ROW_FUN("strswap", strStrswap, 1, "fun[S]S"),
    NATIVE_ROW_FUN("strlen8", strLength8, 1, "fun[S]I"),
    NATIVE_ROW_FUN("strlen16", strLength16, 1, "fun[S]I"),
    NATIVE_ROW_MAGIC("LatinToU8", strConvert, 1, "fun[S]S", CONV_LATIN_U8),
    NATIVE_ROW_MAGIC("U8ToLatin", strConvert, 2, "fun[S I]S", CONV_U8_LATIN),
    NATIVE_ROW_MAGIC("LatinToU16", strConvert, 1, "fun[S]S", CONV_LATIN_U16),
    NATIVE_ROW_MAGIC("U16ToLatin", strConvert, 2, "fun[S I]S", CONV_U16_LATIN),
    NATIVE_ROW_MAGIC("U8toU16", strConvert, 2, "fun[S I]S", CONV_U8_U16),
    NATIVE_ROW_MAGIC("U16ToU8", strConvert, 1, "fun[S]S", CONV_U16_U8),
    NATIVE_ROW_FUN("strtojson", jsonStrtojson, 1, "fun[S]Json"),
    NATIVE_ROW_FUN("jsonstring", jsonJsonstring, 1, "fun[S]S"),
    NATIVE_ROW_FUN("jsontostr", jsonJsontostr, 1, "fun[Json]S"),
};

const NativeTable stdlibTableStr = NATIVE_TABLE("stdlibstr", strRows);

int stdlibStr(VmContext* context)
{
    // Adds the string table to the context's natives and returns what that call gives.
    return memoryAddNative(context, &stdlibTableStr, context, nullptr);
}
