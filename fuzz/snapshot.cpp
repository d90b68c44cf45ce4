// Emulator snapshots. The first byte of an input chooses: odd, the rest is
// given to to7FromImage as it is; even, the harness builds a well-formed
// "To7a" snapshot from the 47 state words of the input (the three media
// lengths cut down to a few KiB), a memory image tiled with the rest of the
// input and media cut from it. A loaded machine gets ROM traps (disk
// controllers), a disk, a cassette, keys, the light pen and a joystick as
// the input says, runs one sound buffer into a frame bitmap, and its snapshot
// loads back to a machine whose snapshot is the same.
#include "emu/emulator.h"
#include "fuzz.h"

namespace {

void put32(std::string& s, uint32_t v)
{
    for (int i = 0; i < 4; i++) s += (char)(v >> (8 * i));
}

// Tiled bytes of the pattern (zeros without one).
std::string tiled(const std::string& pattern, size_t n, size_t from)
{
    if (pattern.empty()) return std::string(n, '\0');
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i++) s[i] = pattern[(from + i) % pattern.size()];
    return s;
}

Value call2(const char* native, Value machine, Value a)
{
    fuzzPush(machine);
    fuzzPush(a);
    return fuzzCall(native);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzScope scope;
    FuzzInput in(data, size);
    int mode = in.byte();
    if (mode & 1) {
        std::string raw = in.rest();
        fuzzPushBytes(raw.data(), raw.size());
        fuzzCall("to7FromImage");
        return 0;
    }
    uint32_t words[EMU_STATE_WORDS];
    for (uint32_t& w : words) w = in.u32();
    words[EMU_CARTLEN] %= 4097;
    words[EMU_K7LEN] %= 4097;
    words[EMU_DISKLEN] %= 8193;
    int flags = in.byte();
    int keys = in.byte() % 8;
    uint32_t keyCodes[8];
    for (int i = 0; i < keys; i++) keyCodes[i] = in.u16() | (in.byte() & 1 ? 0x10000u : 0);
    int32_t penX = (int32_t)(in.u16() % 400) - 20, penY = (int32_t)(in.u16() % 300) - 20;
    int joystick = in.byte();
    int32_t romAddress = (int32_t)in.u16();
    int32_t samples = 1 + (int32_t)(in.u16() % 882);
    std::string pattern = in.rest();

    std::string image;
    put32(image, 0x61376F54);
    for (uint32_t w : words) put32(image, w);
    image += tiled(pattern, EMU_MEMORY_SIZE, 0);
    image += tiled(pattern, words[EMU_CARTLEN] + words[EMU_K7LEN] + words[EMU_DISKLEN], 7);
    fuzzPushBytes(image.data(), image.size());
    Value machine = fuzzCall("to7FromImage");
    if (machine == NIL) return 0;

    std::string media = tiled(pattern, 4096 + (flags >> 6) * 20480, 3);
    if (flags & 1) {
        fuzzPush(machine);
        fuzzPushBytes(media.data(), 16);
        fuzzPushInt(romAddress);
        fuzzPushInt(flags & 2 ? 1002 : 1001);
        fuzzCall("to7AddRom");
    }
    if (flags & 4) {
        fuzzPush(machine);
        fuzzPushBytes(media.data(), media.size());
        fuzzPushInt(flags & 8 ? 1 : 0);
        fuzzCall(flags & 16 ? "to7AddDD7" : "to7AddD7");
    }
    if (flags & 32) {
        fuzzPushBytes(media.data(), media.size() / 2);
        call2("to7AddK7", machine, fuzzAt(0));
        call2("to7SetK7", machine, valInt(romAddress - 0x8000));
    }
    for (int i = 0; i < keys; i++) call2(keyCodes[i] & 0x8000 ? "to7KeyUp" : "to7KeyDown", machine, valInt((int32_t)keyCodes[i]));
    fuzzPush(machine);
    fuzzPushInt(penX);
    fuzzPushInt(penY);
    fuzzPushInt(joystick & 1);
    fuzzCall("to7Pencil");
    fuzzPush(machine);
    for (int i = 0; i < 6; i++) fuzzPushInt(joystick >> (i + 1) & 1);
    fuzzCall("to7Joystick");

    fuzzPushInt(EMU_FRAME_W);
    fuzzPushInt(EMU_FRAME_H);
    Value bitmap = fuzzCall("bitmapCreate");
    Value sound = fuzzPushBytes(std::string(2 * (size_t)samples, '\0').data(), 2 * (size_t)samples);
    fuzzPush(machine);
    fuzzPush(sound);
    fuzzPush(bitmap);
    FUZZ_CHECK(fuzzCall("to7Run") == machine, "to7Run does not give its machine back");

    fuzzPush(machine);
    Value snapshot = fuzzCall("to7Image");
    FUZZ_CHECK(snapshot != NIL, "to7Image of a machine gives nil");
    fuzzPush(snapshot);   // kept below
    Value again = fuzzCall("to7FromImage");
    FUZZ_CHECK(again != NIL, "a machine's snapshot does not load");
    fuzzPush(again);
    FUZZ_CHECK(fuzzBytes(fuzzCall("to7Image")) == fuzzBytes(snapshot), "a loaded snapshot gives another snapshot");
    return 0;
}
