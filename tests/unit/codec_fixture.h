// A fresh machine per test with one codec table registered; codec values
// stay on the VM stack (at a remembered slot) across the calls that feed
// them, as a program keeps them in its variables.
#ifndef YRL_TESTS_CODEC_FIXTURE_H
#define YRL_TESTS_CODEC_FIXTURE_H

#include <cmath>
#include <string>
#include <vector>

#include "machine_fixture.h"

// A native result as bytes, with nil told apart.
struct Bytes {
    bool nil = true;
    std::string bytes;
    bool operator==(const Bytes& o) const { return nil == o.nil && bytes == o.bytes; }
};
inline std::ostream& operator<<(std::ostream& os, const Bytes& b)
{
    return os << (b.nil ? std::string("nil") : "\"" + b.bytes.substr(0, 64) + "\"... (" +
                                                    std::to_string(b.bytes.size()) + " bytes)");
}
inline Bytes nilBytes() { return Bytes(); }
inline Bytes someBytes(const std::string& s)
{
    Bytes b;
    b.nil = false;
    b.bytes = s;
    return b;
}

// Equal byte strings; a failure shows the sizes and the first difference
// instead of the whole strings.
inline testing::AssertionResult bytesEqual(const char* ea, const char* eb, const std::string& a,
                                           const std::string& b)
{
    if (a == b) return testing::AssertionSuccess();
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) i++;
    return testing::AssertionFailure() << ea << " (" << a.size() << " bytes) and " << eb << " (" << b.size()
                                       << " bytes) differ from byte " << i;
}
#define EXPECT_BYTES_EQ(a, b) EXPECT_PRED_FORMAT2(bytesEqual, a, b)

inline std::string unhex(const char* hex)
{
    std::string out;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) {
        auto nib = [](char c) { return c <= '9' ? c - '0' : (c | 32) - 'a' + 10; };
        out += (char)(nib(hex[i]) * 16 + nib(hex[i + 1]));
    }
    return out;
}

inline std::string pcm16(const std::vector<int>& samples)
{
    std::string s;
    for (int v : samples) {
        s += (char)(v & 255);
        s += (char)((v >> 8) & 255);
    }
    return s;
}

inline std::vector<int> samplesOf(const std::string& pcm)
{
    std::vector<int> out;
    for (size_t i = 0; i + 1 < pcm.size(); i += 2)
        out.push_back((int16_t)(uint16_t)((uint8_t)pcm[i] | (uint8_t)pcm[i + 1] << 8));
    return out;
}

// A sine of the frequency at the rate, peak amplitude a; stereo repeats it.
inline std::string sinePcm(double freq, int rate, int frames, double a, int channels)
{
    std::vector<int> s;
    for (int t = 0; t < frames; t++)
        for (int c = 0; c < channels; c++) s.push_back((int)lround(a * sin(2 * M_PI * freq * t / rate)));
    return pcm16(s);
}

// Mean square of one channel of interleaved samples over frames [from, to).
inline double energyOf(const std::vector<int>& s, size_t from, size_t to, int step, int channel)
{
    double e = 0;
    for (size_t i = from; i < to; i++) e += (double)s[i * step + channel] * s[i * step + channel];
    return e / (double)(to - from);
}

// Frequency from the rising zero crossings of one channel; 0 below two.
inline double frequencyOf(const std::vector<int>& s, size_t from, size_t to, int step, int channel, int rate)
{
    int first = -1, last = -1, n = 0;
    for (size_t i = from + 1; i < to; i++)
        if (s[(i - 1) * step + channel] < 0 && s[i * step + channel] >= 0) {
            if (first < 0) first = (int)i;
            last = (int)i;
            n++;
        }
    return n < 2 ? 0 : (double)(n - 1) * rate / (double)(last - first);
}

struct CodecFixture : MachineFixture {
    int (*registrar)(VmContext*) = nullptr;

    explicit CodecFixture(int (*r)(VmContext*)) : registrar(r) {}

    void SetUp() override
    {
        MachineFixture::SetUp();
        ASSERT_EQ(registrar(context), 0);
        takeLog();
    }

    Value at(int32_t slot) { return thread->stack->slots[slot]; }

    // Runs the native over the pushed arguments; its result, popped.
    Bytes result(const char* name)
    {
        Value v = callLink(name);
        Bytes b;
        if (v != NIL) {
            b.nil = false;
            b.bytes = std::string(valStrStart(v), (size_t)valStrLength(v));
        }
        pop();
        return b;
    }

    // Makes a codec with int arguments and keeps it on the stack: its slot.
    int32_t create(const char* name, std::vector<int> args)
    {
        for (int a : args) pushInt(a);
        callLink(name);
        return thread->top;
    }

    // Process(codec, data, start, length); a negative length of -999 is nil.
    Bytes process(const char* name, int32_t slot, const std::string& data, int start = 0, int length = -999)
    {
        stackPush(thread, at(slot));
        pushBytes(data);
        pushInt(start);
        if (length == -999) pushNil();
        else pushInt(length);
        return result(name);
    }

    // Destroy(codec) as bytes; for the natives whose result is a string.
    Bytes destroy(const char* name, int32_t slot)
    {
        stackPush(thread, at(slot));
        return result(name);
    }

    // Destroy(codec) whose result is a value (nil or the codec).
    Value destroyValue(const char* name, int32_t slot)
    {
        stackPush(thread, at(slot));
        Value v = callLink(name);
        pop();
        return v;
    }
};

#endif
