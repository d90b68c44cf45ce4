// String helpers and character-set conversions. Expected bytes of valid
// text come from Python's codecs (latin-1, utf-8, utf-16-le with
// surrogatepass); the rows marked "system" follow this runtime's own rules
// for bytes that are not valid UTF-8.
#include "util/util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

std::string fromHex(const char* text)
{
    std::string bytes;
    for (size_t i = 0; text[i] && text[i + 1]; i += 2)
        bytes += (char)std::stoi(std::string(text + i, 2), nullptr, 16);
    return bytes;
}

std::string toHex(const char* bytes, int64_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (int64_t i = 0; i < n; i++) {
        unsigned char c = (unsigned char)bytes[i];
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

// The input in a heap block of exactly its size: the sanitizer build
// catches any read past the end.
struct Exact {
    std::unique_ptr<char[]> data;
    int64_t size;
    explicit Exact(const std::string& bytes) : data(new char[bytes.size()]), size((int64_t)bytes.size())
    {
        memcpy(data.get(), bytes.data(), bytes.size());
    }
};

struct Row {
    const char* input;
    const char* expected;   // null: the conversion gives null
};

typedef char* (*Plain)(const char*, int64_t, int64_t*);
typedef char* (*Replacing)(const char*, int64_t, int, int64_t*);

// Runs one conversion on a row: checks the bytes, the length and the NULs.
void check(const Row& row, int nuls, char* (*convert)(const char*, int64_t, int64_t*, const void*),
           const void* function)
{
    Exact input(fromHex(row.input));
    int64_t length = -7;
    char* result = convert(input.data.get(), input.size, &length, function);
    if (!row.expected) {
        EXPECT_EQ(nullptr, result) << row.input;
        stringRelease(result);
        return;
    }
    ASSERT_NE(nullptr, result) << row.input;
    EXPECT_EQ(row.expected, toHex(result, length)) << row.input;
    for (int i = 0; i < nuls; i++) EXPECT_EQ(0, result[length + i]) << row.input;
    stringRelease(result);
    // The length out parameter is optional.
    result = convert(input.data.get(), input.size, nullptr, function);
    ASSERT_NE(nullptr, result);
    stringRelease(result);
}

char* callPlain(const char* bytes, int64_t n, int64_t* length, const void* f)
{
    return ((Plain)f)(bytes, n, length);
}

char* callReplacingLatin(const char* bytes, int64_t n, int64_t* length, const void* f)
{
    return ((Replacing)f)(bytes, n, 0x3F, length);
}

char* callReplacingUnit(const char* bytes, int64_t n, int64_t* length, const void* f)
{
    return ((Replacing)f)(bytes, n, 0xFFFD, length);
}

TEST(UtilConvert, LatinToU8)
{
    const Row rows[] = {
        {"", ""},
        {"616263", "616263"},
        {"e9", "c3a9"},
        {"610062", "610062"},
        {"7f80bfc0ff", "7fc280c2bfc380c3bf"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f202122232425262728292a2b2c2d2e"
         "2f303132333435363738393a3b3c3d3e3f404142434445464748494a4b4c4d4e4f505152535455565758595a5b5c5d"
         "5e5f606162636465666768696a6b6c6d6e6f707172737475767778797a7b7c7d7e7f808182838485868788898a8b8c"
         "8d8e8f909192939495969798999a9b9c9d9e9fa0a1a2a3a4a5a6a7a8a9aaabacadaeafb0b1b2b3b4b5b6b7b8b9babb"
         "bcbdbebfc0c1c2c3c4c5c6c7c8c9cacbcccdcecfd0d1d2d3d4d5d6d7d8d9dadbdcdddedfe0e1e2e3e4e5e6e7e8e9ea"
         "ebecedeeeff0f1f2f3f4f5f6f7f8f9fafbfcfdfeff",
         "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f202122232425262728292a2b2c2d2e"
         "2f303132333435363738393a3b3c3d3e3f404142434445464748494a4b4c4d4e4f505152535455565758595a5b5c5d"
         "5e5f606162636465666768696a6b6c6d6e6f707172737475767778797a7b7c7d7e7fc280c281c282c283c284c285c2"
         "86c287c288c289c28ac28bc28cc28dc28ec28fc290c291c292c293c294c295c296c297c298c299c29ac29bc29cc29d"
         "c29ec29fc2a0c2a1c2a2c2a3c2a4c2a5c2a6c2a7c2a8c2a9c2aac2abc2acc2adc2aec2afc2b0c2b1c2b2c2b3c2b4c2"
         "b5c2b6c2b7c2b8c2b9c2bac2bbc2bcc2bdc2bec2bfc380c381c382c383c384c385c386c387c388c389c38ac38bc38c"
         "c38dc38ec38fc390c391c392c393c394c395c396c397c398c399c39ac39bc39cc39dc39ec39fc3a0c3a1c3a2c3a3c3"
         "a4c3a5c3a6c3a7c3a8c3a9c3aac3abc3acc3adc3aec3afc3b0c3b1c3b2c3b3c3b4c3b5c3b6c3b7c3b8c3b9c3bac3bb"
         "c3bcc3bdc3bec3bf"},
    };
    for (const Row& row : rows) check(row, 1, callPlain, (const void*)stringLatinToU8);
}

TEST(UtilConvert, U8ToLatin)
{
    const Row rows[] = {
        {"", ""},
        {"636166c3a9", "636166e9"},
        {"c3bfc480", "ff3f"},        // U+0100 does not fit
        {"e282ac", "3f"},            // euro sign
        {"f09f9880", "3f"},          // outside the BMP: one replacement
        {"00c3a900", "00e900"},
        // system: bytes that start no sequence are copied
        {"80bff8ff41", "80bff8ff41"},
        // a sequence cut short ends at the byte that cut it, read on its own
        {"c341", "c041"},
        {"41e28242", "413f42"},
        // overlong forms and surrogate halves are no characters
        {"c0af", "3f"},
        {"c1bf", "3f"},
        {"eda080", "3f"},
        // system: sequences cut by the end complete with zero bits
        {"61c3", "61c0"},
        {"61e282", "613f"},
        {"f0", "3f"},
    };
    for (const Row& row : rows) check(row, 1, callReplacingLatin, (const void*)stringU8ToLatin);
}

TEST(UtilConvert, LatinToU16)
{
    const Row rows[] = {
        {"", ""},
        {"41e9ff00", "4100e900ff000000"},
        {"80", "8000"},
    };
    for (const Row& row : rows) check(row, 2, callPlain, (const void*)stringLatinToU16);
}

TEST(UtilConvert, U16ToLatin)
{
    const Row rows[] = {
        {"", ""},
        {"4100e9002003", "41e93f"},
        {"3dd800de", "3f3f"},   // each surrogate half on its own
        {"410041", nullptr},    // odd length
        {"41", nullptr},
    };
    for (const Row& row : rows) check(row, 1, callReplacingLatin, (const void*)stringU16ToLatin);
}

TEST(UtilConvert, U8ToU16)
{
    const Row rows[] = {
        {"", ""},
        {"616263", "610062006300"},
        {"61c3a9e282ac", "6100e900ac20"},
        {"dfbfe0a080efbfbf", "ff070008ffff"},
        {"78f09f988079", "7800fdff7900"},   // 4 bytes: the replacement unit
        // system: a byte that starts no sequence gives 0xFF00 + byte
        {"80bff8ff", "80ffbffff8ffffff"},
        // system: sequences cut by the end complete with zero bits
        {"c3", "c000"},
        {"e282", "8020"},
        {"f09f98", "fdff"},
        // overlong forms and encoded surrogate halves give the replacement
        {"c0af", "fdff"},
        {"e080af", "fdff"},
        {"eda0bd", "fdff"},
        {"eda0bdedb880", "fdfffdff"},
        // a sequence cut short ends at the byte that cut it
        {"e24142", "002041004200"},
    };
    for (const Row& row : rows) check(row, 2, callReplacingUnit, (const void*)stringU8ToU16);
}

TEST(UtilConvert, U16ToU8)
{
    const Row rows[] = {
        {"", ""},
        {"41007f00", "417f"},
        {"8000ff07", "c280dfbf"},
        {"0008ac20ffff", "e0a080e282acefbfbf"},
        {"3dd800de", "eda0bdedb880"},   // surrogate halves apart, 3 bytes each
        {"00004100", "0041"},
        {"410042", nullptr},
    };
    for (const Row& row : rows) check(row, 1, callPlain, (const void*)stringU16ToU8);
}

TEST(UtilConvert, NullInputGivesNull)
{
    int64_t length = 5;
    EXPECT_EQ(nullptr, stringLatinToU8(nullptr, 3, &length));
    EXPECT_EQ(nullptr, stringU8ToLatin(nullptr, 3, '?', &length));
    EXPECT_EQ(nullptr, stringLatinToU16(nullptr, 3, &length));
    EXPECT_EQ(nullptr, stringU16ToLatin(nullptr, 2, '?', &length));
    EXPECT_EQ(nullptr, stringU8ToU16(nullptr, 3, 0xFFFD, &length));
    EXPECT_EQ(nullptr, stringU16ToU8(nullptr, 2, &length));
    // Lengths whose result would not fit are refused, not wrapped.
    EXPECT_EQ(nullptr, stringLatinToU8("a", -1, &length));
    EXPECT_EQ(nullptr, stringLatinToU16("a", INT64_MAX / 2, &length));
    EXPECT_EQ(nullptr, stringU16ToU8("aa", INT64_MAX - 1, &length));
    EXPECT_EQ(5, length);
}

TEST(UtilCharU8, Decodes)
{
    struct Case {
        const char* bytes;
        int64_t available;   // -1: the whole row
        int code;
        int length;
    } cases[] = {
        // valid sequences (Python: ord of the decoded character)
        {"41", -1, 65, 1},
        {"c3a9", -1, 233, 2},
        {"e282ac", -1, 8364, 3},
        {"f09f9880", -1, 128512, 4},
        {"dfbf", -1, 2047, 2},
        {"e0a080", -1, 2048, 3},
        {"f48fbfbf", -1, 1114111, 4},
        {"00", -1, 0, 1},
        // system: a byte that starts no sequence reads as a signed byte
        {"80", -1, -128, 1},
        {"bf", -1, -65, 1},
        {"f8", -1, -8, 1},
        {"ff", -1, -1, 1},
        // system: a sequence cut short by a byte that continues nothing or
        // by the end of the range: its missing bits read as 0
        {"c341", -1, 0xC0, 1},
        {"e28241", -1, 0x2080, 2},
        {"c3", -1, 0xC0, 1},
        {"e282ac", 2, 0x2080, 2},
        // no characters: overlong forms, surrogate halves, beyond U+10FFFF
        {"c0af", -1, CHAR_U8_INVALID, 2},
        {"e080af", -1, CHAR_U8_INVALID, 3},
        {"f08080af", -1, CHAR_U8_INVALID, 4},
        {"eda080", -1, CHAR_U8_INVALID, 3},
        {"edbfbf", -1, CHAR_U8_INVALID, 3},
        {"f4908080", -1, CHAR_U8_INVALID, 4},
        {"f09f9880", 1, CHAR_U8_INVALID, 1},
        {"ed9fbf", -1, 0xD7FF, 3},
        {"ee8080", -1, 0xE000, 3},
        {"", -1, 0, 1},
    };
    for (const Case& c : cases) {
        std::string bytes = fromHex(c.bytes);
        if (c.available >= 0) bytes.resize((size_t)c.available);
        Exact input(bytes);
        int length = 0;
        EXPECT_EQ(c.code, charU8(input.data.get(), input.size, &length)) << c.bytes;
        EXPECT_EQ(c.length, length) << c.bytes;
        EXPECT_EQ(c.code, charU8(input.data.get(), input.size, nullptr)) << c.bytes;
    }
}

TEST(UtilLength, Counts)
{
    struct Case {
        const char* bytes;
        int64_t u8;
        int64_t u16;
    } cases[] = {
        {"", 0, 0},
        {"616263", 3, 0},
        {"c3a9e282ac", 2, 0},
        {"f09f9880", 1, 2},
        {"80bf", 2, 1},
        {"c3", 1, 0},       // a cut sequence still counts
        {"41e2", 2, 1},
        {"e2e2e2", 3, 0},   // each lead byte cuts the sequence before it
        {"c341", 2, 1},
    };
    for (const Case& c : cases) {
        Exact input(fromHex(c.bytes));
        EXPECT_EQ(c.u8, stringLengthU8(input.data.get(), input.size)) << c.bytes;
        EXPECT_EQ(c.u16, stringLengthU16(input.data.get(), input.size)) << c.bytes;
        EXPECT_EQ(input.size, stringLengthLatin(input.data.get(), input.size)) << c.bytes;
    }
}

// Expected: whether Python's strict utf-8 codec decodes the bytes.
TEST(UtilValidU8, Strict)
{
    struct Case {
        const char* bytes;
        int valid;
    } cases[] = {
        {"", 1},
        {"616263", 1},
        {"436166c3a920e298952044d0bfd180d0b8d0b2d0b5d182", 1},
        {"00", 1},
        {"7f", 1},
        {"c3a9", 1},
        {"e282ac", 1},
        {"f09f9880", 1},
        {"f48fbfbf", 1},
        {"ed9fbf", 1},
        {"ee8080", 1},
        {"41c3a942", 1},
        // Latin-1 text
        {"e9", 0},
        {"436166e9", 0},
        // bytes that start nothing
        {"80", 0},
        {"bf", 0},
        {"ff", 0},
        {"f8888080", 0},
        // overlong forms, surrogate halves, beyond U+10FFFF
        {"c0af", 0},
        {"c1bf", 0},
        {"e080af", 0},
        {"f08080af", 0},
        {"eda080", 0},
        {"edbfbf", 0},
        {"f4908080", 0},
        {"f5808080", 0},
        // cut short by the end or by a byte that continues nothing
        {"c3", 0},
        {"e282", 0},
        {"f09f98", 0},
        {"41e282", 0},
        {"c341", 0},
        {"e28241", 0},
        {"c3a9c3", 0},
    };
    for (const Case& c : cases) {
        Exact input(fromHex(c.bytes));
        EXPECT_EQ(c.valid, stringValidU8(input.data.get(), input.size)) << c.bytes;
    }
    EXPECT_EQ(1, stringValidU8(nullptr, 0));
    EXPECT_EQ(0, stringValidU8(nullptr, 3));
}

TEST(UtilString, CopiesAndCats)
{
    EXPECT_EQ(nullptr, stringCopy(nullptr));
    EXPECT_EQ(nullptr, stringBinaryCopy(nullptr, 3));
    const char* text = "abc";
    char* copy = stringCopy(text);
    ASSERT_NE(nullptr, copy);
    EXPECT_NE(text, copy);
    EXPECT_STREQ("abc", copy);
    stringRelease(copy);

    char* binary = stringBinaryCopy("a\0b", 3);
    ASSERT_NE(nullptr, binary);
    EXPECT_EQ(0, memcmp("a\0b\0", binary, 4));
    stringRelease(binary);

    struct Case {
        const char* first;
        const char* second;
        const char* expected;
    } cases[] = {
        {"ab", "cd", "abcd"}, {nullptr, "cd", "cd"}, {"ab", nullptr, "ab"},
        {nullptr, nullptr, nullptr}, {"", "", ""},
    };
    for (const Case& c : cases) {
        for (int flags = 0; flags < 4; flags++) {
            char* first = stringCopy(c.first);
            char* second = stringCopy(c.second);
            char* result = stringCat(first, flags & 1, second, flags & 2);
            if (c.expected)
                EXPECT_STREQ(c.expected, result);
            else
                EXPECT_EQ(nullptr, result);
            // Flagged inputs were freed by stringCat; the leak checker of the
            // sanitizer build sees any that was not.
            if (!(flags & 1)) stringRelease(first);
            if (!(flags & 2)) stringRelease(second);
            stringRelease(result);
        }
    }
}

TEST(UtilString, RemoveBackslash)
{
    char* kept = stringCopy("a\\b\\\\c/d");
    char* result = stringRemoveBackslash(kept, 0);
    EXPECT_STREQ("a/b//c/d", result);
    EXPECT_STREQ("a\\b\\\\c/d", kept);
    stringRelease(result);
    result = stringRemoveBackslash(kept, 1);
    EXPECT_STREQ("a/b//c/d", result);
    stringRelease(result);
    EXPECT_EQ(nullptr, stringRemoveBackslash(nullptr, 1));
    stringRelease(nullptr);
}

}  // namespace
