// Test tool: unpacks a compiled program file and lists its sections and the
// code of each function (the format: core/yrb.h). It reads on past a wrong
// header or a missing trailer, and lists what it found up to a damaged
// section.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/opcodes.h"
#include "core/yrb.h"
#include "util/buffer.h"
#include "util/filesystem.h"
#include "util/term.h"

// Returns 1 so that main can exit with it directly after reporting the path.
static int dumpFail(const char* message, const char* path)
{
    fprintf(stderr, "yrbdump : %s '%s'\n", message, path);
    return 1;
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "yrbdump file.yrb\n");
        return 1;
    }
    const char* path = argv[1];
    Filesystem* filesystem = filesystemCreate(nullptr);
    FileStream* stream = filesystem ? fileCreate(filesystem) : nullptr;
    char* content = nullptr;
    int64_t length = 0;
    // Content stays null unless the filesystem, the stream, opening and reading all succeed;
    // fileOpenread returning 0 means the file opened.
    if (stream && !fileOpenread(stream, path)) content = fileGetcontent(stream, &length);
    fileDelete(stream);
    filesystemDelete(filesystem);
    if (!content) return dumpFail("cannot open", path);
    // Copying into a std::string lets the raw content be freed at once, so no later exit path has
    // to free it.
    std::string file(content, (size_t)length);
    free(content);
    if (file.size() < YRB_HEADER_SIZE) return dumpFail("too short", path);
    // The size check ensures both 4-byte reads at offsets 0 and 4 lie inside the file.
    printf("magic %08x version %d\n", (unsigned)getInt(file.data()), getInt(file.data() + 4));

    ByteBuffer* buffer = bufferCreate();
    if (!buffer) return dumpFail("out of memory", path);
    int unpacked = yrbUnpack(file.data(), (int64_t)file.size(), buffer);
    // The payload is copied out before the result is checked so the buffer is deleted on every
    // path; any nonzero result other than out of memory is reported as a bad stream.
    std::string payload(bufferGetstart(buffer), (size_t)bufferGetsize(buffer));
    bufferDelete(buffer);
    if (unpacked == YRB_OUT_OF_MEMORY) return dumpFail("out of memory", path);
    if (unpacked) return dumpFail("bad LZW stream", path);
    printf("payload %d bytes\n", (int)payload.size());
    if (yrbHasTrailer(payload.data(), (int64_t)payload.size())) {
        printf("trailer\n");
        // Dropping the trailer bytes keeps them out of the section parse.
        payload.resize(payload.size() - YRB_TRAILER_SIZE);
    } else {
        printf("no trailer\n");
    }

    YrbSections sections;
    // The returned code names the first section that could not be read; each check sits just
    // before that section is printed, so everything parsed before it still appears.
    int cut = yrbSections(payload.data(), (int32_t)payload.size(), &sections);
    if (cut == YRB_GLOBALS) return dumpFail("no globals count", path);
    printf("globals %d\n", sections.globalCount);

    if (cut == YRB_LINKS) return dumpFail("links not terminated", path);
    printf("links %d\n", sections.linkCount);
    const char* p = sections.links;
    for (int32_t i = 0; i < sections.linkCount; i++) {
        printf("  link %d %s\n", i, p);
        p = yrbNextLink(p);
    }

    if (cut == YRB_STRINGS) return dumpFail("strings not terminated", path);
    printf("strings %d\n", sections.stringCount);
    p = sections.strings;
    for (int32_t i = 0; i < sections.stringCount; i++) {
        // Each string entry is a 4-byte length followed by its bytes; quotes, backslashes and
        // bytes outside printable ASCII print as hex escapes, so a byte 10 shows as \x0a.
        int32_t length = getInt(p);
        printf("  string %d (%d) \"", i, length);
        for (int32_t k = 0; k < length; k++) {
            unsigned char c = (unsigned char)p[4 + k];
            if (c >= 32 && c < 127 && c != '"' && c != '\\')
                putchar(c);
            else
                printf("\\x%02x", c);
        }
        printf("\"\n");
        p = yrbNextString(p);
    }

    if (cut == YRB_INDEX) return dumpFail("function index not terminated", path);
    int32_t functions = sections.functionCount;
    std::vector<int32_t> offsets;
    // The index holds one 4-byte code offset for each function.
    for (int32_t i = 0; i < functions; i++) offsets.push_back(getInt(sections.index + 4 * i));
    const unsigned char* code = sections.code;
    int32_t codeSize = sections.codeSize;
    printf("functions %d, code %d bytes\n", functions, codeSize);
    fflush(stdout);

    Term* term = termCreate();
    if (!term) return dumpFail("out of memory", path);
    // A function ends at the smallest start offset above its own, or at the code end; with offsets
    // 0, 30, 12, function 0 stops at 12, function 2 at 30, and function 1 at codeSize.
    std::vector<int32_t> sorted = offsets;
    std::sort(sorted.begin(), sorted.end());
    for (int32_t i = 0; i < functions; i++) {
        int32_t offset = offsets[i];
        auto next = std::upper_bound(sorted.begin(), sorted.end(), offset);
        int32_t stop = next == sorted.end() ? codeSize : *next;
        printf("function %d at %d%s\n", i, offset, i == functions - 1 ? " (init)" : "");
        fflush(stdout);
        // A range reaching past the code is reported instead of being listed.
        if (offset > codeSize || stop > codeSize) {
            printf("  outside the code\n");
            continue;
        }
        opcodesDisplayBytecode(term, 16, code + offset, stop - offset);
        fflush(stdout);
    }
    termDelete(term);
    return 0;
}
