// BMP reader: uncompressed 1, 8, 24 and 32 bits per pixel, with an info
// (40-byte) or core (12-byte) header. Every offset and size is computed in
// 64 bits and checked against the data before a byte is read.
#include "graphics/image.h"

#include <cstdlib>
#include <cstring>

// Little-endian 16-bit field at p, the byte order of every BMP header field.
static uint32_t readint2(const uint8_t* p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8;
}

static uint32_t readint4(const uint8_t* p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

uint8_t* stdloadBmp(const uint8_t* data, size_t length, int32_t* width, int32_t* height)
{
    // 54 bytes is the 14-byte file header plus a 40-byte info header, so every fixed field read
    // below, for either header kind, lies inside the data.
    if (!data || length <= 53 || data[0] != 'B' || data[1] != 'M') return nullptr;
    int64_t size = (int64_t)length;
    int64_t offset = readint4(data + 10);
    uint32_t headerSize = readint4(data + 14);
    int64_t w, h;
    uint32_t bits, compression, used;
    int entrySize;
    // Info header: signed 32-bit sizes, where a negative height marks rows stored top to bottom.
    if (headerSize == 40) {
        w = (int32_t)readint4(data + 18);
        h = (int32_t)readint4(data + 22);
        bits = readint2(data + 28);
        compression = readint4(data + 30);
        used = readint4(data + 46);
        entrySize = 4;
    } else if (headerSize == 12) {
        // Core header: unsigned 16-bit sizes, so its rows are always bottom-up and its palette
        // entries are 3 bytes with no pad byte.
        w = readint2(data + 18);
        h = readint2(data + 20);
        bits = readint2(data + 24);
        compression = 0;
        used = 0;
        entrySize = 3;
    } else {
        return nullptr;
    }
    if (compression != 0) return nullptr;
    if (bits != 1 && bits != 8 && bits != 24 && bits != 32) return nullptr;
    if (w < 0) return nullptr;
    bool bottomUp = h > 0;
    int64_t rows = h < 0 ? -h : h;
    // Each row is padded to a multiple of 4 bytes: 5 pixels at 24 bits is 15 bytes, stored in 16;
    // 10 pixels at 1 bit is 2 bytes, stored in 4.
    int64_t stride = ((w * bits + 7) / 8 + 3) / 4 * 4;

    // Indexes past the palette's count (or past 256) read as black.
    uint8_t palette[256][3];
    memset(palette, 0, sizeof(palette));
    if (bits == 8) {
        // A used count of zero means the full 256; the whole declared table must lie in the data
        // even when only its first 256 entries are kept.
        int64_t count = used ? (int64_t)used : 256;
        int64_t start = 14 + (int64_t)headerSize;
        if (start + count * entrySize > size) return nullptr;
        if (count > 256) count = 256;
        for (int64_t i = 0; i < count; i++) {
            const uint8_t* e = data + start + i * entrySize;
            palette[i][0] = e[0];
            palette[i][1] = e[1];
            palette[i][2] = e[2];
        }
    }
    // stride * rows can pass 64 bits (2^36 by 2^31): compared by division.
    if (offset > size || (rows && stride > (size - offset) / rows)) return nullptr;

    // A height of -2^31 gives 2^31 rows, which the allocator refuses.
    uint8_t* pixels = imagePixelsAlloc(w, rows);
    if (!pixels) return nullptr;
    *width = (int32_t)w;
    *height = (int32_t)rows;
    for (int64_t r = 0; w > 0 && r < rows; r++) {
        const uint8_t* src = data + offset + r * stride;
        // A bottom-up file's first stored row is the image's last.
        uint8_t* dst = pixels + (bottomUp ? rows - 1 - r : r) * w * 4;
        for (int64_t x = 0; x < w; x++, dst += 4) {
            switch (bits) {
            case 1: {
                // The most significant bit is the leftmost pixel; set is white, clear is black,
                // and the palette is not consulted.
                uint8_t v = (src[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
                dst[0] = dst[1] = dst[2] = v;
                break;
            }
            case 8:
                // Palette entries and 24/32-bit pixels are stored blue, green, red, the buffer's
                // own order, so the bytes copy straight across.
                memcpy(dst, palette[src[x]], 3);
                dst[3] = 0;
                break;
            case 24:
                memcpy(dst, src + x * 3, 3);
                dst[3] = 255;
                break;
            default:
                memcpy(dst, src + x * 4, 3);
                dst[3] = 255;
                break;
            }
        }
    }
    return pixels;
}

void stdloadBmpRelease(uint8_t* pixels)
{
    free(pixels);
}
