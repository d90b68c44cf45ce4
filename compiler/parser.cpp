// The lexer. Tokens are cut in place: the byte after a token is saved and
// replaced by NUL, and put back before the next token is read.
#include "compiler/parser.h"

#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/memory.h"
#include "util/buffer.h"
#include "util/filesystem.h"
#include "util/term.h"
#include "util/util.h"

// ---------------------------------------------------------------------------
// Creation.

static Parser* parserAlloc(Term* term, char* text)
{
    // calloc zeroes every field, so position, line, token and giveback start at 0 and fileName at
    // null. On failure the text passed in is freed, so the caller's buffer is consumed either way.
    Parser* parser = (Parser*)calloc(1, sizeof(Parser));
    if (!parser) {
        free(text);
        return nullptr;
    }
    parser->term = term;
    parser->text = text;
    // -1 marks that no byte is cut out yet, so the first parserRestorechar writes nothing.
    parser->savedPosition = -1;
    return parser;
}

static char* parserCopy(const char* text, size_t length)
{
    // The extra byte holds the NUL that ends the text; the lexer stops at the first NUL, so even a
    // length of 0 gives a valid, empty text.
    char* copy = (char*)malloc(length + 1);
    if (!copy) return nullptr;
    memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}

Parser* parserCreate(Term* term)
{
    // With an empty text, the first parserNext returns null at once.
    char* text = parserCopy("", 0);
    if (!text) return nullptr;
    return parserAlloc(term, text);
}

Parser* parserFromData(Term* term, const char* text)
{
    size_t length = strlen(text);
    // Positions and line starts are kept in int, so a text of INT32_MAX bytes or more is refused.
    if (length >= (size_t)INT32_MAX) return nullptr;   // positions are ints
    char* copy = parserCopy(text, length);
    if (!copy) return nullptr;
    return parserAlloc(term, copy);
}

char* parserReadFile(Filesystem* filesystem, const char* path, int64_t* length, int* status)
{
    int outOfMemory = 0;
    // The status follows the result: non-null content gives 0, null with outOfMemory set gives
    // YRL_ERR_MEMORY, any other null gives YRL_ERR_FILE.
    char* content = fileLoadcontent(filesystem, path, length, &outOfMemory);
    *status = content ? 0 : outOfMemory ? YRL_ERR_MEMORY : YRL_ERR_FILE;
    return content;
}

Parser* parserFromFile(Term* term, Filesystem* filesystem, const char* path, int* status)
{
    int64_t length = 0;
    int r = 0;
    char* content = parserReadFile(filesystem, path, &length, &r);
    // A NUL ends the text: what follows it is never read.
    size_t textLength = content ? strlen(content) : 0;
    Parser* parser = nullptr;
    // Too long a text counts as a file error, not a memory one; a null content keeps the status
    // parserReadFile chose.
    if (content && textLength < (size_t)INT32_MAX) {
        char* text = parserCopy(content, textLength);
        char* name = stringCopy(path);
        // Both copies must succeed; if either fails, the text is freed, the name is passed to
        // stringRelease and the status becomes YRL_ERR_MEMORY.
        if (text && name) parser = parserAlloc(term, text);
        else free(text);
        if (parser) parser->fileName = name;
        else stringRelease(name);
        if (!parser) r = YRL_ERR_MEMORY;
    } else if (content) {
        r = YRL_ERR_FILE;
    }
    // The loaded content is released on every path, since the parser keeps its own copy.
    stringRelease(content);
    if (status) *status = r;
    // Only a file error is printed; a memory failure returns null without a message.
    if (r == YRL_ERR_FILE && term) termPrintf(term, LOG_OPEN, "Parser : cannot open file %s\n", path);
    return parser;
}

void parserDelete(Parser* parser)
{
    if (!parser) return;
    stringRelease(parser->fileName);
    free(parser->text);
    free(parser);
}

void parserPrintf(Parser* parser, int mask, const char* format, ...)
{
    // With no term, messages are dropped, so a parser made with a null term lexes silently.
    if (!parser->term) return;
    va_list args;
    va_start(args, format);
    termPrintfv(parser->term, mask, format, args);
    va_end(args);
}

// ---------------------------------------------------------------------------
// Bytes.

// The byte at the read position as a signed value; 0 at the end of the text,
// which is never passed.
static int parserNextchar(Parser* parser)
{
    // The cast makes bytes of 128 and above negative, so parserGettoken's `c <= 32` test skips
    // them like whitespace.
    int c = (signed char)parser->text[parser->position];
    // The position stays on the NUL, so every later call also returns 0.
    if (c == 0) return 0;
    parser->position++;
    // After a newline, lineStart points past it: in "a\nb", reading the '\n' at index 1 sets line
    // to 1 and lineStart to 2.
    if (c == '\n') {
        parser->line++;
        parser->lineStart = parser->position;
    }
    return c;
}

// Gives back the byte c just read. The end of the text was not passed, so
// there is nothing to give back then.
static void parserAgainchar(Parser* parser, int c)
{
    if (c == 0) return;
    parser->position--;
    // Stepping back over a newline undoes its line count.
    if (parser->text[parser->position] == '\n') parser->line--;
}

static void parserSavechar(Parser* parser)
{
    char* p = &parser->text[parser->position];
    // At the end of the text the NUL is already there, so nothing is saved and savedPosition stays
    // -1.
    if (*p == 0) return;
    parser->savedChar = *p;
    parser->savedPosition = parser->position;
    *p = 0;
}

static void parserRestorechar(Parser* parser)
{
    // Clearing the mark makes a second call a no-op, as when parserEchoposition has already
    // restored the byte.
    if (parser->savedPosition < 0) return;
    parser->text[parser->savedPosition] = (char)parser->savedChar;
    parser->savedPosition = -1;
}

// ---------------------------------------------------------------------------
// Tokens.

enum { GET_END = 0, GET_TOKEN = 1, GET_COMMENT = 2 };

static int parserIsPair(int a, int b)
{
    // These pairs stay one token; any other two punctuation bytes split into single-byte tokens.
    static const char* const pairs[] = {"&&", "||", "::", "^^", ";;", "->", "<<", "</", ">>", "==",
                                        "*.", "+.", "-.", "/.", "<.", "=.", ">.", "/*", "/>", "*/"};
    for (const char* pair : pairs)
        if (pair[0] == a && pair[1] == b) return 1;
    return 0;
}

static int parserGettoken(Parser* parser)
{
    // The previous token's NUL must be undone first, or the scan would stop at it as if the text
    // ended.
    parserRestorechar(parser);
    int c;
    do {
        // The start is taken again before each byte, so once whitespace is skipped it marks the
        // token's first byte and line.
        parser->tokenLine = parser->line;
        parser->tokenLineStart = parser->lineStart;
        parser->tokenStart = parser->position;
        c = parserNextchar(parser);
        if (c == 0) return GET_END;
    } while (c <= 32);
    parser->token = &parser->text[parser->tokenStart];

    if (c == '"') {
        // The token keeps both quotes. escaped flips on each backslash, so in "a\\" the two
        // backslashes cancel and the next quote closes the string.
        int escaped = 0;
        for (;;) {
            int d = parserNextchar(parser);
            if (d == 0) {
                parserPrintf(parser, LOG_COMPILER, "uncomplete string reaches EOF\n");
                return GET_END;
            }
            if (d == '"' && !escaped) break;
            escaped = (d == '\\') ? !escaped : 0;
        }
    } else if (isletnum(c)) {
        // A token made only of digits may take one '.' and the digits after it, so 3.25 is one
        // token. Letters clear the flag: 3a.5 ends at the dot, and x.y splits there.
        int number = isnum(c);
        for (;;) {
            int d = parserNextchar(parser);
            if (isletnum(d)) {
                if (!isnum(d)) number = 0;
                continue;
            }
            if (d == '.' && number) {
                do d = parserNextchar(parser);
                while (isnum(d));
            }
            // The byte that ended the token is given back so the next token starts on it, and
            // parserSavechar cuts the text at that byte.
            parserAgainchar(parser, d);
            break;
        }
    } else {
        int d = parserNextchar(parser);
        if (d != 0) {
            // `!=`, `<=` and `>=` may take a trailing '.', as in `<=.`.
            if ((c == '!' || c == '<' || c == '>') && d == '=') {
                int e = parserNextchar(parser);
                if (e != '.') parserAgainchar(parser, e);
            } else if (c == '/' && d == '/') {
                int e;
                do e = parserNextchar(parser);
                while (e != 0 && e != '\n');
                return e == 0 ? GET_END : GET_COMMENT;
            } else if (!parserIsPair(c, d)) {
                // Not a known pair, so c alone is the token.
                parserAgainchar(parser, d);
            }
        }
    }
    parserSavechar(parser);
    return GET_TOKEN;
}

// One token with line comments skipped; null at the end.
static char* parserToken(Parser* parser)
{
    for (;;) {
        int r = parserGettoken(parser);
        if (r == GET_TOKEN) return parser->token;
        if (r == GET_END) {
            parser->token = nullptr;
            return nullptr;
        }
    }
}

// Tokens point into the text and stay valid only until the next read, which restores the cut byte.
char* parserNext(Parser* parser)
{
    if (parser->giveback) {
        parser->giveback = 0;
        return parser->token;
    }
    for (;;) {
        char* token = parserToken(parser);
        if (!token || strcmp(token, "/*") != 0) return token;
        // Block comments nest; a counter, not recursion, keeps their depth.
        long depth = 1;
        while (depth > 0) {
            token = parserToken(parser);
            if (!token) {
                parserPrintf(parser, LOG_COMPILER, "unbalanced comment reaches EOF\n");
                return nullptr;
            }
            if (!strcmp(token, "/*")) depth++;
            else if (!strcmp(token, "*/")) depth--;
        }
    }
}

// The cut is still in place, so parserNext can hand back the same token pointer without lexing
// again.
void parserGiveback(Parser* parser) { parser->giveback = 1; }

int parserParsekeyword(Parser* parser, const char* word)
{
    char* token = parserNext(parser);
    if (!token) {
        parserPrintf(parser, LOG_COMPILER, "Parser : '%s' expected (found EOF)\n", word);
        return YRL_ERR_SYNTAX;
    }
    if (strcmp(token, word) != 0) {
        parserPrintf(parser, LOG_COMPILER, "Parser : '%s' expected (found '%s')\n", word, token);
        return YRL_ERR_SYNTAX;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// String literals.

int parserGetstring(Parser* parser, ByteBuffer* buffer, int terminator)
{
    bufferReinit(buffer);
    const unsigned char* p = (const unsigned char*)parser->token;
    // A null or empty token leaves the buffer empty and returns 0.
    if (!p || !*p) return 0;
    p++;   // the opening quote
    while (*p) {
        int c = *p++;
        // Decoding stops at the terminator or at the token's end, whichever comes first.
        if (c == terminator) break;
        if (c == '\\') {
            c = *p;
            if (c == 0) break;
            p++;
            if (c < 32) {
                // A backslash at the end of a line joins the next one.
                while (*p >= 1 && *p < 32) p++;
                continue;
            }
            // \n gives 10 and \z gives 0. \$ reads up to two hex digits. A digit starts up to
            // three decimal digits kept to 8 bits, so \300 gives 44. Any other byte, such as a
            // quote or backslash, stands for itself.
            if (c == 'n') {
                c = 10;
            } else if (c == 'z') {
                c = 0;
            } else if (c == '$') {
                int v = 0;
                for (int i = 0; i < 2 && ishex(*p); i++) v = v * 16 + htoc(*p++);
                c = v;
            } else if (isnum(c)) {
                int v = c - '0';
                for (int i = 1; i < 3 && isnum(*p); i++) v = v * 10 + (*p++ - '0');
                c = v & 255;
            }
        }
        if (bufferAddchar(buffer, c)) return YRL_ERR_MEMORY;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Position echo: the token's line with a caret under its first byte.

void parserEchoposition(Parser* parser)
{
    // The cut byte is put back so the whole line can be scanned up to its newline.
    parserRestorechar(parser);
    if (!parser->term) return;
    if (parser->fileName)
        parserPrintf(parser, LOG_COMPILER, ">line %d in '%s' :\n>", parser->tokenLine + 1, parser->fileName);
    else
        parserPrintf(parser, LOG_COMPILER, ">line %d :\n>", parser->tokenLine + 1);
    // Written straight from the text, in pieces: nothing is allocated, so
    // the echo shows even when memory is short.
    const char* text = parser->text;
    int start = parser->tokenLineStart;
    int end = start;
    while (text[end] && text[end] != '\n') end++;
    termWrite(parser->term, LOG_COMPILER, text + start, end - start);
    termWrite(parser->term, LOG_COMPILER, "\n>", 2);
    char pad[256];
    int n = 0;
    // Tabs are copied and other bytes become spaces so the caret lines up under the token; pad is
    // flushed every 256 bytes, so lines of any length fit.
    for (int i = start; i < parser->tokenStart && text[i]; i++) {
        pad[n++] = text[i] == 9 ? 9 : ' ';
        if (n == (int)sizeof(pad)) {
            termWrite(parser->term, LOG_COMPILER, pad, n);
            n = 0;
        }
    }
    // Writes what is left of the padding, which may be nothing when the token starts its line.
    termWrite(parser->term, LOG_COMPILER, pad, n);
    termWrite(parser->term, LOG_COMPILER, "^\n", 2);
}
