// Test tool: unpacks a compiled program file and lists its sections and the
// code of each function.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/interpreter.h"
#include "core/opcodes.h"
#include "util/buffer.h"
#include "util/filesystem.h"
#include "util/lzw.h"
#include "util/term.h"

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
    if (stream && !fileOpenread(stream, path)) content = fileGetcontent(stream, &length);
    fileDelete(stream);
    filesystemDelete(filesystem);
    if (!content) return dumpFail("cannot open", path);
    std::string file(content, (size_t)length);
    free(content);
    if (file.size() < 8) return dumpFail("too short", path);
    printf("magic %08x version %d\n", (unsigned)getInt(file.data()), getInt(file.data() + 4));

    ByteBuffer* buffer = bufferCreate();
    if (!buffer) return dumpFail("out of memory", path);
    int unzipped = Yunzip(file.data() + 8, (int64_t)file.size() - 8, buffer);
    std::string payload(bufferGetstart(buffer), (size_t)bufferGetsize(buffer));
    bufferDelete(buffer);
    if (unzipped) return dumpFail("bad LZW stream", path);
    printf("payload %d bytes\n", (int)payload.size());
    if (payload.size() >= 4 && (uint32_t)getInt(payload.data() + payload.size() - 4) == YRB_MAGIC) {
        printf("trailer\n");
        payload.resize(payload.size() - 4);
    } else {
        printf("no trailer\n");
    }

    const char* p = payload.data();
    const char* end = p + payload.size();
    if (end - p < 4) return dumpFail("no globals count", path);
    printf("globals %d\n", getInt(p));
    p += 4;

    int32_t links = linkCounter(p, end);
    if (links < 0) return dumpFail("links not terminated", path);
    printf("links %d\n", links);
    for (int32_t i = 0; i < links; i++) {
        printf("  link %d %s\n", i, p);
        p += strlen(p) + 1;
    }
    p++;

    int32_t strings = stringCounter(p, end);
    if (strings < 0) return dumpFail("strings not terminated", path);
    printf("strings %d\n", strings);
    for (int32_t i = 0; i < strings; i++) {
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
        p += 4 + length;
    }
    p += 4;

    int32_t functions = indexCounter(p, end);
    if (functions < 0) return dumpFail("function index not terminated", path);
    std::vector<int32_t> offsets;
    for (int32_t i = 0; i < functions; i++) offsets.push_back(getInt(p + 4 * i));
    p += 4 * (functions + 1);
    const unsigned char* code = (const unsigned char*)p;
    int32_t codeSize = (int32_t)(end - p);
    printf("functions %d, code %d bytes\n", functions, codeSize);
    fflush(stdout);

    Term* term = termCreate();
    if (!term) return dumpFail("out of memory", path);
    std::vector<int32_t> sorted = offsets;
    std::sort(sorted.begin(), sorted.end());
    for (int32_t i = 0; i < functions; i++) {
        int32_t offset = offsets[i];
        auto next = std::upper_bound(sorted.begin(), sorted.end(), offset);
        int32_t stop = next == sorted.end() ? codeSize : *next;
        printf("function %d at %d%s\n", i, offset, i == functions - 1 ? " (init)" : "");
        fflush(stdout);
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
