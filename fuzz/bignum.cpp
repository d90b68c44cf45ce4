// Big integers from decimal text: "a|b|c" gives three numbers; reading and
// printing agree with the text, and the arithmetic keeps its identities
// (Euclidean division, addition and subtraction, binary form, shifts, gcd,
// modular products and powers).
#include "fuzz.h"

namespace {

// What the decimal reader makes of a text: an optional '-', the digits up to
// the first other byte, no leading zeros, no sign for zero.
std::string canonical(const std::string& text)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && text[i] == '-') {
        negative = true;
        i++;
    }
    std::string digits;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++)
        if (!digits.empty() || text[i] != '0') digits += text[i];
    if (digits.empty()) return "0";
    return negative ? "-" + digits : digits;
}

Value op(const char* name, Value a) { fuzzPush(a); return fuzzCall(name); }
Value op(const char* name, Value a, Value b) { fuzzPush(a); fuzzPush(b); return fuzzCall(name); }
Value op(const char* name, Value a, Value b, Value c) { fuzzPush(a); fuzzPush(b); fuzzPush(c); return fuzzCall(name); }

int32_t cmp(Value a, Value b)
{
    Value r = op("bigCmp", a, b);
    FUZZ_CHECK(r != NIL, "bigCmp of two numbers gives nil");
    stackDrop(fuzzThread(), 1);   // an integer: nothing to keep
    return valToInt(r);
}

Value number(const std::string& text)
{
    fuzzPushBytes(text.data(), text.size());
    Value n = fuzzCall("bigFromDec");
    FUZZ_CHECK(n != NIL, "bigFromDec gives nil");
    std::string printed = fuzzBytes(op("bigToDec", n));
    FUZZ_CHECK(printed == canonical(text.substr(0, text.find('\0'))), "bigToDec does not give the text's number");
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzScope scope;
    std::string text((const char*)data, size), part[3];
    for (int i = 0, at = 0; i < 3; i++) {
        size_t bar = i < 2 ? text.find('|', at) : std::string::npos;
        part[i] = text.substr(at, bar == std::string::npos ? std::string::npos : bar - at);
        if (bar == std::string::npos) break;
        at = (int)bar + 1;
    }
    Value a = number(part[0]), b = number(part[1]), c = number(part[2]);
    Value zero = op("bigFromInt", valInt(0));

    FUZZ_CHECK(cmp(op("bigSub", op("bigAdd", a, b), b), a) == 0, "a + b - b is not a");
    FUZZ_CHECK(cmp(op("bigNeg", op("bigNeg", a)), a) == 0, "--a is not a");
    FUZZ_CHECK(cmp(op("bigShr", op("bigShl", a)), a) == 0, "a shifted left then right is not a");
    Value bits = op("bigNbits", a);
    Value bin = op("bigToBin", a, valInt(valToInt(bits) / 8 + 1));
    FUZZ_CHECK(cmp(op("bigFromBin", bin, valInt(1)), a) == 0, "the signed binary form does not read back");

    if (cmp(b, zero) != 0) {
        Value q = op("bigDiv", a, b), r = op("bigMod", a, b);
        FUZZ_CHECK(cmp(op("bigAdd", op("bigMul", q, b), r), a) == 0, "q * b + r is not a");
        FUZZ_CHECK(cmp(r, zero) >= 0 && cmp(r, op("bigAbs", b)) < 0, "the remainder is not in [0, |b|)");
        Value g = op("bigPgcd", a, b);
        if (cmp(g, zero) != 0) {
            FUZZ_CHECK(cmp(op("bigMod", a, g), zero) == 0 && cmp(op("bigMod", b, g), zero) == 0,
                       "the gcd does not divide both numbers");
        }
    }

    // Modular operations with a positive modulus of a few digits: their cost
    // grows with the bits of every operand.
    if (cmp(c, zero) > 0 && valToInt(op("bigNbits", c)) <= 64) {
        Value m = c;
        Value product = op("bigMuln", a, b, m);
        FUZZ_CHECK(cmp(product, op("bigMod", op("bigMul", a, b), m)) == 0, "bigMuln is not a * b mod m");
        Value e = op("bigFromInt", valInt((int32_t)(size % 40)));
        Value power = op("bigExpn", a, e, m);
        Value want = op("bigFromInt", valInt(1));   // a power 0 is 1, even modulo 1
        for (int32_t i = 0; i < (int32_t)(size % 40); i++) want = op("bigMuln", want, a, m);
        FUZZ_CHECK(cmp(power, want) == 0, "bigExpn is not the repeated product");
        if (cmp(a, zero) > 0 && cmp(m, op("bigFromInt", valInt(1))) > 0) {
            Value x = op("bigInv", a, m);
            FUZZ_CHECK(cmp(x, zero) >= 0 && cmp(x, m) < 0, "bigInv is not in [0, m)");
            FUZZ_CHECK(cmp(op("bigMuln", a, x, m), op("bigMod", op("bigPgcd", a, m), m)) == 0,
                       "a * bigInv(a, m) is not gcd(a, m) mod m");
        }
    }
    return 0;
}
