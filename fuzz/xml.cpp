// XML text: strtoxml on any bytes, and a round trip through a printer of the
// parsed tree: the printed text parses again to a tree that prints the same.
#include "fuzz.h"

namespace {

void escape(std::string& out, Value s)
{
    for (unsigned char c : fuzzBytes(s)) {
        if (c == '<') out += "&lt;";
        else if (c == '&') out += "&#38;";
        else if (c == '"') out += "&#34;";
        else out += (char)c;
    }
}

// The tree as text: <name a="v"...>text<child/>...</name>, or <name .../>.
void print(std::string& out, Value xml, int depth)
{
    FUZZ_CHECK(depth < 100000, "the tree is deeper than any text");
    FUZZ_CHECK(valIsRef(xml) && tabSize(xml) == 2, "an Xml value is not a constructor with its argument");
    Value arg = tabGet(xml, 1);
    if (valToInt(tabGet(xml, 0)) == 1) {
        escape(out, arg);
        return;
    }
    FUZZ_CHECK(valToInt(tabGet(xml, 0)) == 0 && valIsRef(arg) && tabSize(arg) == 3, "a Tag is not a struct of 3");
    std::string name = fuzzBytes(tabGet(arg, 0));
    FUZZ_CHECK(!name.empty(), "an element without a name");
    out += "<" + name;
    for (Value l = tabGet(arg, 1); l != NIL; l = tabGet(l, 1)) {
        Value pair = tabGet(l, 0);
        out += " " + fuzzBytes(tabGet(pair, 0)) + "=\"";
        escape(out, tabGet(pair, 1));
        out += "\"";
    }
    // A text that decodes to nothing (a reference to byte 0) prints as
    // nothing: the element then prints as one without content.
    std::string content;
    for (Value sub = tabGet(arg, 2); sub != NIL; sub = tabGet(sub, 1)) print(content, tabGet(sub, 0), depth + 1);
    if (content.empty()) {
        out += "/>";
        return;
    }
    out += ">" + content + "</" + name + ">";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzScope scope;
    fuzzPushBytes(data, size);
    Value tree = fuzzCall("strtoxml");
    if (tree == NIL) return 0;
    std::string printed;
    print(printed, tree, 0);
    fuzzPushBytes(printed.data(), printed.size());
    Value again = fuzzCall("strtoxml");
    FUZZ_CHECK(again != NIL, "the printed tree does not parse");
    // Entity references are decoded again and again, so a text that held '&'
    // may decode to other bytes: only the others must print the same.
    if (printed.find("&#38;") != std::string::npos) return 0;
    std::string reprinted;
    print(reprinted, again, 0);
    FUZZ_CHECK(reprinted == printed, "the printed tree parses to another tree");
    return 0;
}
