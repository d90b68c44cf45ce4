// The zip format: unzip of any bytes, and zip then unzip gives the input.
#include "fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzScope scope;
    std::string bytes((const char*)data, size);

    fuzzPushBytes(data, size);
    Value unpacked = fuzzCall("unzip");
    // Only inputs starting with 'Z' or 'z' are zip forms; any other, the empty input included,
    // must unzip to nil.
    if (size == 0 || (data[0] != 'Z' && data[0] != 'z')) FUZZ_CHECK(unpacked == NIL, "unzip of no zip format");
    // A leading 'z' marks the stored form, whose data are the bytes after it.
    if (size && data[0] == 'z') FUZZ_CHECK(fuzzBytes(unpacked) == bytes.substr(1), "unzip of a stored form");

    fuzzPushBytes(data, size);
    Value packed = fuzzCall("zip");
    FUZZ_CHECK(packed != NIL, "zip gives nil");
    // The stored form is one byte longer than the input, so zip never gives more.
    FUZZ_CHECK((size_t)valStrLength(packed) <= size + 1, "zip gives more than the stored form");
    // unzip takes the packed value still on the stack.
    Value back = fuzzCall("unzip");
    FUZZ_CHECK(back != NIL && fuzzBytes(back) == bytes, "zip then unzip does not give the input");
    return 0;
}
