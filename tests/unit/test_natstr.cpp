// The string table called directly on a VM stack: rows, substrings,
// comparison and search, replacement, URL coding, words and lines, the sign
// hash, checksum and cipher, zip packing and the character-set conversions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "natstr_fixture.h"
#include "stdlib/sign.h"
#include "stdlib/stdlib.h"

#include "natstr_cases.inc"

namespace {

// One argument: a string, an int or nil.
struct Arg {
    // Only the field that matches kind is read: s for STR and n for INT, while NONE ignores both
    // and is pushed as nil.
    enum { STR, INT, NONE } kind;
    std::string s;
    int32_t n;
};
// Each builder fills the unused field with an empty string or zero. nil is one shared constant
// that every case reuses.
Arg s(const std::string& text) { return {Arg::STR, text, 0}; }
Arg i(int32_t n) { return {Arg::INT, "", n}; }
const Arg nil = {Arg::NONE, "", 0};

// Adds a call that takes its arguments in the Arg form, so table cases can mix strings, ints and
// nil in one list.
struct NatStr : StrFixture {
    // Calls the native on the arguments; the result stays on the stack.
    Value run(const char* name, std::vector<Arg> args)
    {
        // Arguments are pushed left to right, so the first argument ends up deepest. Strings go
        // through the fixture's S, ints as valInt, and NONE as NIL.
        for (const Arg& a : args) {
            if (a.kind == Arg::STR)
                S(a.s);
            else
                stackPush(thread, a.kind == Arg::INT ? valInt(a.n) : NIL);
        }
        // The count of pushed values tells callOver how many stack cells belong to the native. The
        // result is left on the stack for the caller to read and then drop.
        return callOver(name, args.size());
    }
    // Int results are shown as their decimal text and nil as "nil". This lets an int-returning
    // case expect either form in its shown string.
    std::string showInt(Value v) { return v == NIL ? "nil" : std::to_string(valToInt(v)); }
};

// ---------------------------------------------------------------------------
// Rows and registration.

TEST(NatStrRows, TableInOrder)
{
    // arity is compared with the row's code field and type with its type text, both exactly as
    // registered.
    struct Row { const char* name; int arity; const char* type; };
    // Order matters, since entry k is checked against row k. A native moved within the table fails
    // here even if its name, arity and type are unchanged.
    const Row want[] = {
        {"strcat", 2, "fun[S S]S"},           {"strleft", 2, "fun[S I]S"},
        {"strright", 2, "fun[S I]S"},         {"strsub", 3, "fun[S I I]S"},
        {"strlen", 1, "fun[S]I"},             {"strcmp", 2, "fun[S S]I"},
        {"strcmpi", 2, "fun[S S]I"},          {"atoi", 1, "fun[S]I"},
        {"itoa", 1, "fun[I]S"},               {"htoi", 1, "fun[S]I"},
        {"itoh", 1, "fun[I]S"},               {"ctoa", 1, "fun[I]S"},
        {"strnthchar", 2, "fun[S I]I"},       {"strstr", 3, "fun[S S I]I"},
        {"strstri", 3, "fun[S S I]I"},        {"strcatlist", 1, "fun[list S]S"},
        {"strreplace", 3, "fun[S S S]S"},     {"strreplacei", 3, "fun[S S S]S"},
        {"strlowercase", 1, "fun[S]S"},       {"struppercase", 1, "fun[S]S"},
        {"strtourl", 1, "fun[S]S"},           {"urltostr", 1, "fun[S]S"},
        {"listtostr", 1, "fun[list I]S"},     {"strtolist", 1, "fun[S]list I"},
        {"wordextr", 1, "fun[S]list list S"}, {"wordbuild", 1, "fun[list list S] S"},
        {"lineextr", 1, "fun[S]list S"},      {"linebuild", 1, "fun[list S]S"},
        {"strsign", 1, "fun[S]S"},            {"strsigni", 1, "fun[S]I"},
        {"strtoxml", 1, "fun[S]Xml"},         {"zip", 1, "fun[S]S"},
        {"unzip", 1, "fun[S]S"},              {"strstrrev", 3, "fun[S S I]I"},
        {"strstrrevi", 3, "fun[S S I]I"},     {"strcheck", 2, "fun[S I]I"},
        {"strcrypt8", 3, "fun[S I I][S I]"},  {"struncrypt8", 3, "fun[S I I][S I]"},
        {"strswap", 1, "fun[S]S"},            {"strlen8", 1, "fun[S]I"},
        {"strlen16", 1, "fun[S]I"},           {"LatinToU8", 1, "fun[S]S"},
        {"U8ToLatin", 2, "fun[S I]S"},        {"LatinToU16", 1, "fun[S]S"},
        {"U16ToLatin", 2, "fun[S I]S"},       {"U8toU16", 2, "fun[S I]S"},
        {"U16ToU8", 1, "fun[S]S"},            {"strtojson", 1, "fun[S]Json"},
        {"jsonstring", 1, "fun[S]S"},         {"jsontostr", 1, "fun[Json]S"},
    };
    // ASSERT stops the test when the count differs, so the loop below never reads past either
    // array. want holds exactly 50 rows.
    ASSERT_EQ(stdlibTableStr.count, 50);
    for (int k = 0; k < 50; k++) {
        EXPECT_STREQ(stdlibTableStr.rows[k].name, want[k].name) << k;
        EXPECT_EQ(stdlibTableStr.rows[k].code, want[k].arity) << want[k].name;
        EXPECT_STREQ(stdlibTableStr.rows[k].type, want[k].type) << want[k].name;
        // A zero value would mean a row registered with no native behind it.
        EXPECT_NE(stdlibTableStr.rows[k].value, 0) << want[k].name;
    }
}

TEST_F(NatStr, RegistersAfterTheCoreTypes)
{
    // The string table is registered only after the core types succeed, because its type strings
    // name types such as list, Xml and Json.
    ASSERT_EQ(stdlibCore(context), 0);
    // status starts at -1, so the check below fails unless dumpOf writes 0 into it.
    int status = -1;
    std::string dump = dumpOf(stdlibStr, &status);
    EXPECT_EQ(status, 0);
    // Each dump line is name;arity;type and a newline. For the first row that is 6 + 1 + 1 + 1 + 9
    // + 1 = 19 characters.
    EXPECT_EQ(dump.substr(0, 19), "strcat;2;fun[S S]S\n");
    // The space before the last S in wordbuild's type is kept exactly as it appears in the table.
    EXPECT_NE(dump.find("wordbuild;1;fun[list list S] S\n"), std::string::npos);
    EXPECT_NE(dump.find("U8toU16;2;fun[S I]S\n"), std::string::npos);
    // One newline per row: fifty rows give fifty lines and nothing else.
    EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 50);
}

// ---------------------------------------------------------------------------
// Table-driven cases: native, arguments, the result shown.

struct Case {
    // Name of the native to call.
    const char* native;
    // Arguments in call order.
    std::vector<Arg> args;
    // Compared as text with the native's result rendered by quote or showInt.
    const char* shown;   // quoted string, int, or nil
};

// intResult picks the rendering: showInt for natives that return ints, the fixture's quote for
// those that return strings.
void runCases(NatStr& f, const std::vector<Case>& cases, bool intResult)
{
    for (const Case& c : cases) {
        // The stack top is recorded before each case and restored after it. Every case then starts
        // at the same depth, and results do not pile up across hundreds of calls.
        int32_t mark = f.thread->top;
        Value r = f.run(c.native, c.args);
        std::string got = intResult ? f.showInt(r) : StrFixture::quote(r);
        // The failure message spells out the call: strings in single quotes, ints in decimal, nil
        // as the word.
        std::string where = std::string(c.native) + "(";
        for (const Arg& a : c.args)
            where += (a.kind == Arg::STR ? "'" + a.s + "'" : a.kind == Arg::INT ? std::to_string(a.n) : "nil") + " ";
        EXPECT_EQ(got, c.shown) << where << ")";
        f.dropTo(mark);
    }
}

TEST_F(NatStr, Substrings)
{
    // In these cases, a strsub start below zero still counts toward the length. Start -2 with
    // length 4 covers positions -2 to 1, so "ab" remains; start -10 with length 10 ends before
    // position 0 and gives nil. A nil length runs to the end. ctoa keeps the low byte, so 321 -
    // 256 = 65 is 'A'. itoa and itoh of nil give the text 'nil' rather than nil. Case changes
    // touch only ASCII letters, leaving \xc9, \xe9 and the neighbours @ [ ` { as they are. strswap
    // swaps byte pairs, and the odd last byte of 'abc' comes out as a zero.
    runCases(*this,
             {
                 {"strcat", {s("ab"), s("cd")}, "'abcd'"},
                 {"strcat", {nil, nil}, "nil"},
                 {"strcat", {s(""), s("")}, "''"},
                 {"strleft", {s("abc"), i(0)}, "nil"},
                 {"strleft", {s("abc"), i(10)}, "'abc'"},
                 {"strleft", {s("abc"), i(2)}, "'ab'"},
                 {"strleft", {s("abc"), i(-1)}, "nil"},
                 {"strleft", {s("abc"), nil}, "nil"},
                 {"strleft", {nil, i(2)}, "nil"},
                 {"strright", {s("abc"), i(2)}, "'bc'"},
                 {"strright", {s("abc"), i(10)}, "'abc'"},
                 {"strright", {s("abc"), i(0)}, "nil"},
                 {"strsub", {s("abc"), i(3), i(1)}, "nil"},
                 {"strsub", {s("abcdef"), i(-2), i(4)}, "'ab'"},
                 {"strsub", {s("abcdef"), i(-2), i(5)}, "'abc'"},
                 {"strsub", {s("abcdef"), i(2), nil}, "'cdef'"},
                 {"strsub", {s("abcdef"), i(-3), nil}, "'abcdef'"},
                 {"strsub", {s("abcdef"), i(1), i(100)}, "'bcdef'"},
                 {"strsub", {s("abcdef"), i(1), i(0)}, "nil"},
                 {"strsub", {s("abcdef"), i(-10), i(10)}, "nil"},
                 {"strsub", {s("abcdef"), nil, i(2)}, "nil"},
                 {"strsub", {nil, i(0), i(2)}, "nil"},
                 {"ctoa", {i(321)}, "'A'"},
                 {"ctoa", {i(0)}, "'\\x00'"},
                 {"ctoa", {nil}, "nil"},
                 {"itoa", {i(-42)}, "'-42'"},
                 {"itoa", {nil}, "'nil'"},
                 {"itoa", {i(-1073741824)}, "'-1073741824'"},
                 {"itoh", {i(-1)}, "'ffffffff'"},
                 {"itoh", {i(255)}, "'ff'"},
                 {"itoh", {nil}, "'nil'"},
                 {"strlowercase", {s("AbZ\xc9@[")}, "'abz\\xc9@['"},
                 {"struppercase", {s("azAz{`\xe9")}, "'AZAZ{`\\xe9'"},
                 {"strlowercase", {nil}, "nil"},
                 {"strswap", {s("abc")}, "'ba\\x00'"},
                 {"strswap", {s("abcd")}, "'badc'"},
                 {"strswap", {s("")}, "''"},
                 {"strswap", {nil}, "nil"},
             },
             false);
    // strcat of nil and a string returns that very string.
    Value x = S("x");
    // Comparing Values checks that the very same string comes back, not a new string with equal
    // bytes.
    EXPECT_EQ(call("strcat", {NIL, x}), x);
    EXPECT_EQ(call("strcat", {x, NIL}), x);
}

TEST_F(NatStr, IntResults)
{
    // In these cases, strlen counts embedded zero bytes. For strcmp, nil sorts before the empty
    // string. Trailing zero bytes compare equal to a shorter string, while a non-zero byte after
    // them makes the longer one greater. "\xff" above "a" shows that bytes compare as unsigned.
    // atoi reads leading digits only, with no space skipping, so " 5" gives 0. Its result wraps:
    // 4294967295 becomes -1, and 2^30 becomes -2^30. htoi takes no 0x prefix. strnthchar returns
    // the unsigned byte, 233 for \xe9, and nil past the end.
    runCases(*this,
             {
                 {"strlen", {s("abc")}, "3"},
                 {"strlen", {nil}, "0"},
                 {"strlen", {s(std::string("a\0b", 3))}, "3"},
                 {"strcmp", {nil, s("")}, "-1"},
                 {"strcmp", {s(""), nil}, "1"},
                 {"strcmp", {nil, nil}, "0"},
                 {"strcmp", {s("a"), s("b")}, "-1"},
                 {"strcmp", {s("abc"), s("ab")}, "1"},
                 {"strcmp", {s("a"), s(std::string("a\0", 2))}, "0"},
                 {"strcmp", {s(std::string("a\0\0", 3)), s("a")}, "0"},
                 {"strcmp", {s(std::string("a\0\1", 3)), s("a")}, "1"},
                 {"strcmp", {s("a"), s(std::string("a\0\1", 3))}, "-1"},
                 {"strcmp", {s("\xff"), s("a")}, "1"},
                 {"strcmpi", {s("ABC"), s("abc")}, "0"},
                 {"strcmpi", {nil, s("a")}, "-1"},
                 {"atoi", {s("-12ab")}, "-12"},
                 {"atoi", {s("4294967295")}, "-1"},
                 {"atoi", {s(" 5")}, "0"},
                 {"atoi", {s("1073741824")}, "-1073741824"},
                 {"atoi", {nil}, "nil"},
                 {"htoi", {s("fF")}, "255"},
                 {"htoi", {s("ffffffff")}, "-1"},
                 {"htoi", {s("0x10")}, "0"},
                 {"htoi", {nil}, "nil"},
                 {"strnthchar", {s("a\xe9"), i(1)}, "233"},
                 {"strnthchar", {s("ab"), i(2)}, "nil"},
                 {"strnthchar", {s("ab"), i(-1)}, "nil"},
                 {"strnthchar", {s("ab"), nil}, "nil"},
                 {"strnthchar", {nil, i(0)}, "nil"},
             },
             true);
}

TEST_F(NatStr, Search)
{
    // The third argument of strstr is the first index a match may start at. The empty pattern
    // matches at 3, the length of "abc", but not at 4. Embedded zero bytes are searched like any
    // other. strstrrev with nil searches from the end. A start bounds it from above: in "abcabc",
    // whose matches are at 1 and 4, start 3 finds 1, start 100 finds 4, and start 0 or -1 finds
    // nothing.
    runCases(*this,
             {
                 {"strstr", {s("abcabc"), s("bc"), i(2)}, "4"},
                 {"strstr", {s("abcabc"), s("bc"), i(0)}, "1"},
                 {"strstr", {s("abc"), s(""), i(3)}, "3"},
                 {"strstr", {s("abc"), s(""), i(4)}, "nil"},
                 {"strstr", {s("abc"), s("c"), i(-1)}, "nil"},
                 {"strstr", {s("abc"), s("c"), nil}, "nil"},
                 {"strstr", {s("abc"), s("abcd"), i(0)}, "nil"},
                 {"strstr", {s("abc"), s("c"), i(3)}, "nil"},
                 {"strstr", {s(std::string("a\0b\0c", 5)), s(std::string("\0c", 2)), i(0)}, "3"},
                 {"strstr", {nil, s("a"), i(0)}, "nil"},
                 {"strstr", {s("a"), nil, i(0)}, "nil"},
                 {"strstri", {s("xABcAbC"), s("abc"), i(2)}, "4"},
                 {"strstri", {s("xABc"), s("abc"), i(0)}, "1"},
                 {"strstri", {s("xABc"), s("abd"), i(0)}, "nil"},
                 {"strstrrev", {s("abcabc"), s("bc"), nil}, "4"},
                 {"strstrrev", {s("abcabc"), s("bc"), i(3)}, "1"},
                 {"strstrrev", {s("abcabc"), s("bc"), i(100)}, "4"},
                 {"strstrrev", {s("abcabc"), s("bc"), i(0)}, "nil"},
                 {"strstrrev", {s("abcabc"), s("bc"), i(-1)}, "nil"},
                 {"strstrrev", {s("ab"), s("abc"), nil}, "nil"},
                 {"strstrrev", {s("abc"), s(""), nil}, "3"},
                 {"strstrrev", {nil, s("a"), nil}, "nil"},
                 {"strstrrevi", {s("ABCabc"), s("Bc"), nil}, "4"},
                 {"strstrrevi", {s("ABCabc"), s("Bc"), i(3)}, "1"},
             },
             true);
}

TEST_F(NatStr, Replace)
{
    // Matches are replaced left to right without overlap. "aaa" keeps its last 'a' once the first
    // two are replaced, and an empty replacement deletes each match.
    runCases(*this,
             {
                 {"strreplace", {s("aaaa"), s("aa"), s("b")}, "'bb'"},
                 {"strreplace", {s("aaa"), s("aa"), s("b")}, "'ba'"},
                 {"strreplace", {s("abcbc"), s("bc"), s("")}, "'a'"},
                 {"strreplace", {s("a.b.c"), s("."), s("<->")}, "'a<->b<->c'"},
                 {"strreplace", {s(""), s("a"), s("b")}, "''"},
                 {"strreplace", {nil, s("a"), s("b")}, "nil"},
                 {"strreplace", {s("a"), nil, s("b")}, "nil"},
                 {"strreplace", {s("a"), s("a"), nil}, "nil"},
                 {"strreplacei", {s("xAbyaBz"), s("ab"), s("-")}, "'x-y-z'"},
             },
             false);
    // No occurrence and an empty pattern both return the text itself.
    Value text = S("abc");
    // The result is compared by identity below, so these Values must stay on the stack as pushed.
    Value x = S("x"), y = S("y"), empty = S("");
    // With no match, strreplace returns its first argument itself, not a copy.
    EXPECT_EQ(call("strreplace", {text, x, y}), text);
    EXPECT_EQ(call("strreplace", {text, empty, y}), text);
    EXPECT_EQ(call("strreplacei", {text, x, y}), text);
}

TEST_F(NatStr, Lists)
{
    // strList builds a list of strings with nullptr as nil. Nil and empty parts add nothing, and a
    // list of only nils still joins to the empty string rather than nil.
    EXPECT_EQ(quote(call("strcatlist", {strList({"ab", nullptr, "", "c"})})), "'abc'");
    EXPECT_EQ(quote(call("strcatlist", {strList({nullptr, nullptr})})), "''");
    EXPECT_EQ(call("strcatlist", {NIL}), NIL);

    // More parts than the gathering starts with room for, nil and empty
    // ones among them.
    std::string joined;
    // parts counts every pushed cell, nil ones included, so the list below takes all 500 of them.
    int parts = 0;
    for (int k = 0; k < 500; k++) {
        // Every seventh value, starting at k = 3, is nil. Among the rest, every k with remainder 1
        // by 5 gives an empty part. Only the non-nil parts are appended to joined.
        if (k % 7 == 3) {
            stackPush(thread, NIL);
        } else {
            std::string part = k % 5 == 1 ? "" : std::to_string(k) + ",";
            S(part);
            joined += part;
        }
        parts++;
    }
    // listOf gathers the 500 values just pushed into one list, so the expected text is exactly the
    // concatenation kept in joined.
    EXPECT_EQ(bytes(call("strcatlist", {listOf(parts)})), joined);

    // The list cells are 65, 322, -1 and nil. Each int keeps its low byte: 322 - 256 = 66 is 'B',
    // and -1 is 0xff. The nil cell adds nothing, so four cells give three bytes.
    for (int32_t n : {65, 322, -1}) stackPush(thread, valInt(n));
    stackPush(thread, NIL);
    Value l = listOf(4);
    EXPECT_EQ(quote(call("listtostr", {l})), "'AB\\xff'");
    EXPECT_EQ(quote(call("listtostr", {NIL})), "''");

    // The literal has no explicit length, so its own zero byte ends it and only two bytes are
    // passed. The next call gives the length, keeping the zero byte and showing that 0x80 comes
    // back as 128, not negative.
    Value r = call("strtolist", {S("A\xff\0")});
    EXPECT_EQ(showList(r, [](Value v) { return std::to_string(valToInt(v)); }), "[65 255]");
    r = call("strtolist", {S(std::string("\0\x80", 2))});
    EXPECT_EQ(showList(r, [](Value v) { return std::to_string(valToInt(v)); }), "[0 128]");
    // An empty string gives nil rather than an empty list.
    EXPECT_EQ(call("strtolist", {S("")}), NIL);
    EXPECT_EQ(call("strtolist", {NIL}), NIL);
}

TEST_F(NatStr, UrlCoding)
{
    // Each table case runs the native on its input string and compares the result's bytes.
    for (const UrlCase& c : URL_ENCODE_CASES)
        EXPECT_EQ(showCall("strtourl", c.in.s(), bytes), c.out.s()) << c.in.s();
    for (const UrlCase& c : URL_DECODE_CASES)
        EXPECT_EQ(showCall("urltostr", c.in.s(), bytes), c.out.s()) << c.in.s();
    // Nil passes through both directions unchanged.
    EXPECT_EQ(call("strtourl", {NIL}), NIL);
    EXPECT_EQ(call("urltostr", {NIL}), NIL);
}

// ---------------------------------------------------------------------------
// Words and lines.

TEST_F(NatStr, WordExtraction)
{
    struct W { std::string text; const char* shown; };
    const W cases[] = {
        {"a \\? b\n\nc", "[['a' nil 'b'] nil ['c']]"},
        {"", "nil"},
        {"x\\$gy", "[['x\\x00y']]"},
        {"a\\_b", "[['a_b']]"},
        {"\\_ \\?x", "[['' nil 'x']]"},
        {"\\9 \\65 \\255 \\2550 \\300", "[['\\x09' 'A' '\\xff' '\\xff0' ',']]"},
        {"\\$41 \\$4g \\$ \\$", "[['A' '\\x04g' '\\x00\\x00']]"},
        {"a\\ b c\\\\d \\n\\z", "[['a b' 'c\\x5cd' '\\x0a\\x00']]"},
        {"a\\\tb", "[['a\\x5c' 'b']]"},
        {"end\\", "[['end\\x5c']]"},
        {"\n", "[nil]"},
        {"  \t\r ", "nil"},
        {"a\r\nb\n", "[['a'] ['b']]"},
        {"\xe9\\\xe9", "[['\\xe9\\xe9']]"},
    };
    // showLines renders a list of lines, each a list of words.
    for (const W& c : cases) EXPECT_EQ(showCall("wordextr", c.text, showLines), c.shown) << c.text;
    EXPECT_EQ(call("wordextr", {NIL}), NIL);
}

TEST_F(NatStr, WordBuildAndBack)
{
    // One line holding 'a b' and the empty string.
    S("a b");
    S("");
    listOf(2);
    Value lines = listOf(1);
    // A space inside a word is written as a backslash then a space, and the empty word as \_.
    // Words are separated by a space, and each line ends with a newline.
    EXPECT_EQ(quote(call("wordbuild", {lines})), "'a\\x5c b \\x5c_\\x0a'");
    EXPECT_EQ(quote(call("wordbuild", {NIL})), "''");

    // Every byte, nil words and empty lines survive the round trip.
    std::string all;
    // The first line holds a word of all 256 byte values, a nil word and a word that is literally
    // a backslash and a question mark. The last of these must be escaped so it is not read back as
    // nil.
    for (int c = 0; c < 256; c++) all += (char)c;
    S(all);
    stackPush(thread, NIL);
    S("\\?");
    listOf(3);
    stackPush(thread, NIL);   // an empty line
    S("");
    listOf(1);
    // The three lines, in push order, are the mixed one, a nil line and a line holding one empty
    // word.
    lines = listOf(3);
    Value text = call("wordbuild", {lines});
    std::string built = bytes(text);
    // The last five bytes are the first line's newline, the nil line's bare newline, then \_ and
    // the newline of the empty-word line.
    EXPECT_EQ(built.substr(built.size() - 5), "\n\n\\_\n");
    Value back = call("wordextr", {text});
    // Both sides go through the same rendering, so any change in a word, a nil or a line count
    // shows up as different text.
    EXPECT_EQ(showLines(back), showLines(lines));
    // Every escape is printable: nothing but the line ends is below 32.
    for (unsigned char c : built) EXPECT_TRUE(c == '\n' || (c >= 32 && c < 128)) << (int)c;
}

TEST_F(NatStr, Lines)
{
    struct L { std::string text; const char* shown; };
    const L cases[] = {
        {"a\n\nb", "['a' nil 'b']"},
        {"\nabc", "[nil 'abc']"},
        {"abc\r\n", "['abc' '']"},
        {"abc\n", "['abc' '']"},
        {"abc", "['abc']"},
        {"", "nil"},
        {"\n", "[nil '']"},
        {"\r", "['']"},
        {"\n\n", "[nil nil '']"},
        {"a\r\r\rb", "['a' 'b']"},
        {"a\n\r\nb", "['a' nil 'b']"},
    };
    for (const L& c : cases) EXPECT_EQ(showCall("lineextr", c.text, showStrings), c.shown) << c.text;
    EXPECT_EQ(call("lineextr", {NIL}), NIL);
    EXPECT_EQ(quote(call("linebuild", {strList({"a", nullptr})})), "'a\\x0a\\x0a'");
    EXPECT_EQ(quote(call("linebuild", {strList({"", "bc"})})), "'\\x0abc\\x0a'");
    EXPECT_EQ(call("linebuild", {NIL}), NIL);
}

// ---------------------------------------------------------------------------
// Sign hash, checksum, cipher.

TEST_F(NatStr, SignHash)
{
    // Each case checks the two natives and a direct hash of the same bytes against one expected
    // text and value. The direct hash uses the byte count, so it covers zero bytes the natives
    // also see.
    for (const SignCase& c : SIGN_CASES) {
        int32_t mark = thread->top;
        EXPECT_EQ(bytes(call("strsign", {S(c.in.s())})), c.text);
        EXPECT_EQ(call("strsigni", {S(c.in.s())}), valInt(c.strsigni));
        SignState state;
        uint32_t n;
        // 16 characters of hash text and a terminating zero.
        char text[17];
        signInit(&state);
        // Given the whole input with both outputs, one call hashes and finishes, writing the text
        // and the 32-bit value.
        signProcess(&state, c.in.p, c.in.n, text, &n);
        EXPECT_EQ(n, c.value);
        EXPECT_STREQ(text, c.text);
        dropTo(mark);
    }
    EXPECT_EQ(call("strsign", {NIL}), NIL);
    EXPECT_EQ(call("strsigni", {NIL}), NIL);
}

// Feeding the same input in pieces must give the same text as hashing it whole.
TEST(NatStrSign, PiecesOfSixteenHashLikeTheWhole)
{
    char whole[17], pieces[17];
    SignState state;
    signInit(&state);
    signProcess(&state, SIGN_LONG.p, SIGN_LONG.n, whole, nullptr);
    EXPECT_STREQ(whole, SIGN_LONG_TEXT);
    signInit(&state);
    int64_t at = 0;
    // With nullptr outputs a call only consumes its piece and keeps the state going; a zero-length
    // piece must change nothing.
    for (int64_t piece : {16, 64, 0, 160, 32}) {
        signProcess(&state, SIGN_LONG.p + at, piece, nullptr, nullptr);
        at += piece;
    }
    signProcess(&state, SIGN_LONG.p + at, SIGN_LONG.n - at, nullptr, nullptr);
    // A final call with no input and an output buffer finishes the hash over everything fed so
    // far.
    signProcess(&state, nullptr, 0, pieces, nullptr);
    EXPECT_STREQ(pieces, SIGN_LONG_TEXT);
}

// Hashes one buffer from a fresh state and returns the text; value, when given, receives the
// 32-bit result.
static std::string signText(const char* p, int64_t n, uint32_t* value)
{
    SignState state;
    char text[17];
    signInit(&state);
    signProcess(&state, p, n, text, value);
    return text;
}

TEST(NatStrSign, EveryByteValueAndLongInputs)
{
    // Each single byte is hashed alone and checked against the per-byte tables for both text and
    // value.
    for (int x = 0; x < 256; x++) {
        char byte = (char)x;
        uint32_t n = 0;
        EXPECT_EQ(signText(&byte, 1, &n), SIGN_BYTE_TEXT[x]) << x;
        EXPECT_EQ(n, SIGN_BYTE_VALUE[x]) << x;
    }
    for (const SignCase& c : SIGN_MORE_CASES) {
        uint32_t n = 0;
        EXPECT_EQ(signText(c.in.p, c.in.n, &n), c.text) << c.in.n;
        EXPECT_EQ(n, c.value) << c.in.n;
    }
}

TEST(NatStrSign, PiecesOfAnyLengthRestartTheRotation)
{
    // Unlike the test above, these pieces have arbitrary lengths. Each table case lists its piece
    // lengths, whose sum covers the input.
    for (const SignPieces& c : SIGN_PIECE_CASES) {
        SignState state;
        signInit(&state);
        int64_t at = 0;
        for (int k = 0; k < c.count; k++) {
            signProcess(&state, c.in.p + at, c.pieces[k], nullptr, nullptr);
            at += c.pieces[k];
        }
        char text[17];
        uint32_t n = 0;
        signProcess(&state, nullptr, 0, text, &n);
        EXPECT_STREQ(text, c.text) << c.count;
        EXPECT_EQ(n, c.value) << c.count;
    }
}

// Threads hashing at once from a fresh process, as VMs on threads of their
// own do, each meet byte values whose tables nobody has built yet.
TEST(NatStrSign, ThreadsHashAtOnce)
{
    // Each thread counts its own mismatches in its own slot of wrong, so no two threads write the
    // same element.
    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; t++)
        threads.emplace_back([t, &wrong]() {
            for (int round = 0; round < 20; round++)
                for (const SignCase& c : SIGN_MORE_CASES) {
                    uint32_t n = 0;
                    if (signText(c.in.p, c.in.n, &n) != c.text || n != c.value) wrong[t]++;
                }
        });
    // All threads are joined before wrong is read, so every count is complete.
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < 4; t++) EXPECT_EQ(wrong[t], 0) << t;
}

TEST_F(NatStr, ChecksumAndCipher)
{
    for (const CheckCase& c : CHECK_CASES) {
        int32_t mark = thread->top;
        // Each checksum case pairs an input and a seed with the expected int.
        EXPECT_EQ(call("strcheck", {S(c.in.s()), valInt(c.seed)}), valInt(c.result)) << c.seed;
        dropTo(mark);
    }
    EXPECT_EQ(call("strcheck", {NIL, valInt(1)}), NIL);
    // A nil seed still gives a result for non-nil text, unlike nil text.
    EXPECT_EQ(call("strcheck", {S("abc"), NIL}), valInt(39));

    for (const CryptCase& c : CRYPT_CASES) {
        int32_t mark = thread->top;
        // The cipher natives return a two-cell table: index 0 holds the resulting bytes and index
        // 1 the key after the last byte.
        Value r = call(c.decipher ? "struncrypt8" : "strcrypt8", {S(c.in.s()), valInt(c.key), valInt(c.add)});
        ASSERT_NE(r, NIL);
        EXPECT_EQ(bytes(tabGet(r, 0)), c.out.s()) << c.key << " " << c.add;
        EXPECT_EQ(tabGet(r, 1), valInt(c.finalKey));
        dropTo(mark);
    }
    // Deciphering with the same odd key and add value gives the plain text
    // back, and the final key of one piece continues the next.
    std::string plain = "The final key of one piece continues the next.";
    // The first 20 bytes are ciphered alone, and their final key feeds the rest. Concatenated, the
    // two outputs must equal one pass over the whole text.
    Value first = call("strcrypt8", {S(plain.substr(0, 20)), valInt(77), valInt(5)});
    Value second = call("strcrypt8", {S(plain.substr(20)), tabGet(first, 1), valInt(5)});
    Value whole = call("strcrypt8", {S(plain), valInt(77), valInt(5)});
    EXPECT_EQ(bytes(tabGet(first, 0)) + bytes(tabGet(second, 0)), bytes(tabGet(whole, 0)));
    // Deciphering starts from the same key, 77, and add value, 5. It must restore the text and end
    // on the same final key as ciphering did.
    Value back = call("struncrypt8", {tabGet(whole, 0), valInt(77), valInt(5)});
    EXPECT_EQ(bytes(tabGet(back, 0)), plain);
    EXPECT_EQ(tabGet(back, 1), tabGet(whole, 1));
    EXPECT_EQ(call("strcrypt8", {NIL, valInt(1), valInt(1)}), NIL);
    // With no bytes the key never advances, so the final key is the one passed in, 7.
    Value empty = call("strcrypt8", {S(""), valInt(7), valInt(0)});
    EXPECT_EQ(bytes(tabGet(empty, 0)), "");
    EXPECT_EQ(tabGet(empty, 1), valInt(7));
}

// ---------------------------------------------------------------------------
// Zip.

TEST_F(NatStr, ZipForms)
{
    // Zipping the empty string gives the lone 'z' form, and each zip call logs one crunching
    // result line.
    EXPECT_EQ(quote(call("zip", {S("")})), "'z'");
    EXPECT_EQ(takeLog(), "crunching result :3/0\n");
    // A leading 'z' marks stored text: unzip returns the remaining bytes as they are.
    EXPECT_EQ(quote(call("unzip", {S("z")})), "''");
    EXPECT_EQ(quote(call("unzip", {S("zabc")})), "'abc'");
    EXPECT_EQ(call("zip", {NIL}), NIL);
    EXPECT_EQ(call("unzip", {NIL}), NIL);
    // Nil in and nil out writes nothing to the log.
    EXPECT_EQ(takeLog(), "");

    // Input that is empty or starts with anything but 'z' or 'Z', such as 'Q', is refused as not
    // zipped.
    EXPECT_EQ(call("unzip", {S("")}), NIL);
    EXPECT_EQ(takeLog(), "decrunching result : not a zipped source\n");
    EXPECT_EQ(call("unzip", {S("Q\x80\x80")}), NIL);
    EXPECT_EQ(takeLog(), "decrunching result : not a zipped source\n");
    // A stream cut before its end code, and a code far above the dictionary.
    EXPECT_EQ(call("unzip", {S("Z\x30\x98")}), NIL);
    EXPECT_EQ(takeLog(), "decrunching result : bad format\n");
    // Ones give a first code of 511, far beyond the dictionary.
    EXPECT_EQ(call("unzip", {S("Z\xff\xff\xff")}), NIL);
    EXPECT_EQ(takeLog(), "decrunching result : bad format\n");
    // The stream of "aa" (30 98 60 20) unpacks.
    EXPECT_EQ(quote(call("unzip", {S("Z\x30\x98\x60\x20")})), "'aa'");

    // Repetitive text packs into the 'Z' form.
    std::string text;
    // 200 copies of nine bytes make 1800 bytes of repeated text, enough for the packed form to
    // come out shorter.
    for (int k = 0; k < 200; k++) text += "abcabcabd";
    Value packed = call("zip", {S(text)});
    ASSERT_NE(packed, NIL);
    EXPECT_EQ(valStrStart(packed)[0], 'Z');
    EXPECT_LT(valStrLength(packed), (int32_t)text.size());
    char line[64];
    // The log line reports the packed length, then the input length.
    snprintf(line, sizeof line, "crunching result :%d/%d\n", valStrLength(packed), (int)text.size());
    EXPECT_EQ(takeLog(), line);
    EXPECT_EQ(bytes(call("unzip", {packed})), text);
}

TEST_F(NatStr, ZipRoundTripOverVariedText)
{
    // Words, runs and noise: crosses every code width and a clear code.
    std::mt19937 rng(7);
    std::string text;
    const char* words[] = {"alpha ", "beta ", "gamma\n", "delta, ", "\x00\xff", "epsilon "};
    while (text.size() < 60000) {
        // Case 0 adds a run of up to 299 copies of one byte. Case 1 adds twenty random bytes.
        // Cases 2 and 3 add one of the words.
        switch (rng() % 4) {
        case 0: text += std::string(rng() % 300, (char)(rng() % 256)); break;
        case 1:
            for (int k = 0; k < 20; k++) text += (char)(rng() % 256);
            break;
        default: text += words[rng() % 6]; break;
        }
    }
    Value packed = call("zip", {S(text)});
    ASSERT_NE(packed, NIL);
    EXPECT_EQ(valStrStart(packed)[0], 'Z');
    EXPECT_EQ(bytes(call("unzip", {packed})), text);
    // Noise does not pack: the 'z' form keeps it whole.
    std::string noise;
    // 3000 random bytes do not shrink, so zip stores them as 'z' followed by the input unchanged.
    for (int k = 0; k < 3000; k++) noise += (char)(rng() % 256);
    packed = call("zip", {S(noise)});
    EXPECT_EQ(bytes(packed), "z" + noise);
    EXPECT_EQ(bytes(call("unzip", {packed})), noise);
}

// Results longer than the longest string a program can measure (2^30 - 1
// bytes) give nil; sizes are counted in 64 bits.
TEST_F(NatStr, ResultsPastTheLongestStringGiveNil)
{
    // Few blocks, so that the torture build's collections stay cheap.
    auto filled = [&](int32_t n, char c) {
        // The pushed string has n bytes, which memset then fills. This avoids building
        // multi-megabyte strings from C++ text.
        Value v = stackPushnosrc(thread, n);
        memset(valStrStart(v), c, (size_t)n);
        return v;
    };
    // 2^16 bytes, each replaced by 2^15: 2^31 bytes.
    Value text = filled(1 << 16, 'a');
    Value a = S("a"), b = filled(1 << 15, 'b');
    EXPECT_EQ(call("strreplace", {text, a, b}), NIL);
    EXPECT_EQ(call("strreplacei", {text, a, b}), NIL);
    // Four cells of one 2^28-byte string: 2^30 bytes, with line ends 2^30 + 4.
    Value big = filled(1 << 28, 'c');
    for (int k = 0; k < 4; k++) stackPush(thread, big);
    Value list = listOf(4);
    // Joined, the four cells give 4 × 2^28 = 2^30 bytes, one past the longest string. linebuild
    // adds four newlines on top.
    EXPECT_EQ(call("strcatlist", {list}), NIL);
    EXPECT_EQ(call("linebuild", {list}), NIL);
    // Four words of 2^26 bytes that each take four to write.
    Value high = filled(1 << 26, '\xff');
    for (int k = 0; k < 4; k++) stackPush(thread, high);
    listOf(4);
    EXPECT_EQ(call("wordbuild", {listOf(1)}), NIL);
}

// A stream of 820 KB whose codes unpack to more than 2^30 bytes (runs of
// one byte whose every code is the entry just made) is refused from its
// codes, before any output is made.
TEST_F(NatStr, UnzipOfAnOversizedResultIsABadFormat)
{
    // The stream is built by hand. put appends a code of the given width, most significant bit
    // first, and writes each full byte as soon as eight bits are pending.
    std::string stream = "Z";
    uint64_t bits = 0;
    int pending = 0;
    auto put = [&](int code, int width) {
        bits = bits << width | (uint64_t)code;
        pending += width;
        while (pending >= 8) {
            pending -= 8;
            stream += (char)(bits >> pending);
        }
    };
    // The code width for the next code, given the count of dictionary entries made so far: 9 bits
    // up to 510, then 10, 11, and 12 up to 4095.
    auto width = [](int count) { return count <= 510 ? 9 : count <= 1022 ? 10 : count <= 2046 ? 11 : 12; };
    int64_t unpacked = 0;
    // Each block is a literal 'a', then codes 258 to 4095. Each of those names the entry just
    // made, which unpacks to count - 256 bytes. A clear code, 256, ends the block. One block
    // unpacks to 2 + 3 + … + 3839 plus the literal, 7,370,880 bytes, and blocks are added until
    // the total passes STR_MAX.
    while (unpacked <= STR_MAX) {
        put('a', 9);
        for (int count = 258; count < 4096; count++) {
            put(count, width(count));
            unpacked += count - 256;
        }
        put(256, 12);
        unpacked += 1;
    }
    // After the clear the width is back to 9 bits for the end code. Zero bits then pad the last
    // byte.
    put(257, 9);
    if (pending) put(0, 8 - pending);
    // The input stays under a megabyte, so a refusal can only come from the size the codes would
    // unpack to.
    EXPECT_LT(stream.size(), 1000000u);
    // Clears the log so the check below sees only this call's line.
    takeLog();
    EXPECT_EQ(call("unzip", {S(stream)}), NIL);
    EXPECT_EQ(takeLog(), "decrunching result : bad format\n");
}

// ---------------------------------------------------------------------------
// Character sets.

TEST_F(NatStr, Conversions)
{
    // In these cases, U8ToLatin's second argument is the byte for characters outside Latin-1:
    // 0x13f keeps its low byte 0x3f, '?', and nil gives a zero byte. UTF-16 here is two bytes per
    // unit, low byte first, and an odd byte count gives nil. A code point above U+FFFF is replaced
    // by the given value's low 16 bits, so 0x1fffd is written as FD FF. The euro with replacement
    // 0 comes through as AC 20.
    runCases(*this,
             {
                 {"LatinToU8", {s("a\xe9")}, "'a\\xc3\\xa9'"},
                 {"LatinToU8", {nil}, "nil"},
                 {"U8ToLatin", {s("\xc3\xa9\xe2\x82\xac"), i(0x13f)}, "'\\xe9?'"},
                 {"U8ToLatin", {s("\xe2\x82\xac"), nil}, "'\\x00'"},
                 {"U8ToLatin", {nil, i(63)}, "nil"},
                 {"LatinToU16", {s("A\xe9")}, "'A\\x00\\xe9\\x00'"},
                 {"U16ToLatin", {s(std::string("A\0\xac\x20", 4)), i(63)}, "'A?'"},
                 {"U16ToLatin", {s("abc"), i(63)}, "nil"},
                 {"U16ToLatin", {nil, i(63)}, "nil"},
                 {"U8toU16", {s("\xf0\x9f\x98\x80" "A"), i(0x1fffd)}, "'\\xfd\\xffA\\x00'"},
                 {"U8toU16", {s("\xe2\x82\xac"), i(0)}, "'\\xac '"},
                 {"U8toU16", {nil, i(0)}, "nil"},
                 {"U16ToU8", {s(std::string("\xac\x20" "A\0", 4))}, "'\\xe2\\x82\\xacA'"},
                 {"U16ToU8", {s("abc")}, "nil"},
                 {"U16ToU8", {nil}, "nil"},
             },
             false);
    // strlen8 counts characters, so one, two, three and four-byte sequences count four. strlen16
    // is the byte count halved, and an odd count gives 0.
    runCases(*this,
             {
                 {"strlen8", {s("a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80")}, "4"},
                 {"strlen8", {nil}, "0"},
                 {"strlen16", {s("abcd")}, "2"},
                 {"strlen16", {s("abc")}, "0"},
                 {"strlen16", {nil}, "0"},
             },
             true);
}

// Valid UTF-8 converts as Python's codecs convert it; an overlong form, an
// encoded surrogate half or a code point beyond U+10FFFF gives the
// replacement, and a sequence cut short leaves the byte that cut it whole.
TEST_F(NatStr, Utf8Decoding)
{
    // Each UTF-8 case is decoded three ways: to Latin-1 with '?' as the replacement, to UTF-16
    // with U+FFFD, and counted by strlen8.
    for (const Utf8Case& c : UTF8_CASES) {
        int32_t mark = thread->top;
        EXPECT_EQ(bytes(call("U8ToLatin", {S(c.in.s()), valInt(63)})), c.latin.s()) << quote(S(c.in.s()));
        EXPECT_EQ(bytes(call("U8toU16", {S(c.in.s()), valInt(0xFFFD)})), c.u16.s()) << quote(S(c.in.s()));
        EXPECT_EQ(call("strlen8", {S(c.in.s())}), valInt(c.length8)) << quote(S(c.in.s()));
        dropTo(mark);
    }
}

}  // namespace
