// The loader of compiled program files. The first byte of an input chooses
// the form of the rest: even, the file's bytes as they are (magic, version,
// packed stream); odd, a payload that the harness packs into a well-formed
// file, so that mutations reach the checks of the sections and the code.
#include "core/interpreter.h"
#include "core/yrb.h"
#include "fuzz.h"
#include "util/buffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzScope scope;
    VmContext* context = fuzzMachine();
    FuzzInput in(data, size);
    bool packed = in.byte() & 1;
    std::string rest = in.rest();
    const char* path;
    if (packed) {
        ByteBuffer* payload = bufferCreate();
        ByteBuffer* file = bufferCreate();
        FUZZ_CHECK(payload && file, "no buffer");
        bufferAddstr(payload, rest.data(), (int32_t)rest.size());
        FUZZ_CHECK(yrbAddTrailer(payload) == 0 && yrbPack(file, bufferGetstart(payload), bufferGetsize(payload)) == 0,
                   "no memory to pack the payload");
        path = fuzzTempFile(bufferGetstart(file), (size_t)bufferGetsize(file), "input.yrb");
        bufferDelete(payload);
        bufferDelete(file);
    } else {
        path = fuzzTempFile(rest.data(), rest.size(), "input.yrb");
    }
    int r = interpreterLoad(context->interpreter, path, -1);
    FUZZ_CHECK(r == 0 || r == YRL_ERR_FILE || r == YRL_ERR_LINK || r == YRL_ERR_MEMORY,
               "the loader gave an unexpected status");
    return 0;
}
