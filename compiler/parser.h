// The lexer: cuts one NUL-terminated text into tokens in place, decodes
// string literals and echoes the position of a token.
#ifndef YRL_COMPILER_PARSER_H
#define YRL_COMPILER_PARSER_H

#include <cstdint>

#include "util/chars.h"

struct Term;
struct Filesystem;
struct ByteBuffer;

struct Parser {
    Term* term;            // borrowed: where messages go
    char* fileName;        // owned; null for a text given in memory
    char* text;            // owned; tokens are cut in place inside it
    int position;          // next byte to read
    int savedChar;         // byte replaced by NUL after the current token
    int savedPosition;     // -1 when nothing is saved
    char* token;           // current token; null at the end of the text
    int giveback;          // the next parserNext returns the current token again
    int line;              // 0-based line of the read position
    int lineStart;         // first byte of that line
    int tokenLine;         // where the current token was begun (for the echo)
    int tokenLineStart;
    int tokenStart;
};

Parser* parserCreate(Term* term);
// Null (after "Parser : cannot open file %s\n" on channel 2) when unreadable,
// or (silently) when memory runs out; *status, when given, is 0,
// YRL_ERR_FILE or YRL_ERR_MEMORY.
Parser* parserFromFile(Term* term, Filesystem* filesystem, const char* path, int* status = nullptr);
// The whole file (freed with stringRelease), its length in *length; null
// with *status YRL_ERR_FILE when it cannot be opened or read, YRL_ERR_MEMORY
// when memory runs out.
char* parserReadFile(Filesystem* filesystem, const char* path, int64_t* length, int* status);
Parser* parserFromData(Term* term, const char* text);
void parserDelete(Parser* parser);   // null is ignored

// The next token, comments skipped; null at the end of the text.
char* parserNext(Parser* parser);
void parserGiveback(Parser* parser);
// 0 when the next token is the word, else a message on channel 8 and -5.
int parserParsekeyword(Parser* parser, const char* word);
// Decodes the current token (a string literal with its opening quote) into
// the emptied buffer; 0, or YRL_ERR_MEMORY when the buffer cannot grow.
int parserGetstring(Parser* parser, ByteBuffer* buffer, int terminator);
void parserEchoposition(Parser* parser);
void parserPrintf(Parser* parser, int mask, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

#endif
