// Image readers and writers: files built byte by byte (test_image_cases.py)
// and what each reader must make of them, the quantiser against a model of
// median cut, writers checked by decoding their output with the libraries'
// plain interfaces, and mutated files that must give null or a sane image.
#include "graphics/image.h"

#include <gif_lib.h>
#include <png.h>

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

enum Reader { READER_BMP, READER_PNG, READER_GIF, READER_JPG };

// One fixture for a single reader: the bytes of the file, whether that reader must accept them,
// and when it does, the size and the pixels it must return, four bytes per pixel in the order
// blue, green, red, alpha.
struct ImageReadCase {
    const char* name;
    Reader reader;
    const char* data;     // hex
    int ok;
    int32_t width;
    int32_t height;
    const char* pixels;   // hex, blue green red alpha
    int checkAlpha;
};

// Expected values for one GIF frame; keyColor packs blue in the low byte, then green, then red
// (0x302010 is blue 0x10, green 0x20, red 0x30), and a negative keyColor means the frame has no
// key colour.
struct GifFrameCase {
    int32_t left, top, width, height, keyColor, delay, disposal;
    const char* pixels;
};

// An animated GIF fixture; frames points at frameCount entries, and the decoded list must hold
// exactly that many, in the same order.
struct GifAnimatedCase {
    const char* name;
    const char* data;
    int ok;
    int32_t width, height, background;
    int frameCount;
    const GifFrameCase* frames;
};

// wanted is the map capacity handed in as the count, count is the number of colours the quantiser
// must report back, map is the whole wanted * 3 byte map as hex, and indexes holds one byte per
// pixel.
struct QuantizeCase {
    const char* name;
    int32_t width, height;
    int wanted;
    const char* pixels;
    int count;
    const char* map;
    const char* indexes;
};

#include "test_image_cases.inc"

typedef std::vector<uint8_t> Bytes;

// Turns hex text into bytes, two digits per byte, so "0aff" gives {0x0a, 0xff}; an empty string
// gives no bytes and a lone trailing digit is dropped.
Bytes unhex(const char* text)
{
    Bytes out;
    // text[i] is tested before text[i + 1], so the loop never reads past the terminating zero.
    for (size_t i = 0; text[i] && text[i + 1]; i += 2) {
        char pair[3] = {text[i], text[i + 1], 0};
        out.push_back((uint8_t)strtoul(pair, nullptr, 16));
    }
    return out;
}

// The input in a block of exactly its size, so that the sanitizer build
// catches any read past its end.
struct Exact {
    std::unique_ptr<uint8_t[]> block;
    size_t size;
    // An empty input still gets a one byte block, so the reader is handed a real pointer while
    // size stays 0.
    explicit Exact(const Bytes& bytes) : block(new uint8_t[bytes.size() ? bytes.size() : 1]), size(bytes.size())
    {
        if (size) memcpy(block.get(), bytes.data(), size);
    }
};

// A reader takes the file bytes and their length, writes the width and height, and returns the
// pixel buffer or null.
typedef uint8_t* (*ReadFn)(const uint8_t*, size_t, int32_t*, int32_t*);
typedef void (*ReleaseFn)(uint8_t*);
// Both tables are indexed by Reader, so their order must match the enum; each buffer must be freed
// by the release at the same index.
const ReadFn readers[] = {stdloadBmp, stdloadPng, stdloadGif, stdloadJpg};
const ReleaseFn releases[] = {stdloadBmpRelease, stdloadPngRelease, stdloadGifRelease, stdloadJpgRelease};

// Runs a reader; the pixels come back as bytes, or ok is false.
struct Loaded {
    bool ok = false;
    int32_t width = -1, height = -1;
    Bytes pixels;
};

// The number of bytes copied comes from the width and height the reader reports, so a reader that
// reports more pixels than it allocated is caught here by the sanitizer build.
Loaded load(int reader, const Bytes& bytes)
{
    Exact in(bytes);
    Loaded r;
    uint8_t* p = readers[reader](in.block.get(), in.size, &r.width, &r.height);
    if (p) {
        r.ok = true;
        // The casts to size_t come before the multiplication, so the product is not formed in
        // 32-bit int arithmetic.
        r.pixels.assign(p, p + (size_t)r.width * (size_t)r.height * 4);
        releases[reader](p);
    }
    return r;
}

// Hides whatever the readers print on stderr; the captured text is thrown away.
Loaded loadQuiet(int reader, const Bytes& bytes)
{
    testing::internal::CaptureStderr();
    Loaded r = load(reader, bytes);
    testing::internal::GetCapturedStderr();
    return r;
}

// Lowercase hex with the high nibble first, the same form as the fixture strings, so a failed
// comparison reads like the fixture text.
std::string hexOf(const uint8_t* p, size_t n)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; i++) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

// Pixels compared as hex text; without checkAlpha only blue, green, red.
void expectPixels(const Bytes& expected, const Bytes& got, bool checkAlpha, const char* name)
{
    // A failed ASSERT inside this void helper returns only from the helper; the calling test goes
    // on to its next case.
    ASSERT_EQ(expected.size(), got.size()) << name;
    Bytes a = expected, b = got;
    // Every fourth byte starting at index 3 is an alpha byte; both copies set it to 0, so only
    // blue, green and red can differ.
    if (!checkAlpha)
        for (size_t i = 3; i < a.size(); i += 4) a[i] = b[i] = 0;
    EXPECT_EQ(hexOf(a.data(), a.size()), hexOf(b.data(), b.size())) << name;
}

TEST(ImageRead, FixturesGiveTheirPixelsOrNull)
{
    for (const ImageReadCase& c : imageReadCases) {
        // ok must match first, because width, height and pixels mean nothing when the reader
        // refused the file.
        Loaded r = loadQuiet(c.reader, unhex(c.data));
        ASSERT_EQ(c.ok != 0, r.ok) << c.name;
        if (!c.ok) continue;
        EXPECT_EQ(c.width, r.width) << c.name;
        EXPECT_EQ(c.height, r.height) << c.name;
        expectPixels(unhex(c.pixels), r.pixels, c.checkAlpha != 0, c.name);
    }
}

// The natives offer bytes to every reader in turn: a reader must refuse the
// files of the others.
TEST(ImageRead, ReadersRefuseOtherFormats)
{
    for (const ImageReadCase& c : imageReadCases) {
        // Only accepted fixtures are offered to the other readers; a refused fixture says nothing
        // about which format it belongs to.
        if (!c.ok) continue;
        Bytes bytes = unhex(c.data);
        for (int reader = READER_BMP; reader <= READER_JPG; reader++) {
            if (reader == c.reader) continue;
            EXPECT_FALSE(loadQuiet(reader, bytes).ok) << c.name << " reader " << reader;
        }
    }
}

TEST(ImageRead, NothingGivesNull)
{
    for (int reader = READER_BMP; reader <= READER_JPG; reader++) {
        // The sizes start at 7 only to give the readers real output pointers; they are not checked
        // afterwards.
        int32_t w = 7, h = 7;
        testing::internal::CaptureStderr();
        EXPECT_EQ(nullptr, readers[reader](nullptr, 0, &w, &h)) << reader;
        testing::internal::GetCapturedStderr();
    }
    // The animated reader has no width or height outputs; its sizes live in the returned GifPict.
    EXPECT_EQ(nullptr, stdloadGifAnimated(nullptr, 0));
    // Every release function accepts null.
    for (ReleaseFn f : releases) f(nullptr);
    stdloadGifAnimatedRelease(nullptr);
    stdmakeGifRelease(nullptr);
    stdmakeJpgRelease(nullptr);
    stdmakePngRelease(nullptr);
}

TEST(ImageGifAnimated, FramesKeysDelaysAndDisposals)
{
    for (const GifAnimatedCase& c : gifAnimatedCases) {
        Exact in(unhex(c.data));
        GifPict* pict = stdloadGifAnimated(in.block.get(), in.size);
        ASSERT_EQ(c.ok != 0, pict != nullptr) << c.name;
        if (!pict) continue;
        EXPECT_EQ(c.width, pict->width) << c.name;
        EXPECT_EQ(c.height, pict->height) << c.name;
        EXPECT_EQ(c.background, pict->background) << c.name;
        // Frames form a singly linked list through next, starting at first.
        const GifImage* image = pict->first;
        for (int i = 0; i < c.frameCount; i++, image = image->next) {
            ASSERT_NE(nullptr, image) << c.name << " frame " << i;
            const GifFrameCase& f = c.frames[i];
            EXPECT_EQ(f.left, image->left) << c.name << " frame " << i;
            EXPECT_EQ(f.top, image->top) << c.name << " frame " << i;
            EXPECT_EQ(f.width, image->width) << c.name << " frame " << i;
            EXPECT_EQ(f.height, image->height) << c.name << " frame " << i;
            EXPECT_EQ(f.keyColor, image->keyColor) << c.name << " frame " << i;
            EXPECT_EQ(f.delay, image->delay) << c.name << " frame " << i;
            EXPECT_EQ(f.disposal, image->disposal) << c.name << " frame " << i;
            // Each frame has its own width * height pixels of four bytes, not the size of the
            // whole screen.
            Bytes got(image->pixels, image->pixels + (size_t)image->width * image->height * 4);
            Bytes expected = unhex(f.pixels);
            // The key colour's alpha is 0; other pixels' alpha is not part
            // of the format.
            for (size_t p = 0; p < expected.size(); p += 4) {
                uint32_t bgr = expected[p] | expected[p + 1] << 8 | expected[p + 2] << 16;
                if (f.keyColor < 0 || bgr != (uint32_t)f.keyColor || expected[p + 3] != 0) expected[p + 3] = got[p + 3];
            }
            expectPixels(expected, got, true, c.name);
        }
        // After frameCount steps the list must end, so extra frames fail here.
        EXPECT_EQ(nullptr, image) << c.name;
        stdloadGifAnimatedRelease(pict);
    }
}

TEST(ImageQuantize, MedianCutAgainstModel)
{
    for (const QuantizeCase& c : quantizeCases) {
        Bytes pixels = unhex(c.pixels);
        // Indexes and map are pre-filled with 0xEE, so any byte the quantiser leaves unwritten
        // shows up in the hex comparison of the full buffers.
        Bytes indexes((size_t)c.width * c.height, 0xEE);
        Bytes map((size_t)c.wanted * 3, 0xEE);
        // count goes in as the map capacity and comes out as the number of colours made.
        int count = c.wanted;
        // The arguments after the pixels are the row stride in bytes, the step between pixels, and
        // then the offsets of red, green and blue inside a pixel (2, 1, 0 for blue, green, red,
        // alpha); the test expects a result of 1.
        ASSERT_EQ(1, QuantizeBuffer(c.width, c.height, &count, pixels.data(), c.width * 4, 4, 2, 1, 0,
                                    indexes.data(), map.data()))
            << c.name;
        EXPECT_EQ(c.count, count) << c.name;
        EXPECT_EQ(std::string(c.map), hexOf(map.data(), map.size())) << c.name;
        EXPECT_EQ(std::string(c.indexes), hexOf(indexes.data(), indexes.size())) << c.name;
    }
}

// Rows a stride apart and pixels a step apart: padding bytes between them
// are never read as colours.
TEST(ImageQuantize, StrideAndStep)
{
    // 2 x 2 pixels of 3 bytes (red, green, blue), rows padded to 8 bytes.
    const uint8_t pixels[16] = {255, 0, 0, 0, 0, 255, 9, 9, 255, 0, 0, 0, 0, 255, 9, 9};
    // Two pixels per row with step 3: bytes 0 to 2 are red (255, 0, 0), bytes 3 to 5 are blue (0,
    // 0, 255), and bytes 6 and 7 (9, 9) are row padding up to the stride of 8.
    uint8_t indexes[4], map[6];
    int count = 2;
    // The offsets 0, 1, 2 say red is first in each three byte pixel.
    ASSERT_EQ(1, QuantizeBuffer(2, 2, &count, pixels, 8, 3, 0, 1, 2, indexes, map));
    EXPECT_EQ(2, count);
    // Cell order: blue (0,0,31) before red (31,0,0).
    EXPECT_EQ("0000f8f80000", hexOf(map, 6));
    // The rows hold red then blue, so with blue at index 0 and red at index 1 the indexes are 1,
    // 0, 1, 0.
    EXPECT_EQ("01000100", hexOf(indexes, 4));
}

TEST(ImageQuantize, NoPixelsGivesBlackMap)
{
    uint8_t map[12];
    memset(map, 0xEE, sizeof(map));
    int count = 4;
    uint8_t dummy[4] = {0};
    // With no pixels, the one-element dummy buffers stand in for pixels and indexes; the quantiser
    // must report 0 colours.
    ASSERT_EQ(1, QuantizeBuffer(0, 0, &count, dummy, 0, 4, 2, 1, 0, dummy, map));
    EXPECT_EQ(0, count);
    // All 12 map bytes come back zero, the whole capacity of four entries and not just the zero
    // entries in use.
    EXPECT_EQ(std::string(24, '0'), hexOf(map, 12));
}

TEST(ImageQuantize, ProjectColor)
{
    const uint8_t blackWhite[6] = {0, 0, 0, 255, 255, 255};
    // Distance 381 to white against 384 to black.
    EXPECT_EQ(1, ProjectColor(128, 128, 128, 2, blackWhite));
    // Here the sums swap: 127 against black is 381 and against white 384, so black wins.
    EXPECT_EQ(0, ProjectColor(127, 127, 127, 2, blackWhite));
    // Equally far from two entries: the lower index.
    const uint8_t twoGreys[6] = {100, 100, 100, 110, 110, 110};
    // 105 is 3 * 5 = 15 from both 100 and 110.
    EXPECT_EQ(0, ProjectColor(105, 105, 105, 2, twoGreys));
    // An exact match is taken at once, even before a later equal entry.
    const uint8_t repeated[9] = {1, 2, 3, 7, 7, 7, 7, 7, 7};
    EXPECT_EQ(1, ProjectColor(7, 7, 7, 3, repeated));

    const uint8_t pixels[8] = {0, 0, 0, 0, 200, 200, 200, 0};   // blue, green, red, alpha
    uint8_t indexes[2];
    // ProjectBuffer maps each pixel to the nearest entry of a map it is given, instead of building
    // one; it takes the same stride, step and offset arguments as QuantizeBuffer after width,
    // height and the map count, and the test expects 0 from it.
    EXPECT_EQ(0, ProjectBuffer(2, 1, 2, pixels, 8, 4, 2, 1, 0, indexes, blackWhite));
    EXPECT_EQ(0, indexes[0]);
    // The second pixel (200, 200, 200) is 165 from white and 600 from black.
    EXPECT_EQ(1, indexes[1]);
}

// --- GIF writer ----------------------------------------------------------------

struct GifRaw {
    // What the plain giflib decode found; background stays -1 when the file cannot be opened, and
    // rows hold raw palette indexes, one vector per line.
    bool ok = false;
    int width = 0, height = 0, colorResolution = 0, background = -1, colors = 0;
    Bytes map;                 // red, green, blue per entry
    bool interlace = false;
    bool localMap = false;
    std::vector<Bytes> rows;   // as they lie in the stream
};

// giflib input callback; UserData is the ImageSource passed to DGifOpen, and the result is the
// number of bytes delivered.
int rawRead(GifFileType* gif, GifByteType* out, int count)
{
    return imageSourceRead((ImageSource*)gif->UserData, out, count);
}

// Decodes with giflib's line interface: rows come in stream order.
GifRaw gifRaw(const uint8_t* data, int32_t length)
{
    GifRaw r;
    ImageSource source = {data, length, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&source, rawRead, &error);
    if (!gif) return r;
    r.width = gif->SWidth;
    r.height = gif->SHeight;
    r.colorResolution = gif->SColorResolution;
    r.background = gif->SBackGroundColor;
    if (gif->SColorMap) {
        r.colors = gif->SColorMap->ColorCount;
        // Map entries are copied as red, green, blue triples, 3 * colors bytes in all.
        for (int i = 0; i < r.colors; i++) {
            r.map.push_back(gif->SColorMap->Colors[i].Red);
            r.map.push_back(gif->SColorMap->Colors[i].Green);
            r.map.push_back(gif->SColorMap->Colors[i].Blue);
        }
    }
    GifRecordType type;
    bool ok = true;
    int images = 0;
    // Records are read until the trailer; any error or any extension record stops the loop with ok
    // false.
    do {
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) {
            ok = false;
            break;
        }
        if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) == GIF_ERROR) {
                ok = false;
                break;
            }
            images++;
            // interlace and localMap describe the last image read; r.ok below requires there to be
            // exactly one.
            r.interlace = gif->Image.Interlace;
            r.localMap = gif->Image.ColorMap != nullptr;
            for (int y = 0; ok && y < gif->Image.Height; y++) {
                Bytes row((size_t)gif->Image.Width);
                // On a failed line the loop stops, but the partly filled row is still pushed.
                ok = DGifGetLine(gif, row.data(), gif->Image.Width) != GIF_ERROR;
                r.rows.push_back(row);
            }
        } else if (type == EXTENSION_RECORD_TYPE) {
            ok = false;   // the writer makes none
        }
    } while (ok && type != TERMINATE_RECORD_TYPE);
    // The decoder is closed on every path once DGifOpen has succeeded, including the early breaks.
    DGifCloseFile(gif, &error);
    r.ok = ok && images == 1;
    return r;
}

// Row y gets colour rowColors[y % size], packed as 0xRRGGBB and stored blue, green, red; rowColors
// must not be empty.
Bytes solidRows(int32_t width, int32_t height, const std::vector<uint32_t>& rowColors)
{
    Bytes pixels((size_t)width * height * 4);
    for (int32_t y = 0; y < height; y++)
        for (int32_t x = 0; x < width; x++) {
            uint32_t c = rowColors[(size_t)y % rowColors.size()];
            uint8_t* p = &pixels[((size_t)y * width + x) * 4];
            p[0] = (uint8_t)c;
            p[1] = (uint8_t)(c >> 8);
            p[2] = (uint8_t)(c >> 16);
            // Alpha is a fixed 0x5A, so a writer that ignores alpha produces the same file either
            // way.
            p[3] = 0x5A;
        }
    return pixels;
}

TEST(ImageGifWrite, OneBitPaletteGivesTwoEntryGlobalMap)
{
    // Dark and light rows alternate: 0x000000 and 0x202020 are nearest to black, 0xF0F0F0 and
    // 0xE0E0E0 nearest to white, hence the row indexes 0, 1, 0, 1 below.
    std::vector<uint32_t> colors = {0x000000, 0xF0F0F0, 0x202020, 0xE0E0E0};
    Bytes pixels = solidRows(3, 4, colors);
    const uint8_t palette[6] = {0, 0, 0, 255, 255, 255};
    int32_t length = -1;
    // The arguments after the size are the bit count, the interlace flag and a given palette; with
    // a palette the writer only projects pixels onto it.
    uint8_t* gif = stdmakeGif(pixels.data(), 3, 4, 1, 0, palette, &length);
    ASSERT_NE(nullptr, gif);
    // 13 bytes are the signature and the screen descriptor, and 6 more are the two-entry global
    // map.
    ASSERT_GT(length, 13 + 6);
    EXPECT_EQ(0, memcmp(gif, "GIF87a", 6));
    // Screen 3 x 4, global map of 2 entries, colour resolution 1 bit,
    // background 0, then the map itself and the image descriptor.
    EXPECT_EQ("03000400800000000000ffffff2c", hexOf(gif + 6, 14));
    // 0x3B, ';', is the GIF trailer.
    EXPECT_EQ(';', gif[length - 1]);
    GifRaw raw = gifRaw(gif, length);
    ASSERT_TRUE(raw.ok);
    EXPECT_EQ(2, raw.colors);
    EXPECT_FALSE(raw.localMap);
    EXPECT_FALSE(raw.interlace);
    ASSERT_EQ(4u, raw.rows.size());
    const int expected[4] = {0, 1, 0, 1};
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 3; x++) EXPECT_EQ(expected[y], raw.rows[y][x]) << y;
    stdmakeGifRelease(gif);
}

TEST(ImageGifWrite, InterlacedRowsInPassOrder)
{
    // Row y is drawn in palette colour y.
    std::vector<uint32_t> colors;
    uint8_t palette[32 * 3];
    for (int i = 0; i < 32; i++) {
        // Entry i is red i * 8, green 0, blue 255 - i * 8, and the pixel colour is packed the same
        // way, so row y matches palette index y exactly.
        colors.push_back((uint32_t)(i * 8) << 16 | (uint32_t)(255 - i * 8));
        palette[3 * i] = (uint8_t)(i * 8);
        palette[3 * i + 1] = 0;
        palette[3 * i + 2] = (uint8_t)(255 - i * 8);
    }
    const int32_t h = 21;
    Bytes pixels = solidRows(5, h, colors);
    int32_t length = 0;
    // Five bits give a 32-entry map; the flag 1 asks for interlacing.
    uint8_t* gif = stdmakeGif(pixels.data(), 5, h, 5, 1, palette, &length);
    ASSERT_NE(nullptr, gif);
    GifRaw raw = gifRaw(gif, length);
    ASSERT_TRUE(raw.ok);
    EXPECT_TRUE(raw.interlace);
    EXPECT_EQ(32, raw.colors);
    // GIF interlace passes for 21 rows: every 8th row from 0, every 8th from 4, every 4th from 2,
    // then every 2nd from 1.
    const int order[h] = {0, 8, 16, 4, 12, 20, 2, 6, 10, 14, 18, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19};
    ASSERT_EQ((size_t)h, raw.rows.size());
    for (int i = 0; i < h; i++) EXPECT_EQ(order[i], raw.rows[i][0]) << i;
    // The composited reader puts them back in place.
    int32_t w2 = 0, h2 = 0;
    uint8_t* back = stdloadGif(gif, (size_t)length, &w2, &h2);
    ASSERT_NE(nullptr, back);
    ASSERT_EQ(5, w2);
    ASSERT_EQ(h, h2);
    for (int y = 0; y < h; y++) {
        // A row is 5 * 4 = 20 bytes; byte 2 of the first pixel is red (y * 8) and byte 0 is blue
        // (255 - y * 8).
        EXPECT_EQ(y * 8, back[(size_t)y * 20 + 2]) << y;
        EXPECT_EQ(255 - y * 8, back[(size_t)y * 20]) << y;
    }
    stdloadGifRelease(back);
    stdmakeGifRelease(gif);
}

TEST(ImageGifWrite, MedianCutPaletteRoundTrip)
{
    // Colours with their low three bits clear survive the 5-bit histogram.
    std::vector<uint32_t> colors = {0xF80000, 0x0000F8, 0x08F810, 0x808080};
    Bytes pixels = solidRows(7, 6, colors);
    for (int bits : {2, 8, 12}) {
        int32_t length = 0;
        // A null palette makes the writer build one from the pixels by median cut.
        uint8_t* gif = stdmakeGif(pixels.data(), 7, 6, bits, 0, nullptr, &length);
        ASSERT_NE(nullptr, gif) << bits;
        GifRaw raw = gifRaw(gif, length);
        ASSERT_TRUE(raw.ok);
        // 2 bits give 4 entries and 8 give 256; 12 bits are held to the format's 256.
        EXPECT_EQ(bits > 8 ? 256 : 1 << bits, raw.colors) << bits;
        int32_t w = 0, h = 0;
        uint8_t* back = stdloadGif(gif, (size_t)length, &w, &h);
        ASSERT_NE(nullptr, back);
        ASSERT_EQ(7, w);
        ASSERT_EQ(6, h);
        for (size_t i = 0; i < (size_t)w * h; i++) {
            EXPECT_EQ(pixels[4 * i], back[4 * i]) << bits << " " << i;
            EXPECT_EQ(pixels[4 * i + 1], back[4 * i + 1]) << bits << " " << i;
            EXPECT_EQ(pixels[4 * i + 2], back[4 * i + 2]) << bits << " " << i;
        }
        stdloadGifRelease(back);
        stdmakeGifRelease(gif);
    }
}

TEST(ImageGifWrite, BitsBelowOneWriteTwoColours)
{
    // 0x13272F is red 0x13, green 0x27, blue 0x2F; clearing the low three bits gives 0x10, 0x20
    // and 0x28, which is the first map entry below.
    Bytes pixels = solidRows(2, 2, {0x13272F});
    int32_t length = 0;
    // Bits 0 still yields a two-entry map, as the format's smallest.
    uint8_t* gif = stdmakeGif(pixels.data(), 2, 2, 0, 0, nullptr, &length);
    ASSERT_NE(nullptr, gif);
    GifRaw raw = gifRaw(gif, length);
    ASSERT_TRUE(raw.ok);
    EXPECT_EQ(2, raw.colors);
    // One box: the colour with its low three bits cleared, then black.
    EXPECT_EQ("102028000000", hexOf(raw.map.data(), raw.map.size()));
    stdmakeGifRelease(gif);
}

TEST(ImageGifWrite, LargeNoisyImageGrowsTheSink)
{
    std::mt19937 rng(7);
    const int32_t w = 300, h = 200;
    Bytes pixels((size_t)w * h * 4);
    // Random bytes compress poorly, so the file ends up longer than 16384 bytes; decoding must
    // still return all 200 rows.
    for (uint8_t& b : pixels) b = (uint8_t)rng();
    int32_t length = 0;
    uint8_t* gif = stdmakeGif(pixels.data(), w, h, 8, 1, nullptr, &length);
    ASSERT_NE(nullptr, gif);
    EXPECT_GT(length, 4096 * 4);
    GifRaw raw = gifRaw(gif, length);
    EXPECT_TRUE(raw.ok);
    EXPECT_EQ((size_t)h, raw.rows.size());
    stdmakeGifRelease(gif);
}

// Sizes a GIF cannot hold give null rather than a broken file.
TEST(ImageGifWrite, SizesOutsideTheFormatAreRefused)
{
    // The buffer holds 65536 pixels, enough for the one accepted size, 65535 by 1.
    Bytes pixels((size_t)65536 * 4, 0);
    int32_t length = 0;
    EXPECT_EQ(nullptr, stdmakeGif(pixels.data(), 0, 0, 1, 0, nullptr, &length));
    EXPECT_EQ(nullptr, stdmakeGif(pixels.data(), 1, 0, 1, 0, nullptr, &length));
    // GIF stores width and height in 16 bits, so 65536 in either direction is refused, as is a
    // zero width or height.
    EXPECT_EQ(nullptr, stdmakeGif(pixels.data(), 65536, 1, 1, 0, nullptr, &length));
    EXPECT_EQ(nullptr, stdmakeGif(pixels.data(), 1, 65536, 1, 0, nullptr, &length));
    uint8_t* gif = stdmakeGif(pixels.data(), 65535, 1, 1, 0, nullptr, &length);
    ASSERT_NE(nullptr, gif);
    int32_t w = 0, h = 0;
    uint8_t* back = stdloadGif(gif, (size_t)length, &w, &h);
    EXPECT_NE(nullptr, back);
    EXPECT_EQ(65535, w);
    EXPECT_EQ(1, h);
    stdloadGifRelease(back);
    stdmakeGifRelease(gif);
}

// --- PNG writer ----------------------------------------------------------------

struct PngRaw {
    // Raw PNG header fields and samples; rows are the file's rows laid end to end, rowbytes each.
    bool ok = false;
    png_uint_32 width = 0, height = 0;
    int depth = 0, colorType = 0, interlace = 0;
    Bytes rows;   // samples as they lie in the file, no transform
};

PngRaw pngRaw(const uint8_t* data, int32_t length)
{
    PngRaw r;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    ImageSource source = {data, length, 0};
    // libpng reports errors by jumping back here, and the half-read decode is dropped for a PngRaw
    // with ok false.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return PngRaw();
    }
    // The lambda captures nothing, so it converts to the plain function pointer libpng expects; a
    // short read raises a png_error, which lands at the setjmp above.
    png_set_read_fn(png, &source, [](png_structp p, png_bytep out, png_size_t n) {
        if (imageSourceRead((ImageSource*)png_get_io_ptr(p), out, (int32_t)n) != (int32_t)n) png_error(p, "short");
    });
    // PNG_TRANSFORM_IDENTITY keeps samples in file order, so the byte order of the channels can be
    // checked directly.
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_get_IHDR(png, info, &r.width, &r.height, &r.depth, &r.colorType, &r.interlace, nullptr, nullptr);
    png_bytepp rows = png_get_rows(png, info);
    size_t rowBytes = png_get_rowbytes(png, info);
    for (png_uint_32 y = 0; y < r.height; y++) r.rows.insert(r.rows.end(), rows[y], rows[y] + rowBytes);
    png_destroy_read_struct(&png, &info, nullptr);
    r.ok = true;
    return r;
}

// The same seed always gives the same bytes; each byte is the low eight bits of one mt19937
// output.
Bytes noise(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    Bytes b(n);
    for (uint8_t& v : b) v = (uint8_t)rng();
    return b;
}

TEST(ImagePngWrite, RgbFileHoldsRedGreenBlue)
{
    const int32_t w = 9, h = 5;
    Bytes pixels = noise((size_t)w * h * 4, 1);
    int32_t length = 0;
    // The last argument 0 asks for a file without alpha.
    uint8_t* png = stdmakePng(pixels.data(), &length, w, h, 0);
    ASSERT_NE(nullptr, png);
    EXPECT_EQ(0, memcmp(png, "\x89PNG\r\n\x1a\n", 8));
    PngRaw raw = pngRaw(png, length);
    ASSERT_TRUE(raw.ok);
    EXPECT_EQ((png_uint_32)w, raw.width);
    EXPECT_EQ((png_uint_32)h, raw.height);
    EXPECT_EQ(8, raw.depth);
    EXPECT_EQ(PNG_COLOR_TYPE_RGB, raw.colorType);
    EXPECT_EQ(PNG_INTERLACE_NONE, raw.interlace);
    ASSERT_EQ((size_t)w * h * 3, raw.rows.size());
    for (size_t i = 0; i < (size_t)w * h; i++) {
        // The file holds red, green, blue, the reverse of the pixel's blue, green, red.
        EXPECT_EQ(pixels[4 * i + 2], raw.rows[3 * i]) << i;
        EXPECT_EQ(pixels[4 * i + 1], raw.rows[3 * i + 1]) << i;
        EXPECT_EQ(pixels[4 * i], raw.rows[3 * i + 2]) << i;
    }
    // Read back: the same blue, green and red, alpha 0.
    int32_t w2 = 0, h2 = 0;
    uint8_t* back = stdloadPng(png, (size_t)length, &w2, &h2);
    ASSERT_NE(nullptr, back);
    ASSERT_EQ(w, w2);
    ASSERT_EQ(h, h2);
    for (size_t i = 0; i < (size_t)w * h; i++) {
        EXPECT_EQ(0, memcmp(&pixels[4 * i], back + 4 * i, 3)) << i;
        // A PNG without alpha reads back with alpha 0.
        EXPECT_EQ(0, back[4 * i + 3]) << i;
    }
    stdloadPngRelease(back);
    stdmakePngRelease(png);
}

TEST(ImagePngWrite, AlphaFileHoldsRedGreenBlueAlpha)
{
    const int32_t w = 4, h = 3;
    Bytes pixels = noise((size_t)w * h * 4, 2);
    // The buffer from this first call is released before the second call reuses png.
    uint8_t* png = stdmakePng(pixels.data(), nullptr, w, h, 1);   // the length may be left out
    ASSERT_NE(nullptr, png);
    int32_t length = 0;
    stdmakePngRelease(png);
    png = stdmakePng(pixels.data(), &length, w, h, 1);
    ASSERT_NE(nullptr, png);
    PngRaw raw = pngRaw(png, length);
    ASSERT_TRUE(raw.ok);
    EXPECT_EQ(PNG_COLOR_TYPE_RGB_ALPHA, raw.colorType);
    ASSERT_EQ(pixels.size(), raw.rows.size());
    for (size_t i = 0; i < (size_t)w * h; i++) {
        const uint8_t* p = &pixels[4 * i];
        const uint8_t* f = &raw.rows[4 * i];
        // The file's red, green, blue, alpha are reordered to blue, green, red, alpha to compare
        // with the input pixel.
        const uint8_t asPixel[4] = {f[2], f[1], f[0], f[3]};
        EXPECT_EQ(hexOf(p, 4), hexOf(asPixel, 4)) << i;
    }
    int32_t w2 = 0, h2 = 0;
    uint8_t* back = stdloadPng(png, (size_t)length, &w2, &h2);
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(hexOf(pixels.data(), pixels.size()), hexOf(back, pixels.size()));
    stdloadPngRelease(back);
    stdmakePngRelease(png);
}

TEST(ImagePngWrite, LargeImageGrowsTheSink)
{
    const int32_t w = 200, h = 150;
    Bytes pixels = noise((size_t)w * h * 4, 3);
    int32_t length = 0;
    uint8_t* png = stdmakePng(pixels.data(), &length, w, h, 1);
    ASSERT_NE(nullptr, png);
    // 200 * 150 pixels of four random bytes are 120000 bytes, so the file is well over 65536
    // bytes; with alpha the round trip must be exact.
    EXPECT_GT(length, 16384 * 4);
    int32_t w2 = 0, h2 = 0;
    uint8_t* back = stdloadPng(png, (size_t)length, &w2, &h2);
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(0, memcmp(pixels.data(), back, pixels.size()));
    stdloadPngRelease(back);
    stdmakePngRelease(png);
}

TEST(ImagePngWrite, EmptyImageIsRefused)
{
    uint8_t pixel[4] = {0};
    int32_t length = 0;
    // stderr is captured so that any message printed while refusing stays out of the test log.
    testing::internal::CaptureStderr();
    EXPECT_EQ(nullptr, stdmakePng(pixel, &length, 0, 0, 0));
    EXPECT_EQ(nullptr, stdmakePng(pixel, &length, 1, 0, 1));
    testing::internal::GetCapturedStderr();
}

// --- JPEG ----------------------------------------------------------------------

Bytes gradient(int32_t w, int32_t h)
{
    // Blue is x * 4, green y * 4, red (x + y) * 2, each cut to eight bits; at the sizes used here
    // (up to 20 by 12) no value wraps.
    Bytes p((size_t)w * h * 4);
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++) {
            uint8_t* q = &p[((size_t)y * w + x) * 4];
            q[0] = (uint8_t)(x * 4);
            q[1] = (uint8_t)(y * 4);
            q[2] = (uint8_t)((x + y) * 2);
            q[3] = 0;
        }
    return p;
}

// The first three entries of the first quantisation table, in file order.
std::string firstDqt(const uint8_t* data, int32_t length)
{
    // The scan starts after the two-byte start marker, and i + 8 < length keeps the three bytes
    // read at i + 5 in bounds.
    for (int32_t i = 2; i + 8 < length; i++)
        if (data[i] == 0xFF && data[i + 1] == 0xDB) return hexOf(data + i + 5, 3);
    return "";
}

TEST(ImageJpeg, FlatColourRoundTrip)
{
    // 0xC8285A is red 0xC8, green 0x28, blue 0x5A; quality 95 keeps every sample within 3 of it.
    Bytes pixels = solidRows(24, 16, {0xC8285A});
    int32_t length = 0;
    uint8_t* jpg = stdmakeJpg(pixels.data(), 24, 16, 95, &length);
    ASSERT_NE(nullptr, jpg);
    // A JPEG file starts with FF D8 and ends with FF D9.
    EXPECT_EQ("ffd8", hexOf(jpg, 2));
    EXPECT_EQ("ffd9", hexOf(jpg + length - 2, 2));
    int32_t w = 0, h = 0;
    uint8_t* back = stdloadJpg(jpg, (size_t)length, &w, &h);
    ASSERT_NE(nullptr, back);
    ASSERT_EQ(24, w);
    ASSERT_EQ(16, h);
    for (size_t i = 0; i < (size_t)w * h; i++) {
        EXPECT_NEAR(0x5A, back[4 * i], 3) << i;
        EXPECT_NEAR(0x28, back[4 * i + 1], 3) << i;
        EXPECT_NEAR(0xC8, back[4 * i + 2], 3) << i;
        // Unlike the PNG reader, the JPEG reader gives alpha 255.
        EXPECT_EQ(255, back[4 * i + 3]) << i;
    }
    stdloadJpgRelease(back);
    stdmakeJpgRelease(jpg);
}

// Quality scales the standard luminance table (16, 11, 12 first in zigzag
// order): 5000 / q below 50, 200 - 2q above, limited to 1..255.
TEST(ImageJpeg, QualityScalesTheTables)
{
    Bytes pixels = gradient(8, 8);
    struct {
        int quality;
        const char* dqt;
    } cases[] = {{50, "100b0c"}, {75, "080606"}, {100, "010101"}, {10, "50373c"}, {0, "ffffff"}};
    for (auto& c : cases) {
        int32_t length = 0;
        uint8_t* jpg = stdmakeJpg(pixels.data(), 8, 8, c.quality, &length);
        ASSERT_NE(nullptr, jpg) << c.quality;
        EXPECT_EQ(c.dqt, firstDqt(jpg, length)) << c.quality;
        stdmakeJpgRelease(jpg);
    }
}

TEST(ImageJpeg, CutInTheScanStillLoadsAtFullSize)
{
    const int32_t w = 64, h = 48;
    Bytes pixels = noise((size_t)w * h * 4, 9);
    int32_t length = 0;
    uint8_t* jpg = stdmakeJpg(pixels.data(), w, h, 90, &length);
    ASSERT_NE(nullptr, jpg);
    // Half the file leaves the scan cut in the middle, while the headers with the size are still
    // whole.
    Bytes cut(jpg, jpg + length / 2);
    stdmakeJpgRelease(jpg);
    testing::internal::CaptureStderr();
    Loaded r = load(READER_JPG, cut);
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(w, r.width);
    EXPECT_EQ(h, r.height);
    // jpg_error_exit is what the reader prints on a fatal error; a cut scan must end as a
    // full-size image without that message.
    EXPECT_EQ(std::string::npos, err.find("jpg_error_exit"));
}

TEST(ImageJpeg, EmptyAndForeignInputFail)
{
    testing::internal::CaptureStderr();
    // Empty input and a GIF header both fail, and each prints exactly one jpg_error_exit line.
    Loaded r = load(READER_JPG, Bytes());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ("jpg_error_exit\n", err);

    testing::internal::CaptureStderr();
    r = load(READER_JPG, Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0});
    err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ("jpg_error_exit\n", err);
}

TEST(ImageJpeg, EmptyImageIsRefused)
{
    uint8_t pixel[4] = {0};
    int32_t length = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(nullptr, stdmakeJpg(pixel, 0, 0, 75, &length));
    EXPECT_EQ(nullptr, stdmakeJpg(pixel, 1, 0, 75, &length));
    std::string err = testing::internal::GetCapturedStderr();
    // The writer refuses a zero width or height and prints the same fatal error message.
    EXPECT_NE(std::string::npos, err.find("jpg_error_exit"));
}

TEST(ImageJpeg, LargeImageGrowsTheSink)
{
    const int32_t w = 160, h = 120;
    Bytes pixels = noise((size_t)w * h * 4, 4);
    int32_t length = 0;
    uint8_t* jpg = stdmakeJpg(pixels.data(), w, h, 100, &length);
    ASSERT_NE(nullptr, jpg);
    // At quality 100, random pixels make a file longer than 32768 bytes, which must still decode
    // at full size.
    EXPECT_GT(length, 4096 * 8);
    int32_t w2 = 0, h2 = 0;
    uint8_t* back = stdloadJpg(jpg, (size_t)length, &w2, &h2);
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(w, w2);
    EXPECT_EQ(h, h2);
    stdloadJpgRelease(back);
    stdmakeJpgRelease(jpg);
}

// A 16 x 8 file of one sample value per component, written with the
// library's plain interface.
Bytes jpegOf(int components, J_COLOR_SPACE space, const uint8_t* sample)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest allocates out with malloc, which is why it is released with free below.
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = 16;
    cinfo.image_height = 8;
    cinfo.input_components = components;
    cinfo.in_color_space = space;
    jpeg_set_defaults(&cinfo);
    // Quality 100 keeps the decoded samples close to the single value written.
    jpeg_set_quality(&cinfo, 100, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // Room for 16 pixels of up to four components; each pixel is the same sample.
    uint8_t row[16 * 4];
    for (int x = 0; x < 16; x++) memcpy(row + x * components, sample, (size_t)components);
    // All eight scanlines are the same row, so every decoded pixel should have the same value.
    while (cinfo.next_scanline < 8) {
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes file(out, out + size);
    free(out);
    return file;
}

// Four components are Adobe's inverted CMYK: red = C * K / 255 and so on.
TEST(ImageJpeg, CmykIsConverted)
{
    // With K at 255 the factor is 255 / 255, so red 200, green 100, blue 50 come straight from C,
    // M and Y.
    const uint8_t cmyk[4] = {200, 100, 50, 255};
    Loaded r = load(READER_JPG, jpegOf(4, JCS_CMYK, cmyk));
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(16, r.width);
    ASSERT_EQ(8, r.height);
    for (size_t i = 0; i < 16 * 8; i++) {
        // Byte 0 is blue, so it must hold the Y value 50.
        EXPECT_NEAR(50, r.pixels[4 * i], 2) << i;
        EXPECT_NEAR(100, r.pixels[4 * i + 1], 2) << i;
        EXPECT_NEAR(200, r.pixels[4 * i + 2], 2) << i;
        EXPECT_EQ(255, r.pixels[4 * i + 3]) << i;
    }
}

// Each grey sample becomes blue = green = red.
TEST(ImageJpeg, GreyscaleIsReplicated)
{
    const uint8_t grey[1] = {0x70};
    Loaded r = load(READER_JPG, jpegOf(1, JCS_GRAYSCALE, grey));
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(16, r.width);
    ASSERT_EQ(8, r.height);
    for (size_t i = 0; i < 16 * 8; i++) {
        // The grey value 0x70 lands in blue within 1, and green and red must equal blue exactly.
        EXPECT_NEAR(0x70, r.pixels[4 * i], 1) << i;
        EXPECT_EQ(r.pixels[4 * i], r.pixels[4 * i + 1]) << i;
        EXPECT_EQ(r.pixels[4 * i], r.pixels[4 * i + 2]) << i;
    }
}

// --- Mutated files -------------------------------------------------------------

// Flipped bytes, cut ends, repeated spans and huge fields: every reader gives
// null or an image whose size matches its buffer (the sanitizer build checks
// the reads and the frees).
TEST(ImageFuzz, MutatedFilesNeverCrash)
{
    std::vector<Bytes> seeds;
    // Seeds are every accepted fixture of both kinds plus one JPEG made by the writer.
    for (const ImageReadCase& c : imageReadCases)
        if (c.ok) seeds.push_back(unhex(c.data));
    for (const GifAnimatedCase& c : gifAnimatedCases)
        if (c.ok) seeds.push_back(unhex(c.data));
    int32_t length = 0;
    Bytes grad = gradient(20, 12);
    uint8_t* jpg = stdmakeJpg(grad.data(), 20, 12, 80, &length);
    ASSERT_NE(nullptr, jpg);
    seeds.push_back(Bytes(jpg, jpg + length));
    stdmakeJpgRelease(jpg);

    // A fixed seed gives the same mutants each run, so a failure can be reproduced.
    std::mt19937 rng(4121);
    testing::internal::CaptureStderr();
    int accepted = 0;
    for (int round = 0; round < 300; round++) {
        for (const Bytes& seed : seeds) {
            Bytes m = seed;
            // One to four edits; the loop stops early once a cut leaves the buffer empty.
            int edits = 1 + (int)(rng() % 4);
            for (int e = 0; e < edits && !m.empty(); e++) {
                size_t at = rng() % m.size();
                switch (rng() % 5) {
                // The five edits: flip one bit, set a random byte, cut the file at the position,
                // set 0xFF or 0x00, or repeat a span of up to 16 bytes.
                case 0: m[at] ^= (uint8_t)(1u << (rng() % 8)); break;
                case 1: m[at] = (uint8_t)rng(); break;
                case 2: m.resize(at); break;
                case 3: m[at] = (rng() & 1) ? 0xFF : 0x00; break;
                default: {
                    // n is capped by the bytes left after at, so the span never reaches past the
                    // end.
                    size_t n = std::min<size_t>(m.size() - at, 1 + rng() % 16);
                    // The span is copied first, because inserting a vector's own elements into
                    // itself is not allowed.
                    Bytes span(m.begin() + (long)at, m.begin() + (long)(at + n));
                    m.insert(m.begin() + (long)at, span.begin(), span.end());
                }
                }
            }
            for (int reader = READER_BMP; reader <= READER_JPG; reader++) {
                // load copies width * height * 4 bytes from the result, so an image whose reported
                // size is larger than its buffer is caught by the sanitizer build.
                Loaded r = load(reader, m);
                if (r.ok) {
                    accepted++;
                    EXPECT_GE(r.width, 0);
                    EXPECT_GE(r.height, 0);
                }
            }
            Exact in(m);
            GifPict* pict = stdloadGifAnimated(in.block.get(), in.size);
            if (pict) {
                for (GifImage* f = pict->first; f; f = f->next) {
                    // Each frame must lie inside the screen; the sums are formed in 64 bits so
                    // large fields cannot wrap.
                    EXPECT_LE((int64_t)f->left + f->width, pict->width);
                    EXPECT_LE((int64_t)f->top + f->height, pict->height);
                }
                stdloadGifAnimatedRelease(pict);
            }
        }
    }
    testing::internal::GetCapturedStderr();
    // At least one mutant must be accepted, so the checks on accepted images actually run.
    EXPECT_GT(accepted, 0);
}

}  // namespace
