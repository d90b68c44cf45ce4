// XML text to a tree of `Xml` values. The parser builds the tree on the VM
// stack, bottom-up, so that every part survives the collections any
// allocation may run.
#include <cstdlib>
#include <cstring>

#include "util/chars.h"
#include "stdlib/stdlib_str.h"

// Constructor indexes of `Xml`.
enum { XML_TAG, XML_TXT };

typedef const unsigned char* XmlText;

static inline int xmlIsName(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ':';
}

// Decodes the references of n bytes into out (at least n bytes), in one
// pass: "&lt;", "&gt;", "&amp;", and "&#x" or "&#" up to the next ';' as the
// low 8 bits of the number after it. A reference with no ';' after it stays.
// The decoded length up to its first NUL byte.
static int64_t xmlDecode(XmlText p, int64_t n, char* out)
{
    int64_t k = 0;
    int64_t semi = 0;   // a ';' at or after the position, or n: scanned once
    for (int64_t i = 0; i < n;) {
        unsigned char c = p[i];
        if (c == '&') {
            XmlText r = p + i + 1;
            int64_t left = n - i - 1;
            if (left >= 3 && !memcmp(r, "lt;", 3)) {
                out[k++] = '<', i += 4;
                continue;
            }
            if (left >= 3 && !memcmp(r, "gt;", 3)) {
                out[k++] = '>', i += 4;
                continue;
            }
            if (left >= 4 && !memcmp(r, "amp;", 4)) {
                out[k++] = '&', i += 5;
                continue;
            }
            if (left >= 1 && r[0] == '#') {
                if (semi < i) semi = i;
                while (semi < n && p[semi] != ';') semi++;
                if (semi < n) {
                    uint32_t v = 0;
                    if (left >= 2 && r[1] == 'x') {
                        for (XmlText d = r + 2; d < p + semi && ishex(*d); d++) v = v * 16 + (uint32_t)htoc(*d);
                    } else {
                        // As atoi: blanks, a sign, digits.
                        XmlText d = r + 1;
                        while (*d == ' ' || (*d >= '\t' && *d <= '\r')) d++;
                        int negative = *d == '-';
                        if (*d == '+' || *d == '-') d++;
                        for (; d < p + semi && *d >= '0' && *d <= '9'; d++) v = v * 10 + (uint32_t)(*d - '0');
                        if (negative) v = 0u - v;
                    }
                    out[k++] = (char)(v & 255);
                    i = semi + 1;
                    continue;
                }
            }
        }
        out[k++] = (char)c;
        i++;
    }
    void* nul = memchr(out, 0, (size_t)k);
    return nul ? (char*)nul - out : k;
}

// Pushes the decoded bytes [from, to); 0, or -1 when memory runs out.
static int xmlPushText(VmThread* thread, XmlText from, XmlText to)
{
    int64_t n = to - from;
    char* tmp = (char*)malloc((size_t)n + 1);
    if (!tmp) return -1;
    int64_t k = xmlDecode(from, n, tmp);
    Value v = strPush(thread, tmp, k);
    free(tmp);
    return v == NIL ? -1 : 0;
}

static XmlText xmlSkipToName(XmlText p)
{
    while (*p && !xmlIsName(*p)) p++;
    return p;
}

static XmlText xmlNameEnd(XmlText p)
{
    while (xmlIsName(*p)) p++;
    return p;
}

// Parses one element from the byte after its '<' and pushes its
// [XML_TAG, [name, attributes, children]]; the position after it, or null.
// depth counts the elements around it.
static XmlText xmlParseElement(VmThread* thread, XmlText p, int depth)
{
    if (depth >= STR_DEPTH_MAX) return nullptr;
    stackPush(thread, valInt(XML_TAG));
    XmlText name = xmlSkipToName(p);
    if (!*name) return nullptr;
    XmlText nameEnd = xmlNameEnd(name);
    if (!*nameEnd) return nullptr;
    if (strPush(thread, name, nameEnd - name) == NIL) return nullptr;

    // Attributes: name, one byte passed over, then a quoted value.
    int64_t count = 0;
    p = nameEnd;
    for (;;) {
        while (*p && *p != '>' && !xmlIsName(*p)) p++;
        if (!*p) return nullptr;
        if (*p == '>') break;
        XmlText attr = p;
        p = xmlNameEnd(p);
        if (!*p) return nullptr;
        if (strPush(thread, attr, p - attr) == NIL) return nullptr;
        p++;
        XmlText value = (XmlText)strchr((const char*)p, '"');
        if (!value) return nullptr;
        XmlText valueEnd = (XmlText)strchr((const char*)value + 1, '"');
        if (!valueEnd) return nullptr;
        if (xmlPushText(thread, value + 1, valueEnd)) return nullptr;
        stackDeftab(thread, 2);
        count++;
        p = valueEnd + 1;
    }
    stackPush(thread, NIL);
    for (int64_t i = 0; i < count; i++) stackDeftab(thread, 2);

    // p is at the '>' of the start tag.
    count = 0;
    if (p[-1] != '/') {
        XmlText text = p + 1;
        for (int first = 1;; first = 0) {
            XmlText open = (XmlText)strchr((const char*)p, '<');
            if (!open) return nullptr;
            if (first && open > text) {
                stackPush(thread, valInt(XML_TXT));
                if (xmlPushText(thread, text, open)) return nullptr;
                stackDeftab(thread, 2);
                count++;
            }
            if (open[1] == '/') {
                XmlText end = xmlSkipToName(open + 2);
                XmlText endEnd = xmlNameEnd(end);
                if (endEnd - end != nameEnd - name || memcmp(end, name, (size_t)(endEnd - end))) return nullptr;
                p = (XmlText)strchr((const char*)endEnd, '>');
                if (!p) return nullptr;
                break;
            }
            p = xmlParseElement(thread, open + 1, depth + 1);
            if (!p) return nullptr;
            count++;
        }
    }
    stackPush(thread, NIL);
    for (int64_t i = 0; i < count; i++) stackDeftab(thread, 2);
    stackDeftab(thread, 3);
    stackDeftab(thread, 2);
    return p + 1;
}

int xmlStrtoxml(VmThread* thread, void*)
{
    Value s = stackGet(thread, 0);
    if (s == NIL) return 0;
    int32_t base = thread->top;
    XmlText p = (XmlText)valStrStart(s);
    XmlText end = nullptr;
    // The root is the first element whose '<' is not followed by '?'.
    for (XmlText open = p; (open = (XmlText)strchr((const char*)open, '<')); open++)
        if (open[1] != '?') {
            end = xmlParseElement(thread, open + 1, 0);
            break;
        }
    if (!end) {
        stackDrop(thread, thread->top - base);
        return nativeReturn(thread, 1, NIL);
    }
    return nativeReturnTop(thread, 1);
}
