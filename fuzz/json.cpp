// JSON text: strtojson on any bytes, and the printing round trips: the text
// that jsontostr prints for a parsed value parses again and prints the same,
// and the string literal of any bytes parses back to them.
#include "fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzScope scope;
    std::string bytes((const char*)data, size);

    fuzzPushBytes(data, size);
    FUZZ_CHECK(fuzzCall("jsonstring") != NIL, "jsonstring gives nil");
    Value back = fuzzCall("strtojson");
    FUZZ_CHECK(back != NIL && tabSize(back) == 2 && valToInt(tabGet(back, 0)) == 0,
               "a string literal does not parse as a string");
    FUZZ_CHECK(fuzzBytes(tabGet(back, 1)) == bytes, "a string literal parses to other bytes");

    fuzzPushBytes(data, size);
    if (fuzzCall("strtojson") == NIL) return 0;
    Value text = fuzzCall("jsontostr");
    FUZZ_CHECK(text != NIL, "jsontostr of a parsed value gives nil");
    std::string printed = fuzzBytes(text);
    // Numbers print with %g: infinities and NaNs are not JSON.
    if (printed.find("inf") != std::string::npos || printed.find("nan") != std::string::npos) return 0;
    FUZZ_CHECK(fuzzCall("strtojson") != NIL, "the printed text of a parsed value does not parse");
    std::string again = fuzzBytes(fuzzCall("jsontostr"));
    FUZZ_CHECK(again == printed, "parsing the printed text and printing it again gives another text");
    return 0;
}
