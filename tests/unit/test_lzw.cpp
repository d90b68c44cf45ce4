// LZW coder: pinned streams, round trips across every width change and
// clear code, and rejection of bad streams without reading out of bounds.
#include "util/buffer.h"
#include "util/lzw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct BufferDeleter {
    void operator()(ByteBuffer* buffer) const { bufferDelete(buffer); }
};
using Buffer = std::unique_ptr<ByteBuffer, BufferDeleter>;

std::string bytesOf(ByteBuffer* buffer)
{
    return std::string(bufferGetstart(buffer), (size_t)bufferGetsize(buffer));
}

// Packs through Yzip; the input lies in an exact-size heap block so that any
// read past its end is caught by the sanitizer build.
std::string zip(const std::string& input)
{
    std::unique_ptr<char[]> exact(new char[input.size()]);
    memcpy(exact.get(), input.data(), input.size());
    Buffer out(bufferCreate());
    EXPECT_EQ(0, Yzip(exact.get(), (int64_t)input.size(), out.get()));
    return bytesOf(out.get());
}

// Unpacks through Yunzip; the result code goes to *status.
std::string unzip(const std::string& stream, int* status)
{
    std::unique_ptr<char[]> exact(new char[stream.size()]);
    memcpy(exact.get(), stream.data(), stream.size());
    Buffer out(bufferCreate());
    *status = Yunzip(exact.get(), (int64_t)stream.size(), out.get());
    return bytesOf(out.get());
}

std::string hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char c : bytes) {
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

uint64_t fnv1a(const std::string& bytes)
{
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : bytes) h = (h ^ c) * 0x100000001b3ull;
    return h;
}

// Blocks of 4096 bytes alternate between a six-letter alphabet (long
// matches) and arbitrary bytes (many short entries).
std::string variedInput(size_t n)
{
    uint32_t x = 12345;
    std::string out;
    for (size_t i = 0; i < n; i++) {
        x = x * 1103515245u + 12345u;
        uint32_t r = (x >> 16) & 0x7FFF;
        out += (char)((i / 4096) % 2 ? r & 255 : 97 + r % 6);
    }
    return out;
}

// Writes codes most significant bit first at the decoder's widths,
// counting the dictionary the way the decoder does.
struct StreamWriter {
    std::string bytes;
    uint64_t bits = 0;
    int pending = 0;
    int count = 258;
    bool started = false;

    void put(int code, int width)
    {
        bits = (bits << width) | (uint64_t)code;
        pending += width;
        while (pending >= 8) {
            pending -= 8;
            bytes += (char)((bits >> pending) & 255);
        }
    }
    void code(int value)
    {
        int width = count <= 510 ? 9 : count <= 1022 ? 10 : count <= 2046 ? 11 : 12;
        put(value, width);
        if (value == 256) {
            count = 258;
            started = false;
        } else if (value != 257) {
            if (started && count < 4096) count++;
            started = true;
        }
    }
    std::string finish()
    {
        code(257);
        if (pending) bytes += (char)((bits << (8 - pending)) & 255);
        return bytes;
    }
};

TEST(Lzw, PinnedStreams)
{
    EXPECT_EQ("8080", hex(zip("")));
    EXPECT_EQ("30986020", hex(zip("aa")));
    int status = 1;
    EXPECT_EQ("", unzip(std::string("\x80\x80", 2), &status));
    EXPECT_EQ(0, status);
    EXPECT_EQ("aa", unzip(std::string("\x30\x98\x60\x20", 4), &status));
    EXPECT_EQ(0, status);
}

// Expected streams from an independent packer written from the format
// description (length and FNV-1a hash of the whole stream).
TEST(Lzw, StreamsMatchIndependentPacker)
{
    struct Case {
        std::string input;
        size_t packedLength;
        uint64_t packedHash;
        const char* packedHex;   // whole stream when short
    } cases[] = {
        {"abcabcabcabcabcabcabcabc", 14, 0x1accc12899eb549dull, "30988c7028240e0b0883c28c7010"},
        // Crosses widths 9 to 12 and holds 10 clear codes.
        {variedInput(60000), 54273, 0xcb83f91425b71a73ull, nullptr},
        // One repeated byte: the decoder meets codes equal to its next entry.
        {std::string(100000, 'x'), 529, 0x0c4cba7b4a2cfb95ull, nullptr},
    };
    for (const Case& c : cases) {
        std::string packed = zip(c.input);
        EXPECT_EQ(c.packedLength, packed.size());
        EXPECT_EQ(c.packedHash, fnv1a(packed));
        if (c.packedHex) {
            EXPECT_EQ(c.packedHex, hex(packed));
        }
        int status = 1;
        EXPECT_TRUE(unzip(packed, &status) == c.input);
        EXPECT_EQ(0, status);
    }
}

TEST(Lzw, RoundTrips)
{
    std::string everyByte;
    for (int i = 0; i < 256; i++) everyByte += (char)i;
    std::string nuls(5000, '\0');
    std::string pairs;
    for (int i = 0; i < 20000; i++) pairs += (char)(i % 2 ? 0xFF : 0x00);
    std::string inputs[] = {"a", "ab", "aaa", "abababababa", everyByte, everyByte + everyByte, nuls,
                            pairs, variedInput(200000), std::string(1 << 20, 'z')};
    for (const std::string& input : inputs) {
        int status = 1;
        EXPECT_TRUE(unzip(zip(input), &status) == input) << "length " << input.size();
        EXPECT_EQ(0, status);
    }
}

TEST(Lzw, AppendsToExistingOutput)
{
    Buffer out(bufferCreate());
    bufferAddstr(out.get(), "ZZ", 2);
    EXPECT_EQ(0, Yzip("aa", 2, out.get()));
    EXPECT_EQ("5a5a30986020", hex(bytesOf(out.get())));
    Buffer back(bufferCreate());
    bufferAddchar(back.get(), 'Q');
    EXPECT_EQ(0, Yunzip(bufferGetstart(out.get()) + 2, 4, back.get()));
    EXPECT_EQ("Qaa", bytesOf(back.get()));
}

TEST(Lzw, BytesAfterEndCodeIgnored)
{
    int status = 1;
    std::string stream = zip("hello hello hello") + std::string("\xFF\x00\x12", 3);
    EXPECT_EQ("hello hello hello", unzip(stream, &status));
    EXPECT_EQ(0, status);
}

TEST(Lzw, CutShortStreamsRejected)
{
    std::string input = variedInput(9000);
    std::string packed = zip(input);
    // Every proper prefix lacks the end code; what was unpacked is a prefix.
    for (size_t n = 0; n < packed.size(); n += (n < 64 ? 1 : 97)) {
        int status = 0;
        std::string out = unzip(packed.substr(0, n), &status);
        EXPECT_EQ(-1, status) << "cut at " << n;
        EXPECT_EQ(0u, input.compare(0, out.size(), out)) << "cut at " << n;
    }
    int status = 0;
    unzip(packed.substr(0, packed.size() - 1), &status);
    EXPECT_EQ(-1, status);
    EXPECT_EQ("", unzip("", &status));
    EXPECT_EQ(-1, status);
}

TEST(Lzw, BadCodesRejected)
{
    struct Case {
        const char* name;
        std::vector<int> codes;
        const char* unpackedBefore;
    } cases[] = {
        {"first code is an entry", {258}, ""},
        {"first code far above", {511}, ""},
        {"far above the next entry", {'a', 'b', 300}, "ab"},
        {"one above the next entry", {'a', 'b', 260}, "ab"},
        {"first code after clear is an entry", {'a', 'b', 256, 258}, "ab"},
    };
    for (const Case& c : cases) {
        StreamWriter writer;
        for (int code : c.codes) writer.code(code);
        int status = 0;
        std::string out = unzip(writer.finish(), &status);
        EXPECT_EQ(-1, status) << c.name;
        EXPECT_EQ(c.unpackedBefore, out) << c.name;
    }
}

TEST(Lzw, HandBuiltStreamsAccepted)
{
    struct Case {
        const char* name;
        std::vector<int> codes;
        const char* unpacked;
    } cases[] = {
        {"only the end code", {}, ""},
        {"clear first", {256, 'a'}, "a"},
        {"code equal to the next entry", {'a', 258, 259}, "aaaaaa"},
        {"entry made from two bytes", {'a', 'b', 258}, "abab"},
        {"clear then entries anew", {'a', 'b', 256, 'c', 'd', 258}, "abcdcd"},
    };
    for (const Case& c : cases) {
        StreamWriter writer;
        for (int code : c.codes) writer.code(code);
        int status = 1;
        EXPECT_EQ(c.unpacked, unzip(writer.finish(), &status)) << c.name;
        EXPECT_EQ(0, status) << c.name;
    }
}

// Without a clear code the decoder's dictionary fills up: further codes
// still decode, nothing more is added, widths stay at 12 bits.
TEST(Lzw, FullDictionaryKeepsDecoding)
{
    StreamWriter writer;
    std::string expected;
    for (int i = 0; i < 4000; i++) {
        int byte = 'a' + i % 3;
        writer.code(byte);
        expected += (char)byte;
    }
    ASSERT_EQ(4096, writer.count);
    writer.code(258);   // the first entry: "ab"
    expected += "ab";
    writer.code(4095);  // the last entry stored
    // Entry 4095 joined the code before it ('a' + 3837 % 3) to the first
    // byte of the code that made it ('a' + 3838 % 3).
    expected += "ab";
    int status = 1;
    EXPECT_TRUE(unzip(writer.finish(), &status) == expected);
    EXPECT_EQ(0, status);
}

// Damaged streams either decode or fail; the sanitizer build checks that
// none reads or writes out of bounds.
TEST(Lzw, DamagedStreamsStayInBounds)
{
    std::string packed = zip(variedInput(20000));
    uint32_t x = 99;
    for (int round = 0; round < 300; round++) {
        std::string damaged = packed;
        for (int k = 0; k < 1 + round % 4; k++) {
            x = x * 1103515245u + 12345u;
            size_t at = (x >> 8) % damaged.size();
            damaged[at] = (char)(damaged[at] ^ (1 + ((x >> 3) & 0xFE)));
        }
        int status = 0;
        unzip(damaged, &status);
        EXPECT_TRUE(status == 0 || status == -1);
    }
}

TEST(Lzw, StepFunctions)
{
    LzwCoder coder;
    memset(&coder, 0, sizeof coder);
    ASSERT_EQ(0, Yopendict(&coder, LZW_CAPACITY));
    Yinidict(&coder);
    EXPECT_EQ(258, coder.count);
    EXPECT_EQ(-1, coder.prefix);
    EXPECT_EQ(-1, Yfindmotif(&coder, 'a', 'b'));
    int ab = Yadddict(&coder, 'b', 'a');
    int ac = Yadddict(&coder, 'c', 'a');
    int abc = Yadddict(&coder, 'c', ab);
    EXPECT_EQ(258, ab);
    EXPECT_EQ(ab, Yfindmotif(&coder, 'a', 'b'));
    EXPECT_EQ(ac, Yfindmotif(&coder, 'a', 'c'));
    EXPECT_EQ(abc, Yfindmotif(&coder, ab, 'c'));
    EXPECT_EQ(-1, Yfindmotif(&coder, ac, 'c'));
    EXPECT_EQ('a', Ybigfather(&coder, abc));
    // Newest child first.
    EXPECT_EQ(ac, coder.entries['a'].child);
    EXPECT_EQ(ab, coder.entries[ac].sibling);
    while (coder.count < LZW_CAPACITY) Yadddict(&coder, 'x', 'y');
    EXPECT_EQ(-1, Yadddict(&coder, 'x', 'y'));
    Yclosedict(&coder);
}

}  // namespace
