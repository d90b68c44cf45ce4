// The lexer: tokens, comments, string literals, the position echo, the
// character classes and the number parsers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "compiler/parser.h"
#include "core/memory.h"
#include "util/buffer.h"
#include "util/filesystem.h"
#include "util/term.h"

#include "machine_fixture.h"

namespace {

std::vector<std::string> tokensOf(Parser* parser)
{
    std::vector<std::string> tokens;
    // The cap on calls turns a lexer that never returns null into a test failure instead of a
    // hang.
    for (int guard = 0; guard < 1000; guard++) {
        char* token = parserNext(parser);
        if (!token) return tokens;
        tokens.push_back(token);
    }
    ADD_FAILURE() << "lexer does not end";
    return tokens;
}

std::vector<std::string> lex(const std::string& text, std::string* messages = nullptr)
{
    // -1 captures every channel, so any lexer message lands in messages.
    CapturedTerm t(-1);
    Parser* parser = parserFromData(t.term, text.c_str());
    std::vector<std::string> tokens = tokensOf(parser);
    parserDelete(parser);
    if (messages) *messages = t.take();
    return tokens;
}

using Tokens = std::vector<std::string>;

}  // namespace

TEST(Lexer, TokenTable)
{
    // The table pins the longest-match rules: "<=." is one token but "==." splits; "12.5x" splits
    // while "1a" does not; comments nest; bytes at or above 0x80 outside strings are skipped.
    struct Case {
        const char* text;
        Tokens tokens;
    } cases[] = {
        {"a<=.b", {"a", "<=.", "b"}},
        {"a==.b", {"a", "==", ".", "b"}},
        {"x-5", {"x", "-", "5"}},
        {"x->y", {"x", "->", "y"}},
        {"a!=b a!=.b a>=b a>=.b", {"a", "!=", "b", "a", "!=.", "b", "a", ">=", "b", "a", ">=.", "b"}},
        {"&&||::^^;;<<>>", {"&&", "||", "::", "^^", ";;", "<<", ">>"}},
        {"*.+.-./.<.=.>.</ />", {"*.", "+.", "-.", "/.", "<.", "=.", ">.", "</", "/>"}},
        {"a+b*c", {"a", "+", "b", "*", "c"}},
        {"12.5 12. a1.b 12.5x 1a", {"12.5", "12.", "a1", ".", "b", "12.5", "x", "1a"}},
        {"1.2.3", {"1.2", ".", "3"}},
        {"t.0.1 t.0 .1", {"t", ".", "0.1", "t", ".", "0", ".", "1"}},
        {"_a_1 __", {"_a_1", "__"}},
        {"/* a /* b */ c */ d", {"d"}},
        {"/* x // */\n*/ e", {"e"}},
        {"/* \"x */\" */ y", {"y"}},
        {"x // comment\ny", {"x", "y"}},
        {"x // comment at the end", {"x"}},
        {"a\xe9" "b", {"a", "b"}},
        {"\"a\xe9" "b\" c", {"\"a\xe9" "b\"", "c"}},
        {"\x80\xff" "a", {"a"}},
        {"\"a\\\"b\" c", {"\"a\\\"b\"", "c"}},
        {"\"a\\\\\" c", {"\"a\\\\\"", "c"}},
        // A text ending in a word or an operator ends cleanly.
        {"fun[S]I", {"fun", "[", "S", "]", "I"}},
        {"fun[list S]I", {"fun", "[", "list", "S", "]", "I"}},
        {"ab", {"ab"}},
        {"12.", {"12."}},
        {"<", {"<"}},
        {"!=", {"!="}},
        {"a.", {"a", "."}},
        {"", {}},
        {" \t\r\n ", {}},
    };
    for (const Case& c : cases) {
        std::string messages;
        EXPECT_EQ(lex(c.text, &messages), c.tokens) << "text: " << c.text;
        // Every text in the table must lex without any message.
        EXPECT_EQ(messages, "") << "text: " << c.text;
    }
}

TEST(Lexer, UnterminatedStringAndComment)
{
    std::string messages;
    // The unfinished string is dropped as a token, and a message reports it.
    EXPECT_EQ(lex("a \"never closed", &messages), Tokens({"a"}));
    EXPECT_EQ(messages, "uncomplete string reaches EOF\n");
    // The inner comment closes but the outer one does not, so everything after "a" is lost.
    EXPECT_EQ(lex("a /* /* b */ c", &messages), Tokens({"a"}));
    EXPECT_EQ(messages, "unbalanced comment reaches EOF\n");
    // A line comment may end at the end of the text with no message.
    EXPECT_EQ(lex("a //", &messages), Tokens({"a"}));
    EXPECT_EQ(messages, "");
}

TEST(Lexer, GivebackReturnsTheCurrentTokenOnce)
{
    CapturedTerm t(-1);
    Parser* parser = parserFromData(t.term, "a b");
    EXPECT_STREQ(parserNext(parser), "a");
    parserGiveback(parser);
    // A second giveback is the same as one: "a" comes back only once.
    parserGiveback(parser);
    EXPECT_STREQ(parserNext(parser), "a");
    EXPECT_STREQ(parserNext(parser), "b");
    EXPECT_EQ(parserNext(parser), nullptr);
    // After the end, a giveback still yields null.
    parserGiveback(parser);
    EXPECT_EQ(parserNext(parser), nullptr);
    EXPECT_EQ(parserNext(parser), nullptr);
    parserDelete(parser);
}

TEST(Lexer, Parsekeyword)
{
    CapturedTerm t(-1);
    Parser* parser = parserFromData(t.term, "then x");
    EXPECT_EQ(parserParsekeyword(parser, "then"), 0);
    // A mismatch returns YRL_ERR_SYNTAX and consumes the token anyway, which is why the next check
    // finds EOF.
    EXPECT_EQ(parserParsekeyword(parser, "then"), YRL_ERR_SYNTAX);
    EXPECT_EQ(parserParsekeyword(parser, "else"), YRL_ERR_SYNTAX);
    EXPECT_EQ(t.take(), "Parser : 'then' expected (found 'x')\nParser : 'else' expected (found EOF)\n");
    parserDelete(parser);
}

TEST(Lexer, StringLiterals)
{
    struct Case {
        const char* literal;
        std::string bytes;
    } cases[] = {
        {"\"abc\"", "abc"},
        {"\"\"", ""},
        {"\"a\\nb\"", "a\nb"},
        {"\"\\z\"", std::string(1, '\0')},
        {"\"\\$41\"", "A"},
        {"\"\\$7\"", "\x07"},
        {"\"\\$4142\"", "A42"},
        {"\"\\$g\"", std::string("\0g", 2)},
        {"\"\\$0\"", std::string(1, '\0')},
        {"\"\\65\"", "A"},
        {"\"\\300\"", std::string(1, (char)44)},
        {"\"\\12a\"", "\x0c" "a"},
        {"\"\\2550\"", "\xff" "0"},
        {"\"\\t\"", "t"},
        {"\"\\\\\"", "\\"},
        {"\"a\\\"b\"", "a\"b"},
        {"\"ab\\\n   cd\"", "ab   cd"},
        {"\"ab\\\n\r\n\t cd\"", "ab cd"},
        {"\"\xe9\x80\"", "\xe9\x80"},
        {"\"two\nlines\"", "two\nlines"},
    };
    for (const Case& c : cases) {
        CapturedTerm t(-1);
        Parser* parser = parserFromData(t.term, c.literal);
        ByteBuffer* buffer = bufferCreate();
        // The buffer starts with "old", and the result holds only the literal's bytes.
        bufferAddstr(buffer, "old", 3);
        // parserNext reads the literal as the current token, which parserGetstring then decodes.
        ASSERT_NE(parserNext(parser), nullptr) << c.literal;
        EXPECT_EQ(parserGetstring(parser, buffer, '"'), 0);
        EXPECT_EQ(std::string(bufferGetstart(buffer), (size_t)bufferGetsize(buffer)), c.bytes) << c.literal;
        bufferDelete(buffer);
        parserDelete(parser);
    }
}

TEST(Lexer, EchoPosition)
{
    struct Case {
        const char* text;
        int skip;   // tokens read before the one echoed
        const char* echo;
    } cases[] = {
        {"x y", 1, ">line 1 :\n>x y\n>  ^\n"},
        {"\tfoo\tbar", 1, ">line 1 :\n>\tfoo\tbar\n>\t   \t^\n"},
        {"a\n  b c d\ne", 2, ">line 2 :\n>  b c d\n>    ^\n"},
        {"a\n\n  /* c\n */ b", 1, ">line 4 :\n> */ b\n>    ^\n"},
        {"a // z\nb", 1, ">line 2 :\n>b\n>^\n"},
    };
    for (const Case& c : cases) {
        CapturedTerm t(-1);
        Parser* parser = parserFromData(t.term, c.text);
        for (int i = 0; i <= c.skip; i++) ASSERT_NE(parserNext(parser), nullptr);
        parserEchoposition(parser);
        EXPECT_EQ(t.take(), c.echo) << c.text;
        parserDelete(parser);
    }
}

TEST(Lexer, EchoAfterGivebackOfALineEnd)
{
    // The word's end byte (a line feed) is read and given back.
    CapturedTerm t(-1);
    Parser* parser = parserFromData(t.term, "ab\ncd");
    EXPECT_STREQ(parserNext(parser), "ab");
    parserEchoposition(parser);
    EXPECT_EQ(t.take(), ">line 1 :\n>ab\n>^\n");
    parserDelete(parser);
}

TEST(Lexer, FileWithNulAndFileName)
{
    char path[] = "/tmp/yrl_lexer_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // The NUL in the file ends the text, so "d e" is never read.
    const char bytes[] = "a b\n c\0d e";
    ASSERT_EQ(write(fd, bytes, sizeof bytes - 1), (ssize_t)(sizeof bytes - 1));
    close(fd);

    CapturedTerm t(-1);
    Filesystem* fs = filesystemCreate(nullptr);
    Parser* parser = parserFromFile(t.term, fs, path);
    ASSERT_NE(parser, nullptr);
    EXPECT_EQ(tokensOf(parser), Tokens({"a", "b", "c"}));
    parserDelete(parser);

    parser = parserFromFile(t.term, fs, path);
    ASSERT_NE(parser, nullptr);
    parserNext(parser);
    parserNext(parser);
    parserNext(parser);
    parserEchoposition(parser);
    // Reading from a file adds its name to the position line.
    EXPECT_EQ(t.take(), std::string(">line 2 in '") + path + "' :\n> c\n> ^\n");
    parserDelete(parser);
    unlink(path);

    CapturedTerm missing(-1);
    // An unreadable path returns null with a message rather than an empty parser.
    EXPECT_EQ(parserFromFile(missing.term, fs, "/nonexistent/dir/x.yrl"), nullptr);
    EXPECT_EQ(missing.take(), "Parser : cannot open file /nonexistent/dir/x.yrl\n");
    filesystemDelete(fs);
}

TEST(Lexer, ParserCreateIsEmpty)
{
    // A parser with no text: the next token is null, no saved position, no file name.
    Parser* parser = parserCreate(nullptr);
    ASSERT_NE(parser, nullptr);
    EXPECT_EQ(parserNext(parser), nullptr);
    EXPECT_EQ(parser->savedPosition, -1);
    EXPECT_EQ(parser->fileName, nullptr);
    parserDelete(parser);
    // Deleting null does nothing.
    parserDelete(nullptr);
}

TEST(Lexer, CharacterClasses)
{
    EXPECT_TRUE(isletter('_') && isletter('a') && isletter('Z'));
    // Bytes above 0x7f and negative values are not letters.
    EXPECT_FALSE(isletter('0') || isletter(0xe9) || isletter(-23));
    EXPECT_TRUE(ishex('f') && ishex('F') && ishex('9'));
    EXPECT_FALSE(ishex('g'));
    EXPECT_EQ(ctoh(10), 'a');
    // ctoh uses the low four bits, so 0x1f gives 'f'.
    EXPECT_EQ(ctoh(0x1f), 'f');
    EXPECT_EQ(ctoh(3), '3');
    EXPECT_EQ(htoc('F'), 15);
    EXPECT_EQ(htoc('b'), 11);
    // A non-hex character converts to 0.
    EXPECT_EQ(htoc('z'), 0);

    struct Case {
        const char* s;
        int label, decimal, hexadecimal, isFloat;
    } cases[] = {
        {"", 0, 1, 1, 0},
        {"a1", 1, 0, 1, 0},
        {"_x", 1, 0, 0, 0},
        {"1a", 0, 0, 1, 0},
        {"12", 0, 1, 1, 0},
        {"1.", 0, 0, 0, 1},
        {"12.50", 0, 0, 0, 1},
        {".5", 0, 0, 0, 0},
        {"1.2.3", 0, 0, 0, 0},
        {"-1.5", 0, 0, 0, 0},
        {"fF0", 1, 0, 1, 0},
        {"g", 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(islabel(c.s) != 0, c.label != 0) << c.s;
        EXPECT_EQ(isdecimal(c.s) != 0, c.decimal != 0) << c.s;
        EXPECT_EQ(ishexadecimal(c.s) != 0, c.hexadecimal != 0) << c.s;
        EXPECT_EQ(isfloat(c.s) != 0, c.isFloat != 0) << c.s;
    }
}

TEST(Lexer, IntegerParsers)
{
    struct Case {
        const char* s;
        int32_t value;
    } decimal[] = {
        {"-12ab", -12}, {"4294967295", -1}, {"2147483648", INT32_MIN}, {"", 0}, {"-", 0},
        {"x12", 0},     {"007", 7},         {"4294967296", 0},         {"1-2", 1},
    };
    for (const Case& c : decimal) EXPECT_EQ(yrl_atoi(c.s), c.value) << c.s;
    Case hex[] = {
        {"fF", 255}, {"ffffffff", -1}, {"100000000", 0}, {"0x1", 0}, {"", 0}, {"7fffffff", INT32_MAX}, {"-1", 0},
    };
    for (const Case& c : hex) EXPECT_EQ(yrl_htoi(c.s), c.value) << c.s;
}

TEST(Lexer, FloatParserRoundsEveryStep)
{
    // Expected bits from the step-by-step single-precision algorithm, computed
    // independently (Python, struct-rounded at every operation).
    struct Case {
        const char* s;
        uint32_t bits;
    } cases[] = {
        {"3.14159265", 0x40490fdc}, {"-2.5e3", 0xc0200000},     {"0.1", 0x3dcccccd},
        {"123456789", 0x4ceb79a3},  {"16777217", 0x4b800000},   {"1.2.3", 0x3f99999a},
        {"0.3333333333", 0x3eaaaaaa}, {"99999999999", 0x51ba43b7}, {"-0", 0x80000000},
        {"", 0x00000000},
    };
    for (const Case& c : cases) {
        float f = yrl_atof(c.s);
        uint32_t bits;
        // Compares raw bits so that -0 differs from 0 and every last-place rounding shows.
        memcpy(&bits, &f, 4);
        EXPECT_EQ(bits, c.bits) << c.s;
    }
}
