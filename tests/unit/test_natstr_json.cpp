// JSON and XML natives called directly on a VM stack: the corpus, the
// printers, nesting bounds, entity decoding, and a fuzz pass over the
// parsers of outside text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "natstr_fixture.h"

#include "natstr_cases.inc"

namespace {

// The fixture's helpers call a native by name on the VM stack; parse and xml render the result
// through showJson or showXml, so a test compares plain strings and the value "nil" stands for a
// refused input.
struct NatJson : StrFixture {
    std::string parse(const std::string& text) { return showCall("strtojson", text, showJson); }
    std::string print(Value json)
    {
        // Marks the stack top so dropTo can pop the native's result afterwards; bytes copies the
        // text into a std::string first, so the returned text does not depend on the popped value.
        int32_t mark = thread->top;
        std::string text = bytes(call("jsontostr", {json}));
        dropTo(mark);
        return text;
    }
    std::string xml(const std::string& text) { return showCall("strtoxml", text, showXml); }
    // Pushes [index, argument] (a constructor with an argument).
    Value cons(int index, Value argument)
    {
        // stackDeftab consumes the two pushed values and leaves the new table on the stack, which
        // is why PrinterEdges can collect several cons results with a later stackDeftab or listOf.
        stackPush(thread, valInt(index));
        stackPush(thread, argument);
        return stackDeftab(thread, 2);
    }
};

// ---------------------------------------------------------------------------
// JSON.

TEST_F(NatJson, Corpus)
{
    // The failing input is streamed after each comparison so a corpus mismatch names its text.
    for (const JsonCase& c : JSON_PARSE_CASES) EXPECT_EQ(parse(c.text.s()), c.shown) << c.text.s();
    // A nil argument gives nil back rather than a fault.
    EXPECT_EQ(call("strtojson", {NIL}), NIL);
}

TEST_F(NatJson, PrintsWhatItReads)
{
    for (const JsonPrintCase& c : JSON_PRINT_CASES) {
        // Each case drops back to its own mark so the stack does not grow over the whole table.
        int32_t mark = thread->top;
        Value v = call("strtojson", {S(c.text.s())});
        ASSERT_NE(v, NIL) << c.text.s();
        Value text = call("jsontostr", {v});
        EXPECT_EQ(bytes(text), c.printed) << c.text.s();
        // What it prints reads back as the same value (an infinite number
        // prints null).
        if (showJson(v).find("inf") == std::string::npos) {
            // Compares the rendered forms, not the Values, since the second parse builds new
            // tables.
            EXPECT_EQ(showJson(call("strtojson", {text})), showJson(v)) << c.text.s();
        }
        dropTo(mark);
    }
}

TEST_F(NatJson, NumbersPrintInTheirShortestRoundTripForm)
{
    // Element count of the bit table, used to index the matching JSON_FLOAT_TEXT entry.
    size_t n = sizeof JSON_FLOAT_BITS / sizeof JSON_FLOAT_BITS[0];
    for (size_t k = 0; k < n; k++) {
        int32_t mark = thread->top;
        // The table entry becomes a Value through int32_t then intptr_t, so the same word compares
        // equal to what strtojson stores in the number constructor.
        Value word = (Value)(intptr_t)(int32_t)JSON_FLOAT_BITS[k];
        // Constructor 1 is the number case here, as in the valFloat examples below.
        Value text = call("jsontostr", {cons(1, word)});
        EXPECT_EQ(bytes(text), JSON_FLOAT_TEXT[k]) << std::hex << JSON_FLOAT_BITS[k];
        Value back = call("strtojson", {text});
        ASSERT_NE(back, NIL);
        // The printed text must read back to the identical word, so a shortest form that rounds to
        // a neighbouring float fails here.
        EXPECT_EQ(tabGet(back, 1), word) << bytes(text);
        dropTo(mark);
    }
    // The examples: 0.1 stays "0.1", 1234567 is not "1.23457e+06".
    EXPECT_EQ(print(cons(1, valFloat(0.1f))), "0.1");
    EXPECT_EQ(print(cons(1, valFloat(1234567.0f))), "1234567");
    // A whole negative value prints with no fraction or exponent, like 1234567 above.
    EXPECT_EQ(print(cons(1, valFloat(-25.0f))), "-25");
}

TEST_F(NatJson, PrinterEdges)
{
    // Not JSON in the text: non-finite numbers and nil values print null.
    EXPECT_EQ(print(cons(1, valFloat(NAN))), "null");
    EXPECT_EQ(print(cons(1, valFloat(INFINITY))), "null");
    EXPECT_EQ(print(cons(1, valFloat(-INFINITY))), "null");
    EXPECT_EQ(print(cons(1, NIL)), "null");
    // Index 0 prints as the string "(nil)", not null, even with a nil argument.
    EXPECT_EQ(print(cons(0, NIL)), "\"(nil)\"");
    // An index the printer does not handle, here 9, prints null.
    EXPECT_EQ(print(cons(9, NIL)), "null");
    // Index 4 is a boolean: any nonzero int prints true and 0 prints false (next line).
    EXPECT_EQ(print(cons(4, valInt(7))), "true");
    EXPECT_EQ(print(cons(4, valInt(0))), "false");
    stackPush(thread, valInt(5));
    // A one-slot table with no argument prints null.
    EXPECT_EQ(print(stackDeftab(thread, 1)), "null");
    // An array constructor with a nil list prints as the empty array.
    EXPECT_EQ(print(cons(3, NIL)), "[]");
    stackPush(thread, NIL);
    Value tab = stackDeftab(thread, 1);
    // A nil element inside an array prints null in place.
    EXPECT_EQ(print(cons(3, tab)), "[null]");
    // A nil argument gives nil rather than text.
    EXPECT_EQ(call("jsontostr", {NIL}), NIL);

    // An object with a nil pair and a nil key: the pair writes nothing.
    stackPush(thread, NIL);             // nil pair
    // This nil key later prints as "(nil)" in the expected output.
    stackPush(thread, NIL);             // nil key
    cons(4, valInt(1));
    stackDeftab(thread, 2);             // [nil, true]
    // S leaves the string on the stack as the pair's key; its quote must come out escaped as \".
    S("k\"");
    cons(1, valFloat(2.0f));
    stackDeftab(thread, 2);             // ["k\"", 2]
    stackPush(thread, NIL);             // nil pair last
    // listOf(4) gathers the four values pushed above in push order, so the object's members print
    // in that order and both nil pairs drop out.
    Value pairs = listOf(4);
    EXPECT_EQ(print(cons(2, pairs)), "{\"(nil)\":true,\"k\\\"\":2}");
    // An object constructor with a nil pair list prints as the empty object.
    EXPECT_EQ(print(cons(2, NIL)), "{}");
}

TEST_F(NatJson, StringLiterals)
{
    EXPECT_EQ(bytes(call("jsonstring", {S("a\"\x01\xe9")})), "\"a\\\"\\u0001\xe9\"");
    EXPECT_EQ(bytes(call("jsonstring", {S(std::string("\\\b\t\n\f\r\0\x1f\x7f/", 10))})),
              "\"\\\\\\b\\t\\n\\f\\r\\u0000\\u001f\x7f/\"");
    EXPECT_EQ(bytes(call("jsonstring", {S("")})), "\"\"");
    EXPECT_EQ(call("jsonstring", {NIL}), NIL);
    // Every byte reads back through the parser.
    std::string all;
    // Builds every byte value from 1 to 255 in order.
    for (int c = 1; c < 256; c++) all += (char)c;
    Value quoted = call("jsonstring", {S(all)});
    // The quoted literal parses to a string constructor, so tabGet(back, 1) holds the bytes.
    Value back = call("strtojson", {quoted});
    ASSERT_NE(back, NIL);
    EXPECT_EQ(bytes(tabGet(back, 1)), all);
}

TEST_F(NatJson, Surrogates)
{
    // A pair is one 4-byte character; a lone half keeps the 3-byte form.
    EXPECT_EQ(parse("\"\\ud83d\\ude00\""), "S'\\xf0\\x9f\\x98\\x80'");
    // The highest pair, DBFF DFFF, still joins into one 4-byte character.
    EXPECT_EQ(parse("\"\\uDBFF\\uDFFF\""), "S'\\xf4\\x8f\\xbf\\xbf'");
    EXPECT_EQ(parse("\"\\ud800\""), "S'\\xed\\xa0\\x80'");
    // A low half before a high half is not a pair: each keeps its own 3-byte form.
    EXPECT_EQ(parse("\"\\udc00\\ud800\""), "S'\\xed\\xb0\\x80\\xed\\xa0\\x80'");
    // The first high half has no low half after it and stays alone; the next high and low join
    // into one 4-byte character.
    EXPECT_EQ(parse("\"\\ud800\\ud800\\udc00\""), "S'\\xed\\xa0\\x80\\xf0\\x90\\x80\\x80'");
    EXPECT_EQ(parse("\"\\ud800\\u12\""), "nil");
}

// Text of n nested arrays (or objects) around 1.
std::string nested(int n, bool objects)
{
    std::string text;
    // Each object level holds one key "a" whose value is the next level.
    for (int k = 0; k < n; k++) text += objects ? "{\"a\":" : "[";
    text += "1";
    for (int k = 0; k < n; k++) text += objects ? "}" : "]";
    return text;
}

TEST_F(NatJson, NestingIsBounded)
{
    for (bool objects : {false, true}) {
        int32_t mark = thread->top;
        // 1000 levels are accepted and print back to the same text, while 1001 below is refused,
        // so the bound lies between the two.
        Value v = call("strtojson", {S(nested(1000, objects))});
        ASSERT_NE(v, NIL);
        EXPECT_EQ(bytes(call("jsontostr", {v})), nested(1000, objects));
        dropTo(mark);
        EXPECT_EQ(parse(nested(1001, objects)), "nil");
        // Outside text this deep gives nil, not a C stack overflow.
        EXPECT_EQ(parse(nested(100000, objects)), "nil");
        // Only openers and no closers still stops at the bound instead of reading to the end.
        EXPECT_EQ(parse(std::string(100000, objects ? '{' : '[')), "nil");
    }
    // A value too deep to print (here an array that holds itself) gives nil.
    Value tab = call("strtojson", {S("[0]")});
    // Stores the outer table into slot 0 of the inner list's block, so the array contains itself
    // and printing would never end without the depth bound.
    memorySet(context, valToBlock(tabGet(tab, 1)), 0, tab);
    EXPECT_EQ(call("jsontostr", {tab}), NIL);
}

// ---------------------------------------------------------------------------
// XML.

TEST_F(NatJson, XmlExamples)
{
    struct X { const char* text; const char* shown; };
    // Shown form: attributes in single quotes, text nodes quoted, a close written as </>, an empty
    // element as <x/>; names with '-' and single-quoted attribute values are refused, and only the
    // first root element is shown.
    const X cases[] = {
        {"<?xml version=\"1.0\"?><a x=\"1\" y=\"&lt;\">hi &amp; bye<b/>tail</a>",
         "<a x='1' y='<'>'hi & bye'<b/></>"},
        {"<a></b>", "nil"},
        {"<a>", "nil"},
        {"<a></a>", "<a/>"},
        {"<a> </a>", "<a>' '</>"},
        {"<my-tag/>", "nil"},
        {"", "nil"},
        {"no element", "nil"},
        {"<", "nil"},
        {"<?only?>", "nil"},
        {"<?a?> <?b?>lead<r/>after", "<r/>"},
        {"<a><b><c/></b><d k=\"v\">t</d></a>", "<a><b><c/></><d k='v'>'t'</></>"},
        {"<a>x<b/>y<c/>z</a>", "<a>'x'<b/><c/></>"},
        {"<a\n\tk = \"1\"\nj=\"\"  />", "<a k='1' j=''/>"},
        {"<a x=\"1\"y=\"2\"/>", "<a x='1' y='2'/>"},
        {"<a x='1'/>", "nil"},
        {"<a x=\"1/>", "nil"},
        {"<ns:a ns:b=\"c\"></ns:a  >", "<ns:a ns:b='c'/>"},
        {"<a></a b>", "<a/>"},
        {"<a></ab>", "nil"},
        {"<a>\n  <b/>\n</a>", "<a>'\\x0a  '<b/></>"},
        {"<A1></A1>rest<b/>", "<A1/>"},
    };
    // Each case prints its input on failure.
    for (const X& c : cases) EXPECT_EQ(xml(c.text), c.shown) << c.text;
    // A nil argument gives nil rather than a fault.
    EXPECT_EQ(call("strtoxml", {NIL}), NIL);
}

TEST_F(NatJson, XmlEntitiesDecodeOnce)
{
    struct X { std::string text; const char* shown; };
    // Worked cases: 321 is 0x141 and -191 is 65 minus 256, so both keep only the low byte 0x41,
    // 'A'; digits stop at the first non-digit and the rest up to ';' is dropped; a reference with
    // no ';' stays literal.
    const X cases[] = {
        {"&amp;amp;", "'&amp;'"},
        {"&amp;lt;", "'&lt;'"},
        {"&lt;&gt;&amp;", "'<>&'"},
        {"&#65;&#x42;&#x6a;", "'ABj'"},
        {"&#321;&#x141;", "'AA'"},
        {"&#x41zz;&#66junk;", "'AB'"},
        {"&#-191;&#  67;", "'AC'"},
        {"&#65", "'&#65'"},
        {"&lt &gt &amp", "'&lt &gt &amp'"},
        {"&#65;&", "'A&'"},
        {"&quot;&apos;", "'&quot;&apos;'"},
        {"a&#0;b", "'a'"},
        {"a&#x100;b", "'a'"},
        {"a&#;b", "'a'"},
        {"x&#65 &#66;", "'xA'"},
        {"&#x;", "''"},
    };
    for (const X& c : cases) {
        // Each case is checked once as element text and once as an attribute value, so both paths
        // decode alike.
        EXPECT_EQ(xml("<a>" + c.text + "</a>"), std::string("<a>") + c.shown + "</>") << c.text;
        EXPECT_EQ(xml("<a v=\"" + c.text + "\"/>"), std::string("<a v=") + c.shown + "/>") << c.text;
    }
    // "&#" with no ';' anywhere after it, many times over: one pass.
    std::string many;
    // 200000 copies of "&#1" with no ';' after any of them.
    for (int k = 0; k < 200000; k++) many += "&#1";
    // Every reference stays literal, so the shown form is the input plus the 8 bytes of "<a>'" and
    // "'</>".
    EXPECT_EQ(xml("<a>" + many + "</a>").size(), many.size() + 8);
    std::string amps;
    // Each "&amp;amp;" decodes once to "&amp;", and that result is never decoded again.
    for (int k = 0; k < 200000; k++) amps += "&amp;amp;";
    std::string decoded;
    for (int k = 0; k < 200000; k++) decoded += "&amp;";
    EXPECT_EQ(xml("<a>" + amps + "</a>"), "<a>'" + decoded + "'</>");
}

TEST_F(NatJson, XmlNestingIsBounded)
{
    auto nest = [](int n) {
        std::string text;
        for (int k = 0; k < n; k++) text += "<a>";
        for (int k = 0; k < n; k++) text += "</a>";
        return text;
    };
    std::string shown = xml(nest(1000));
    // 999 outer levels each show "<a>" and "</>" (6 bytes) and the innermost shows "<a/>" (4
    // bytes): 999 * 6 + 4.
    EXPECT_EQ(shown.size(), 999 * 6 + 4u);
    EXPECT_EQ(xml(nest(1001)), "nil");
    // Far past the bound the result is still nil, not a deep recursion.
    EXPECT_EQ(xml(nest(100000)), "nil");
    std::string opens;
    // 100000 unclosed openers, each carrying an attribute.
    for (int k = 0; k < 100000; k++) opens += "<b x=\"1\">";
    EXPECT_EQ(xml(opens), "nil");
}

// ---------------------------------------------------------------------------
// Fuzz: random and mutated outside text never faults, and every native
// leaves exactly one well-formed result.

struct Fuzzer {
    // A fixed seed gives the same inputs on every run, so a failure can be reproduced.
    std::mt19937 rng{12345};
    std::string random(size_t n, const std::string& alphabet)
    {
        std::string s;
        for (size_t k = 0; k < n; k++)
            s += alphabet.empty() ? (char)(rng() % 256) : alphabet[rng() % alphabet.size()];
        return s;
    }
    std::string mutate(std::string s)
    {
        // One to four edits per call.
        int edits = 1 + (int)(rng() % 4);
        for (int e = 0; e < edits; e++) {
            // A position from 0 to size inclusive, so an insert may land at the end.
            size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
            // Cases: overwrite a byte, insert a byte, erase 1 to 4 bytes (std::string clamps at
            // the end), cut the tail at the position, or copy up to 15 bytes taken from position
            // at/2 to the position.
            switch (rng() % 5) {
            case 0:
                if (at < s.size()) s[at] = (char)(rng() % 256);
                break;
            case 1: s.insert(at, 1, (char)(rng() % 256)); break;
            case 2:
                if (at < s.size()) s.erase(at, 1 + rng() % 4);
                break;
            case 3: s = s.substr(0, at); break;
            default: s.insert(at, s.substr(at / 2, rng() % 16)); break;
            }
        }
        return s;
    }
};

TEST_F(NatJson, FuzzParsers)
{
    Fuzzer f;
    // jsonSeeds starts empty and takes every corpus text below; xmlSeeds holds three documents.
    std::vector<std::string> jsonSeeds, xmlSeeds = {
        "<?xml version=\"1.0\"?><a x=\"1\" y=\"&lt;\">hi &amp; bye<b/>tail</a>",
        "<r><c k=\"&#x41;&#66;\">t&amp;amp;</c><d/></r>",
        "<a><b><c><d>deep</d></c></b></a>",
    };
    for (const JsonCase& c : JSON_PARSE_CASES) jsonSeeds.push_back(c.text.s());
    // Bytes that JSON's grammar uses, so random strings reach deeper into the parser than
    // arbitrary bytes do.
    const std::string jsonAlphabet = "{}[],:\"\\u0123456789abcdefeE+-. truefalsnl";
    const std::string xmlAlphabet = "<>/?=\"&#;x:ab1 \n";
    const int rounds = 3000;
    for (int k = 0; k < rounds; k++) {
        int32_t mark = thread->top;
        // Rounds cycle through alphabet text, a mutated corpus seed, and arbitrary bytes, each
        // under 64 bytes.
        std::string j = k % 3 == 0   ? f.random(f.rng() % 64, jsonAlphabet)
                        : k % 3 == 1 ? f.mutate(jsonSeeds[f.rng() % jsonSeeds.size()])
                                     : f.random(f.rng() % 64, "");
        Value v = call("strtojson", {S(j)});
        std::string shown = showJson(v);
        // Infinite numbers are skipped because they print null and would not read back the same.
        if (v != NIL && shown.find("inf") == std::string::npos) {
            // Whatever parses (short of an infinite number) prints as JSON that reads back the same.
            Value text = call("jsontostr", {v});
            ASSERT_NE(text, NIL) << j;
            EXPECT_EQ(showJson(call("strtojson", {text})), shown) << j;
        }
        std::string x = k % 2 ? f.random(f.rng() % 80, xmlAlphabet) : f.mutate(xmlSeeds[f.rng() % xmlSeeds.size()]);
        // The tree is only rendered: the check is that parsing and rendering finish on any input.
        showXml(call("strtoxml", {S(x)}));
        // Dropping to the mark keeps 3000 rounds of results off the stack.
        dropTo(mark);
    }
}

TEST_F(NatJson, FuzzUnzipWordsAndUrls)
{
    Fuzzer f;
    std::string text = "LZW streams from mutated packs, abcabcabcabcabc, and words with \\$41 escapes\n";
    // Six doublings give 64 copies of the line, long enough for repeated phrases to matter.
    for (int k = 0; k < 6; k++) text += text;
    Value packed = call("zip", {S(text)});
    std::string seed = bytes(packed);
    // Packed output starts with 'Z', so the random inputs below also start with it and reach the
    // decoder past that first byte.
    ASSERT_EQ(seed[0], 'Z');
    const int rounds = 2000;
    for (int k = 0; k < rounds; k++) {
        int32_t mark = thread->top;
        std::string z = k % 2 ? f.mutate(seed) : "Z" + f.random(f.rng() % 200, "");
        Value r = call("unzip", {S(z)});
        if (r != NIL) {
            // Whatever unzip accepts must be a string with a sane length.
            EXPECT_GE(valStrLength(r), 0);
        }
        // Odd rounds draw from bytes that word escapes and separators use; even rounds use any
        // byte.
        std::string w = k % 2 ? f.random(f.rng() % 60, "\\$?_nz09af \t\r\nx") : f.random(f.rng() % 60, "");
        Value lines = call("wordextr", {S(w)});
        showLines(lines);
        // Whatever the words, they build back into text that reads the same.
        Value built = call("wordbuild", {lines});
        EXPECT_EQ(showLines(call("wordextr", {built})), showLines(lines)) << w;
        std::string u = k % 2 ? f.random(f.rng() % 40, "%+0aF9g ") : f.random(f.rng() % 40, "");
        // urltostr on raw text only has to finish; the result is not checked.
        call("urltostr", {S(u)});
        Value url = call("strtourl", {S(u)});
        // Converting to a URL and back gives the original text for every input drawn here.
        EXPECT_EQ(bytes(call("urltostr", {url})), u);
        call("lineextr", {S(w)});
        dropTo(mark);
    }
    // Drains whatever the natives logged during the rounds.
    takeLog();
}

}  // namespace
