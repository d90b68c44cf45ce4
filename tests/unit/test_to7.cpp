// The emulated machines: creation of each model, memory maps, video and
// border, runs with their sound and interrupts, snapshots, and the natives.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

#include "emu/emulator.h"
#include "graphics/bitmap.h"
#include "machine_fixture.h"
#include "stdlib/stdlib.h"

namespace {

struct EmulatorDeleter {
    void operator()(Emulator* e) const { emulatorDelete(e); }
};
typedef std::unique_ptr<Emulator, EmulatorDeleter> Machine;

// A monitor ROM image that ends at 0xFFFF (TO7, TO7-70: 6 KiB from 0xE800;
// MO5: 4 KiB from 0xF000), filled with NOPs, code placed by guest address.
struct Rom {
    std::string bytes;
    int32_t base;
    explicit Rom(int model)
    {
        base = model == EMU_MO5 ? 0xF000 : 0xE800;
        bytes.assign((size_t)(0x10000 - base), '\x12');
    }
    Rom& put(int32_t address, std::initializer_list<int> code)
    {
        for (int b : code) bytes.at((size_t)(address++ - base)) = (char)b;
        return *this;
    }
    Rom& vector(int32_t address, int32_t target) { return put(address, {target >> 8, target & 0xFF}); }
};

int32_t entryOf(int model)
{
    return model == EMU_TO7 ? 0xEF26 : model == EMU_TO770 ? 0xF98D : 0xF003;
}

Machine create(const Rom& rom, int model)
{
    return Machine(emulatorCreate((const uint8_t*)rom.bytes.data(), (int32_t)rom.bytes.size(), model));
}

Machine create(int model)
{
    return create(Rom(model), model);
}

uint32_t pixel(Emulator* e, int x, int y)
{
    return emulatorGetImage(e)[y * EMU_FRAME_W + x];
}

std::string snapshotOf(Emulator* e)
{
    int32_t size = -1;
    uint8_t* image = emulatorImage(e, &size);
    EXPECT_NE(image, nullptr);
    if (!image) return "";
    std::string s((const char*)image, (size_t)size);
    emulatorImageRelease(e, image);
    return s;
}

Machine restore(const std::string& s)
{
    return Machine(emulatorFromImage((const uint8_t*)s.data(), (int32_t)s.size()));
}

}   // namespace

// ---------------------------------------------------------------------------
// Creation.

TEST(To7Create, LayoutOfEachModel)
{
    for (int model : {EMU_TO7, EMU_TO770}) {
        Rom rom(model);
        rom.put(0xE800, {0xAB}).put(0xFFFF, {0xCD});
        Machine m = create(rom, model);
        ASSERT_TRUE(m) << model;
        Emulator* e = m.get();
        EXPECT_EQ(e->w[EMU_MODEL], model);
        EXPECT_EQ(e->w[EMU_IS770], model == EMU_TO770);
        EXPECT_EQ(e->w[EMU_ISMO5], 0);
        EXPECT_EQ(e->w[EMU_RAMTOP], model == EMU_TO7 ? 0xBFFF : 0xDFFF);
        EXPECT_EQ(e->memory[0xE800], 0xAB);
        EXPECT_EQ(e->memory[0xFFFF], 0xCD);
        EXPECT_EQ(e->memory[0xE000], 0x39);
        EXPECT_EQ(e->memory[0xE7BF], 0x39);
        EXPECT_EQ(e->memory[0xE7C3], 0x81);
        EXPECT_EQ(e->memory[0xE7C0], 0);
        int32_t pen = model == EMU_TO7 ? 0xFD3E : 0xFBD3, k7 = model == EMU_TO7 ? 0xFC0F : 0xF07C;
        for (int32_t trap : {pen, k7}) {
            EXPECT_EQ(e->memory[trap], 0x02) << std::hex << trap;
            EXPECT_EQ(e->memory[trap + 1], 0x39) << std::hex << trap;
        }
        EXPECT_EQ(e->w[EMU_PC], entryOf(model));
        EXPECT_EQ(e->w[EMU_S], 0x8000);
        EXPECT_EQ(e->w[EMU_CARTLEN], 0);
        EXPECT_EQ(e->w[EMU_DISKCTRL], -1);
        EXPECT_EQ(e->w[EMU_GAIN], 0xFF);
        EXPECT_EQ(e->w[EMU_GBIN] & 0xC0, 0xC0);
        EXPECT_EQ(e->w[EMU_GCAFLAG] & 0x80, 0x80);
        EXPECT_EQ(e->penX, -1);
        for (int32_t k : e->keys) EXPECT_EQ(k, -1);
        EXPECT_EQ(emulatorGetK7(e), 0);
    }

    Rom rom(EMU_MO5);
    rom.put(0xF000, {0xAB});
    Machine m = create(rom, EMU_MO5);
    ASSERT_TRUE(m);
    Emulator* e = m.get();
    EXPECT_EQ(e->w[EMU_ISMO5], 1);
    EXPECT_EQ(e->w[EMU_RAMTOP], 0x9FFF);
    EXPECT_EQ(e->memory[0xF000], 0xAB);
    EXPECT_EQ(e->memory[0xA000], 0x39);
    EXPECT_EQ(e->memory[0xA7BF], 0x39);
    EXPECT_EQ(e->memory[0xA7C0], 0x01);
    EXPECT_EQ(e->memory[0xA7C2], 0x3E);
    EXPECT_EQ(e->memory[0xA7C3], 0x04);
    EXPECT_EQ(e->memory[0x1F7F], 0);
    EXPECT_EQ(e->memory[0x1F80], 0xFF);
    EXPECT_EQ(e->memory[0x1FFF], 0xFF);
    EXPECT_EQ(e->memory[0x11F80], 0);
    for (int32_t trap : {0xF548, 0xF181, 0xF168, 0xF1AF}) {
        EXPECT_EQ(e->memory[trap], 0x02) << std::hex << trap;
        EXPECT_EQ(e->memory[trap + 1], 0x39) << std::hex << trap;
    }
    EXPECT_EQ(e->w[EMU_MO5BANK], 0xB000);
    EXPECT_EQ(e->w[EMU_MO5CA], 0xFF);
    EXPECT_EQ(e->w[EMU_MO5CB], 0xFF);
    EXPECT_EQ(e->w[EMU_PC], 0xF003);
    EXPECT_EQ(getcc(e), 0x10);
}

TEST(To7Create, MonitorThatDoesNotFitIsRefused)
{
    std::string big(0x10001, '\0');
    EXPECT_EQ(emulatorCreate((const uint8_t*)big.data(), 0x10001, EMU_TO7), nullptr);
    EXPECT_EQ(emulatorCreate((const uint8_t*)big.data(), 0x1001, EMU_MO5), nullptr);
    Machine whole(emulatorCreate((const uint8_t*)big.data(), 0x10000, EMU_TO770));
    EXPECT_TRUE(whole);
    Machine mo5(emulatorCreate((const uint8_t*)big.data(), 0x1000, EMU_MO5));
    EXPECT_TRUE(mo5);
    // An unknown model gets a machine with none of the models' set-up.
    Machine odd(emulatorCreate((const uint8_t*)big.data(), 0x20000, 7));
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->w[EMU_PC], 0);
}

TEST(To7Create, ResetJumpsToTheEntryAndKeepsTheRest)
{
    Machine m = create(EMU_TO770);
    Emulator* e = m.get();
    e->w[EMU_PC] = 0x1234;
    e->w[EMU_X] = 0x5555;
    e->w[EMU_A] = 0x66;
    e->memory[0x6000] = 0x77;
    emulatorReset(e);
    EXPECT_EQ(e->w[EMU_PC], 0xF98D);
    EXPECT_EQ(e->w[EMU_X], 0x5555);
    EXPECT_EQ(e->w[EMU_A], 0x66);
    EXPECT_EQ(e->memory[0x6000], 0x77);

    Machine mo5 = create(EMU_MO5);
    setcc(mo5.get(), 0xFF);
    emulatorReset(mo5.get());
    EXPECT_EQ(getcc(mo5.get()), 0x10);
}

TEST(To7Create, RomsCartridgesAndDiskControllers)
{
    Machine m = create(EMU_TO7);
    Emulator* e = m.get();
    const uint8_t bytes[3] = {1, 2, 3};
    emulatorAddRom(e, bytes, 0xFFFE, 3, 0);   // would pass 0xFFFF: not copied
    EXPECT_EQ(e->memory[0xFFFE], 0x12);
    emulatorAddRom(e, bytes, -1, 3, 0);
    emulatorAddRom(e, bytes, 0xFFFD, 3, 0);
    EXPECT_EQ(e->memory[0xFFFD], 1);
    EXPECT_EQ(e->memory[0xFFFF], 3);
    emulatorAddRom(e, bytes, 0xD000, 3, 1001);
    EXPECT_EQ(e->memory[0xD000], 1);
    EXPECT_EQ(e->memory[0xE074], 0x02);
    EXPECT_EQ(e->memory[0xE075], 0x39);
    EXPECT_EQ(e->w[EMU_DISKCTRL], 0);
    emulatorAddRom(e, bytes, 0xD000, 0, 1002);
    for (int32_t trap : {0xE202, 0xE17D, 0xE30C, 0xE23F}) {
        EXPECT_EQ(e->memory[trap], 0x02) << std::hex << trap;
        EXPECT_EQ(e->memory[trap + 1], 0x39) << std::hex << trap;
    }
    EXPECT_EQ(e->w[EMU_DISKCTRL], 1);

    std::string cart(0x10001, 'c');
    emulatorAddMemo7(e, (const uint8_t*)cart.data(), 0x10001);   // too long: ignored
    EXPECT_EQ(e->w[EMU_CARTLEN], 0);
    emulatorAddMemo7(e, (const uint8_t*)cart.data(), 0x8000);
    EXPECT_EQ(e->w[EMU_CARTLEN], 0x8000);
    EXPECT_EQ(loads(e, 0x0000), 'c');

    Machine mo5 = create(EMU_MO5);
    emulatorAddMemo7(mo5.get(), (const uint8_t*)cart.data(), 0x4001);   // past 0xEFFF: ignored
    EXPECT_EQ(mo5->memory[0xB000], 0);
    emulatorAddMemo7(mo5.get(), (const uint8_t*)cart.data(), 0x4000);
    EXPECT_EQ(mo5->memory[0xB000], 'c');
    EXPECT_EQ(mo5->memory[0xEFFF], 'c');
    EXPECT_EQ(mo5->w[EMU_CARTLEN], 0);
}

// ---------------------------------------------------------------------------
// Memory maps, video and registers.

TEST(To7Video, SixteenColours)
{
    const uint32_t want[16] = {0x000000, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
                               0x808080, 0xFF8080, 0x80FF80, 0xFFFF80, 0x8080FF, 0xFF80FF, 0x80FFFF, 0xFF8000};
    for (int c = 0; c < 16; c++) EXPECT_EQ(calcolor(c & 7, c >= 8), want[c]) << c;
}

TEST(To7Video, ColourPlaneWriteOnEachModel)
{
    // TO7: only saturated colours; a colour byte 0x01 shows red background.
    Machine to7 = create(EMU_TO7);
    Emulator* e = to7.get();
    stocs(e, 0xE7C3, 0x00);   // colour plane
    stocs(e, 0x4000, 0x01);
    EXPECT_EQ(e->memory[0x10000], 0xC1);
    for (int x = 10; x < 18; x++) EXPECT_EQ(pixel(e, x, 10), 0xFF0000u) << x;
    stocs(e, 0x4000, 0x00);
    EXPECT_EQ(e->memory[0x10000], 0xC0);
    for (int x = 10; x < 18; x++) EXPECT_EQ(pixel(e, x, 10), 0x000000u) << x;
    EXPECT_EQ(loads(e, 0x4000), 0xC0);

    Machine to770 = create(EMU_TO770);
    e = to770.get();
    stocs(e, 0xE7C3, 0x00);
    stocs(e, 0x4000, 0x00);
    EXPECT_EQ(e->memory[0x10000], 0x00);
    for (int x = 10; x < 18; x++) EXPECT_EQ(pixel(e, x, 10), 0x808080u) << x;
    EXPECT_EQ(pixel(e, 18, 10), 0u);

    // Pixel plane: foreground for 1 bits, first pixel from bit 7. The last
    // byte of the screen sits at column 322, row 209.
    stocs(e, 0xE7C3, 0x01);
    stocs(e, 0x4000 + 7999, 0xA0);
    EXPECT_EQ(e->memory[0x4000 + 7999], 0xA0);
    EXPECT_EQ(pixel(e, 322, 209), 0x808080u);   // foreground 0 pastel
    EXPECT_EQ(pixel(e, 323, 209), 0x808080u);   // background 0 pastel
    stocs(e, 0xE7C3, 0x00);
    stocs(e, 0x4000 + 7999, 0xC9);   // foreground 1 (red), background 1 (red), both saturated
    EXPECT_EQ(pixel(e, 322, 209), 0xFF0000u);
    stocs(e, 0x4000 + 7999, 0x51);   // foreground 2 saturated, background 1 pastel
    EXPECT_EQ(pixel(e, 322, 209), 0x00FF00u);
    EXPECT_EQ(pixel(e, 323, 209), 0xFF8080u);
    stocs(e, 0x4000 + 8000, 0xFF);   // past the screen: stored, nothing painted
    EXPECT_EQ(pixel(e, 10, 210), 0u);

    // MO5: colour byte background in bits 0-2 (+8 pastel), foreground in 4-6 (+0x80 pastel).
    Machine mo5 = create(EMU_MO5);
    e = mo5.get();
    stocs(e, 0xA7C0, 0x00);   // colour plane
    stocs(e, 41, 0x9C);       // foreground 1 pastel, background 4 pastel
    EXPECT_EQ(e->memory[0x10000 + 41], 0x9C);
    stocs(e, 0xA7C0, 0x01);
    stocs(e, 41, 0x0F);
    EXPECT_EQ(e->memory[41], 0x0F);
    EXPECT_EQ(pixel(e, 18, 11), 0x8080FFu);
    EXPECT_EQ(pixel(e, 22, 11), 0xFF8080u);
}

TEST(To7Video, BorderPaintedOncePerChange)
{
    Machine m = create(EMU_TO7);
    Emulator* e = m.get();
    stocs(e, 0xE7C3, 0x80);
    EXPECT_EQ(e->memory[0xE7C3], 0x80);
    EXPECT_EQ(pixel(e, 0, 0), 0u);
    stocs(e, 0xE7C3, 0x91);
    EXPECT_EQ(e->memory[0xE7C3], 0x91);
    for (auto xy : {std::make_pair(0, 0), std::make_pair(9, 100), std::make_pair(339, 219), std::make_pair(100, 215),
                    std::make_pair(330, 50)})
        EXPECT_EQ(pixel(e, xy.first, xy.second), 0xFF0000u) << xy.first << "," << xy.second;
    EXPECT_EQ(pixel(e, 10, 10), 0u);
    EXPECT_EQ(pixel(e, 329, 209), 0u);
    // The same masked value again paints nothing.
    e->frame[0] = 0x123456;
    stocs(e, 0xE7C3, 0x11);
    EXPECT_EQ(pixel(e, 0, 0), 0x123456u);

    // TO7-70: bit 2 chooses saturated; MO5: colour in bits 1-3, bit 4 pastel.
    Machine to770 = create(EMU_TO770);
    stocs(to770.get(), 0xE7C3, 0x20);
    EXPECT_EQ(pixel(to770.get(), 0, 0), 0x80FF80u);
    stocs(to770.get(), 0xE7C3, 0x24);
    EXPECT_EQ(pixel(to770.get(), 0, 0), 0x00FF00u);
    Machine mo5 = create(EMU_MO5);
    stocs(mo5.get(), 0xA7C0, 0x1F);
    EXPECT_EQ(pixel(mo5.get(), 0, 0), 0xFF8000u);
    EXPECT_EQ(mo5->w[EMU_BORDER], 0x1E);
    stocs(mo5.get(), 0xA7C0, 0x08);
    EXPECT_EQ(pixel(mo5.get(), 339, 0), 0x0000FFu);
}

TEST(To7Memory, To7Registers)
{
    Machine m = create(EMU_TO7);
    Emulator* e = m.get();
    stocs(e, 0xE7C0, 0x00);
    EXPECT_EQ(loads(e, 0xE7C0), 0x81);
    EXPECT_EQ(loads(e, 0x1E7C0), 0x81);   // addresses reduced to 16 bits
    // ROM ignores writes; RAM takes them.
    stocs(e, 0xF000, 0x55);
    EXPECT_EQ(loads(e, 0xF000), 0x12);
    stocs(e, 0xBFFF, 0x66);
    EXPECT_EQ(loads(e, 0xBFFF), 0x66);
    // Game port A: direction byte while control bit 2 is clear, data register once set.
    stocs(e, 0xE7CC, 0x0F);
    EXPECT_EQ(e->memory[0xE7CC], 0x0F);
    stocs(e, 0xE7CE, 0x04);
    stocs(e, 0xE7CC, 0xA5);   // to the latch only
    EXPECT_EQ(e->w[EMU_GAOUT], 0xA5);
    EXPECT_EQ(e->memory[0xE7CC], 0x0F);
    e->w[EMU_GAIN] = 0x3C;
    EXPECT_EQ(loads(e, 0xE7CC), 0x35);   // (0x0F & 0xA5) + (0x3C & 0xF0)
    // Control register: flag bit 7 over the byte's bits 0-6.
    e->memory[0xE7CE] = 0xFF;
    e->w[EMU_GCAFLAG] = 0;
    EXPECT_EQ(loads(e, 0xE7CE), 0x7F);
    e->w[EMU_GCAFLAG] = 0x80;
    e->memory[0xE7CE] = 0x04;
    EXPECT_EQ(loads(e, 0xE7CE), 0x84);
    // System port B: the byte while control bit 2 is clear on the TO7, data on the TO7-70.
    e->memory[0xE7C9] = 0xF0;
    e->w[EMU_PBIN] = 0x0F;
    EXPECT_EQ(loads(e, 0xE7C9), 0xF0);
    Machine to770 = create(EMU_TO770);
    to770->memory[0xE7C9] = 0xF0;
    to770->w[EMU_PBIN] = 0x0F;
    to770->w[EMU_PBOUT] = 0x30;
    EXPECT_EQ(loads(to770.get(), 0xE7C9), 0x3F);
    // The counter at 0xE7C6 grows by 10 and wraps.
    e->memory[0xE7C6] = 0xFF;
    e->memory[0xE7C7] = 0xFA;
    emulatorCounterStep(e);
    EXPECT_EQ(e->memory[0xE7C6], 0x00);
    EXPECT_EQ(e->memory[0xE7C7], 0x04);
}

TEST(To7Memory, CartridgeBanks)
{
    Machine m = create(EMU_TO7);
    Emulator* e = m.get();
    std::string cart(0x8000, '\0');
    for (size_t i = 0; i < cart.size(); i++) cart[i] = (char)(i >> 12);
    emulatorAddMemo7(e, (const uint8_t*)cart.data(), (int32_t)cart.size());
    stocs(e, 0x0001, 0xFF);
    EXPECT_EQ(e->w[EMU_CARTBANK], 0x4000);
    EXPECT_EQ(loads(e, 0x0000), 4);
    EXPECT_EQ(*emulatorFetch(e, 0x1000), 5);
    stocs(e, 0x0002, 0xFF);
    EXPECT_EQ(e->w[EMU_CARTBANK], 0);   // 0x8000 & 0x7FFF
    EXPECT_EQ(loads(e, 0x3FFF), 3);
    EXPECT_EQ(cart[0x3FFF], 3);
    // Without a cartridge the mask keeps every bit.
    Machine bare = create(EMU_TO7);
    stocs(bare.get(), 0x2003, 0);
    EXPECT_EQ(bare->w[EMU_CARTBANK], 0xC000);
}

TEST(To7Memory, To770RamBank)
{
    Machine m = create(EMU_TO770);
    Emulator* e = m.get();
    stocs(e, 0xE7C9, 0x10);   // bank read and written, byte not written
    stocs(e, 0xA000, 0x55);
    EXPECT_EQ(e->memory[0x12000], 0x55);
    EXPECT_EQ(e->memory[0xA000], 0x00);
    EXPECT_EQ(loads(e, 0xA000), 0x55);
    EXPECT_EQ(*emulatorFetch(e, 0xA000), 0x55);
    stocs(e, 0xE7C9, 0x08);
    stocs(e, 0xA000, 0x66);
    EXPECT_EQ(e->memory[0xA000], 0x66);
    EXPECT_EQ(e->memory[0x12000], 0x55);
    EXPECT_EQ(loads(e, 0xA000), 0x66);
    stocs(e, 0xE7C9, 0x18);
    stocs(e, 0xDFFF, 0x77);
    EXPECT_EQ(e->memory[0xDFFF], 0x77);
    EXPECT_EQ(e->memory[0x15FFF], 0x77);
    // The TO7 has no bank: 0xA000 is plain RAM.
    Machine to7 = create(EMU_TO7);
    stocs(to7.get(), 0xE7C9, 0x10);
    stocs(to7.get(), 0xA000, 0x55);
    EXPECT_EQ(to7->memory[0xA000], 0x55);
    EXPECT_EQ(to7->memory[0x12000], 0x00);
}

TEST(To7Memory, FetchFollowsEachModelsRegions)
{
    Machine to7 = create(EMU_TO7);
    Emulator* e = to7.get();
    e->memory[0x4000] = 0xAA;
    e->memory[0x10000] = 0xBB;
    stocs(e, 0xE7C3, 0x00);
    EXPECT_EQ(loads(e, 0x4000), 0xBB);
    EXPECT_EQ(*emulatorFetch(e, 0x4000), 0xAA);   // the TO7 fetches the pixel plane
    Machine to770 = create(EMU_TO770);
    e = to770.get();
    e->memory[0x4000] = 0xAA;
    e->memory[0x10000] = 0xBB;
    stocs(e, 0xE7C3, 0x00);
    EXPECT_EQ(*emulatorFetch(e, 0x4000), 0xBB);
    stocs(e, 0xE7C3, 0x01);
    EXPECT_EQ(*emulatorFetch(e, 0x4000), 0xAA);
    Machine mo5 = create(EMU_MO5);
    e = mo5.get();
    e->memory[0x0010] = 0xAA;
    e->memory[0x10010] = 0xBB;
    EXPECT_EQ(*emulatorFetch(e, 0x0010), 0xAA);
    stocs(e, 0xA7C0, 0x00);
    EXPECT_EQ(*emulatorFetch(e, 0x0010), 0xBB);
    EXPECT_EQ(loads(e, 0x0010), 0xBB);
    stocs(e, 0xA7CB, 0x07);
    e->memory[0x1E000 + 0x3FFF] = 0xCC;
    EXPECT_EQ(*emulatorFetch(e, 0xEFFF), 0xCC);
    // Operand bytes past the end of a store read as zeros, never outside the record.
    const uint8_t* p = emulatorFetch(e, 0xEFFF);
    for (int i = 1; i < EMU_FETCH_SLACK; i++) EXPECT_EQ(p[i], 0) << i;
}

TEST(To7Memory, Mo5Registers)
{
    Machine m = create(EMU_MO5);
    Emulator* e = m.get();
    stocs(e, 0xA7E7, 0x55);
    EXPECT_EQ(e->memory[0xA7E7], 0x55);
    EXPECT_EQ(loads(e, 0xA7E7), 0);
    // Bank 3 mapped; writes reach it only while bit 3 of 0xA7CB is set.
    stocs(e, 0xA7CB, 0x07);
    EXPECT_EQ(e->w[EMU_MO5BANK], 0x1E000);
    stocs(e, 0xB000, 0x42);
    EXPECT_EQ(e->memory[0x1E000], 0);
    EXPECT_EQ(loads(e, 0xB000), 0);
    stocs(e, 0xA7CB, 0x0F);
    stocs(e, 0xB000, 0x42);
    EXPECT_EQ(e->memory[0x1E000], 0x42);
    EXPECT_EQ(e->memory[0xB000], 0);
    EXPECT_EQ(loads(e, 0xB000), 0x42);
    stocs(e, 0xA7CB, 0x0D);   // bank 1
    EXPECT_EQ(e->w[EMU_MO5BANK], 0x16000);
    stocs(e, 0xA7CB, 0x08);   // no bank: cartridge space ignores writes
    EXPECT_EQ(e->w[EMU_MO5BANK], 0xB000);
    stocs(e, 0xB000, 0x43);
    EXPECT_EQ(e->memory[0xB000], 0);
    // Port A keeps its input bits 7 and 5; bit 7 reads the cassette.
    e->w[EMU_MO5PA] = 0xA0;
    stocs(e, 0xA7C0, 0xFF);
    EXPECT_EQ(e->w[EMU_MO5PA], 0xFF);
    EXPECT_EQ(loads(e, 0xA7C0), 0x7F);
    e->w[EMU_MO5PA] = 0x00;
    stocs(e, 0xA7C0, 0xA1);
    EXPECT_EQ(e->w[EMU_MO5PA], 0x01);
    EXPECT_EQ(e->memory[0xA7C0], 0x01);
    // Port B keeps bit 7 (the key bit); control registers keep their flag bit.
    e->w[EMU_MO5PB] = 0x80;
    stocs(e, 0xA7C1, 0x01);
    EXPECT_EQ(e->w[EMU_MO5PB], 0x81);
    stocs(e, 0xA7C2, 0x00);
    EXPECT_EQ(e->w[EMU_MO5CA], 0x80);
    EXPECT_EQ(e->memory[0xA7C2], 0x80);
    // The game port data register with control bit 2 set: latch and byte.
    stocs(e, 0xA7CE, 0x04);
    stocs(e, 0xA7CC, 0x3C);
    EXPECT_EQ(e->w[EMU_GAOUT], 0x3C);
    EXPECT_EQ(e->memory[0xA7CC], 0x3C);
    // RAM and ROM.
    stocs(e, 0x9FFF, 0x11);
    EXPECT_EQ(loads(e, 0x9FFF), 0x11);
    stocs(e, 0xF000, 0x11);
    EXPECT_EQ(loads(e, 0xF000), 0x12);
}

// ---------------------------------------------------------------------------
// Snapshots.

TEST(To7Snapshot, RoundTripIsByteExact)
{
    Machine m = create(EMU_TO7);
    Emulator* e = m.get();
    std::string cart(0x2000, '\x5A');
    emulatorAddMemo7(e, (const uint8_t*)cart.data(), (int32_t)cart.size());
    stocs(e, 0xE7C3, 0xA0);   // green border, colour plane
    stocs(e, 0x4123, 0x0C);
    stocs(e, 0xE7C3, 0xA1);
    stocs(e, 0x4123, 0x5A);
    e->w[EMU_PC] = 0x6543;
    e->keys[3] = 0x25;
    e->penX = 5;
    std::string s = snapshotOf(e);
    ASSERT_EQ(s.size(), 139456u + 0x2000u);
    EXPECT_EQ(s.substr(0, 4), "To7a");
    // Word 7 (PC) little-endian after the magic.
    EXPECT_EQ((uint8_t)s[4 + 4 * EMU_PC], 0x43);
    EXPECT_EQ((uint8_t)s[4 + 4 * EMU_PC + 1], 0x65);

    Machine r = restore(s);
    ASSERT_TRUE(r);
    EXPECT_EQ(snapshotOf(r.get()), s);
    EXPECT_EQ(r->w[EMU_PC], 0x6543);
    for (int32_t k : r->keys) EXPECT_EQ(k, -1);
    EXPECT_EQ(r->penX, -1);
    EXPECT_EQ(r->penY, -1);
    // The whole screen is repainted from video memory, as the original shows
    // once every byte is painted.
    EXPECT_NE(memcmp(r->frame, e->frame, sizeof e->frame), 0);
    repaintscreen(e);
    EXPECT_EQ(memcmp(r->frame, e->frame, sizeof e->frame), 0);
    EXPECT_EQ(pixel(r.get(), 0, 0), 0x00FF00u);
    EXPECT_EQ(loads(r.get(), 0x1000), 0x5A);
}

TEST(To7Snapshot, MediaTravelWithIt)
{
    Machine m = create(EMU_MO5);
    Emulator* e = m.get();
    std::string k7 = "cassette", disk(40 * 16 * 128, 'd');
    emulatorAddK7(e, (const uint8_t*)k7.data(), (int32_t)k7.size());
    e->w[EMU_DISKCTRL] = 0;
    emulatorAddD7(e, (const uint8_t*)disk.data(), (int32_t)disk.size(), 0);
    ASSERT_NE(e->k7, nullptr);
    ASSERT_NE(e->disk, nullptr);
    std::string s = snapshotOf(e);
    ASSERT_EQ(s.size(), 139456u + k7.size() + disk.size());
    EXPECT_EQ(s.substr(139456, k7.size()), k7);
    Machine r = restore(s);
    ASSERT_TRUE(r);
    ASSERT_NE(r->k7, nullptr);
    EXPECT_EQ(std::string((const char*)r->k7, k7.size()), k7);
    ASSERT_NE(r->disk, nullptr);
    EXPECT_EQ(snapshotOf(r.get()), s);
}

TEST(To7Snapshot, DamagedImagesAreRefused)
{
    Machine m = create(EMU_TO770);
    std::string s = snapshotOf(m.get());
    ASSERT_EQ(s.size(), 139456u);
    EXPECT_FALSE(restore(s.substr(0, s.size() - 1)));
    EXPECT_FALSE(restore(s + "x"));
    EXPECT_FALSE(restore(s.substr(0, 191)));
    EXPECT_FALSE(restore(""));
    std::string bad = s;
    bad[3] = 'b';
    EXPECT_FALSE(restore(bad));
    // Lengths that no machine can hold: a negative one, a cartridge past 64 KiB,
    // a sum that would wrap in 32 bits.
    auto withWord = [&](int word, uint32_t v, size_t grow) {
        std::string t = s + std::string(grow, '\0');
        for (int i = 0; i < 4; i++) t[4 + 4 * word + i] = (char)(v >> (8 * i));
        return t;
    };
    EXPECT_FALSE(restore(withWord(EMU_K7LEN, 0xFFFFFFFFu, 0)));
    EXPECT_FALSE(restore(withWord(EMU_CARTLEN, 0x10001u, 0x10001)));
    EXPECT_TRUE(restore(withWord(EMU_CARTLEN, 0x10000u, 0x10000)));
    EXPECT_FALSE(restore(withWord(EMU_DISKLEN, 0x7FFFFFFFu, 1)));
    EXPECT_TRUE(restore(withWord(EMU_K7LEN, 3u, 3)));
}

TEST(To7Snapshot, WildWordsStayInsideTheRecord)
{
    Machine m = create(EMU_MO5);
    std::string s = snapshotOf(m.get());
    auto set = [&](std::string& t, int word, uint32_t v) {
        for (int i = 0; i < 4; i++) t[4 + 4 * word + i] = (char)(v >> (8 * i));
    };
    set(s, EMU_MO5BANK, 0x7FFFFFF0u);
    set(s, EMU_TICK, 0x7FFFFFFFu);
    set(s, EMU_PC, 0xFFFFFFFFu);
    Machine r = restore(s);
    ASSERT_TRUE(r);
    Emulator* e = r.get();
    EXPECT_EQ(loads(e, 0xB000), e->memory[0xB000]);
    stocs(e, 0xA7CB, 0x08);
    stocs(e, 0xB000, 1);
    EXPECT_NE(emulatorFetch(e, 0xFFFFFFFF), nullptr);
    uint8_t sound[64];
    emulatorPlayAudio(e, 32, sound);

    Machine to7 = create(EMU_TO7);
    std::string t = snapshotOf(to7.get());
    set(t, EMU_CARTBANK, 0x7FFFFFFFu);
    Machine r7 = restore(t);
    ASSERT_TRUE(r7);
    loads(r7.get(), 0x3FFF);
    emulatorFetch(r7.get(), 0x3FFF);
}

namespace {

// A snapshot with state word `word` replaced by v.
std::string withWord(std::string s, int word, int32_t v)
{
    for (int i = 0; i < 4; i++) s[4 + 4 * word + i] = (char)((uint32_t)v >> (8 * i));
    return s;
}

int32_t wordOf(const std::string& s, int word)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; i++) v |= (uint32_t)(uint8_t)s[4 + 4 * word + i] << (8 * i);
    return (int32_t)v;
}

}   // namespace

TEST(To7Snapshot, RegistersKeepTheirWidth)
{
    // LDA <$10 with DP from the snapshot; then ADDA #1 on that A.
    Rom rom(EMU_TO7);
    rom.put(0xEF26, {0x96, 0x10, 0x20, 0xFE});
    rom.put(0xEF30, {0x8B, 0x01, 0x20, 0xFE});
    rom.put(0xFE10, {0x5A});
    Machine m = create(rom, EMU_TO7);
    std::string s = snapshotOf(m.get());
    std::string sound(20, '\0');

    Machine r = restore(withWord(s, EMU_DP, -2));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->w[EMU_DP], 0xFE);
    emulatorPlayAudio(r.get(), 1, (uint8_t*)&sound[0]);
    EXPECT_EQ(r->w[EMU_A], 0x5A);
    EXPECT_EQ(r->w[EMU_PC], 0xEF28);

    // A = 0x1FF holds 0xFF: adding 1 gives 0 with the carry set, as for 0xFF.
    for (int32_t a : {0xFF, 0x1FF}) {
        Machine t = restore(withWord(withWord(s, EMU_PC, 0xEF30), EMU_A, a));
        ASSERT_TRUE(t);
        emulatorPlayAudio(t.get(), 1, (uint8_t*)&sound[0]);
        EXPECT_EQ(t->w[EMU_A], 0) << a;
        EXPECT_EQ(getcc(t.get()) & 0x05, 0x05) << a;   // Z and C
    }

    // PC, S and the others keep 16 bits.
    Machine u = restore(withWord(withWord(s, EMU_PC, 0x7FFFFFFF), EMU_S, (int32_t)0x80000000));
    ASSERT_TRUE(u);
    EXPECT_EQ(u->w[EMU_PC], 0xFFFF);
    EXPECT_EQ(u->w[EMU_S], 0);
}

TEST(To7Snapshot, CassetteBitCounterStaysInItsCycle)
{
    // JSR $F168 (the bit trap), then BRA *.
    Rom rom(EMU_MO5);
    rom.put(0xF003, {0xBD, 0xF1, 0x68, 0x20, 0xFE});
    Machine m = create(rom, EMU_MO5);
    std::string s = snapshotOf(m.get());
    std::string sound(20, '\0');
    // The counter wraps at 9: 0x7FFFFFFF stands where 1 does (A = 0xFF), -1000 where 8 does.
    const struct {
        int32_t counter, after, a;
    } cases[] = {{0x7FFFFFFF, 2, 0xFF}, {-1000, 0, 0}, {9, 1, 0}, {1, 2, 0xFF}};
    for (const auto& c : cases) {
        Machine r = restore(withWord(s, EMU_K7BIT, c.counter));
        ASSERT_TRUE(r) << c.counter;
        emulatorPlayAudio(r.get(), 1, (uint8_t*)&sound[0]);
        EXPECT_EQ(r->w[EMU_PC], 0xF006) << c.counter;
        EXPECT_EQ(r->w[EMU_K7BIT], c.after) << c.counter;
        EXPECT_EQ(r->w[EMU_A], c.a) << c.counter;
    }
}

namespace {

// A program that goes through every part of the machine that a state word
// reaches, with whatever registers it starts with: direct, indexed and
// stack accesses, arithmetic on A and B, subroutines, SWI, the sound, border,
// keyboard and game PIA registers, the ROM traps, bank selection and video.
Rom busyRom(int model)
{
    Rom rom(model);
    int mo5 = model == EMU_MO5;
    int32_t io = mo5 ? 0xA7C0 : 0xE7C0;
    int32_t keyboard = mo5 ? 0xA7C1 : 0xE7C8;
    int32_t border = mo5 ? 0xA7C0 : 0xE7C3;
    int32_t bank = mo5 ? 0xA7CB : 0x0001;
    int32_t video = mo5 ? 0x0000 : 0x4000;
    int32_t pen = model == EMU_TO7 ? 0xFD3E : model == EMU_TO770 ? 0xFBD3 : 0xF548;
    int32_t k7 = model == EMU_TO7 ? 0xFC0F : model == EMU_TO770 ? 0xF07C : 0xF181;
    int32_t other = mo5 ? 0xF168 : 0xE202;   // the bit trap, or the sector read
    int32_t start = entryOf(model);
    int32_t a = start;
    auto emit = [&](std::initializer_list<int> code) {
        rom.put(a, code);
        a += (int32_t)code.size();
    };
    auto ext = [&](int op, int32_t address) { emit({op, address >> 8, address & 0xFF}); };
    emit({0x96, 0x10});               // LDA <$10
    emit({0x89, 0x01});               // ADCA #1
    emit({0xC9, 0x80});               // ADCB #$80
    emit({0xC3, 0x00, 0x01});         // ADDD #1
    emit({0x82, 0x7F});               // SBCA #$7F
    emit({0x30, 0x01});               // LEAX 1,X
    emit({0x31, 0x3F});               // LEAY -1,Y
    emit({0x33, 0x41});               // LEAU 1,U
    emit({0xA6, 0x84});               // LDA ,X
    emit({0xA7, 0xC4});               // STA ,U
    emit({0xE6, 0xA6});               // LDB A,Y
    emit({0x34, 0x7F});               // PSHS U,Y,X,DP,B,A,CC
    emit({0x35, 0x7F});               // PULS U,Y,X,DP,B,A,CC
    emit({0x8D, 0x02, 0x20, 0x01, 0x39});   // BSR +2; BRA +1; RTS
    emit({0x3F});                     // SWI
    emit({0x1F, 0xA8});               // TFR CC,A
    emit({0x1E, 0x12});               // EXG X,Y
    emit({0x3D});                     // MUL
    emit({0x19});                     // DAA
    ext(0xB7, io + 1);          // STA sound register
    ext(0xB7, border);          // STA border register
    ext(0xB6, keyboard);        // LDA keyboard
    ext(0xB6, io + 0x0C);       // LDA game port A
    ext(0xF6, io + 0x0D);       // LDB game port B
    ext(0xB6, io + 0x0E);       // LDA game control A
    ext(0xBD, pen);             // JSR light-pen trap
    ext(0xBD, k7);              // JSR cassette trap
    ext(0xBD, other);           // JSR bit trap or sector read
    ext(0xB7, bank);            // STA bank register
    ext(0xB7, video);           // STA video
    emit({0x1C, 0xEF});               // ANDCC #$EF
    ext(0x7E, start);           // JMP start
    rom.put(0xFF00, {0x3B});          // SWI and IRQ: RTI
    rom.vector(0xFFFA, 0xFF00);
    rom.vector(0xFFF8, 0xFF00);
    return rom;
}

// Where each state word must lie once a snapshot was loaded: low..high with
// only the bits of `bits`; words with a rule of their own are marked.
enum { RANGE_PLAIN, RANGE_LENGTH, RANGE_CARTBANK, RANGE_MO5BANK, RANGE_BORDER, RANGE_K7POS };
struct WordRange {
    int kind;
    int64_t low, high;
    int32_t bits;
};
const WordRange wordRanges[EMU_STATE_WORDS] = {
    {RANGE_PLAIN, INT32_MIN, INT32_MAX, -1},   // model
    {RANGE_PLAIN, 0, 1, -1}, {RANGE_PLAIN, 0, 1, -1},
    {RANGE_PLAIN, 0, 0xFFFF, -1},              // RAM top
    {RANGE_LENGTH, 0, 0, -1},                  // cartridge length
    {RANGE_CARTBANK, 0, 0, -1},
    {RANGE_MO5BANK, 0, 0, -1},
    {RANGE_PLAIN, 0, 0xFFFF, -1}, {RANGE_PLAIN, 0, 0xFFFF, -1}, {RANGE_PLAIN, 0, 0xFFFF, -1},
    {RANGE_PLAIN, 0, 0xFFFF, -1}, {RANGE_PLAIN, 0, 0xFFFF, -1},   // PC X Y U S
    {RANGE_PLAIN, 0, 0xFF, -1}, {RANGE_PLAIN, 0, 0xFF, -1}, {RANGE_PLAIN, 0, 0xFF, -1},   // A B DP
    {RANGE_PLAIN, 0, 0x1FF, -1}, {RANGE_PLAIN, 0, 0x1FF, -1}, {RANGE_PLAIN, 0, 0x1FF, -1},
    {RANGE_PLAIN, 0, 0x1FF, -1}, {RANGE_PLAIN, 0, 0x1FF, -1},   // lazy flags
    {RANGE_PLAIN, 0, 0xFF, -1}, {RANGE_PLAIN, 0, 0xFF, -1},     // half-carry operands
    {RANGE_PLAIN, 0, 0xFF, 0xD0},              // E F I
    {RANGE_PLAIN, 0, 37999, -1},               // tick
    {RANGE_BORDER, 0, 0, -1},
    {RANGE_LENGTH, 0, 0, -1},                  // cassette length
    {RANGE_K7POS, 0, 0, -1},
    {RANGE_PLAIN, 0, 8, -1},                   // bit counter
    {RANGE_LENGTH, 0, 0, -1},                  // disk length
    {RANGE_PLAIN, 0, 1, -1},                   // density
    {RANGE_PLAIN, -1, 1, -1},                  // controller
    {RANGE_PLAIN, 0, 0xFF, -1}, {RANGE_PLAIN, 0, 0xFF, -1}, {RANGE_PLAIN, 0, 0xFF, -1},
    {RANGE_PLAIN, 0, 0xFF, -1},                // MO5 PIA
    {RANGE_PLAIN, 0, 0xFF, -1}, {RANGE_PLAIN, 0, 0xFF, -1}, {RANGE_PLAIN, 0, 0xFF, 0x80},
    {RANGE_PLAIN, 0, 0xFF, -1}, {RANGE_PLAIN, 0, 0xFF, -1}, {RANGE_PLAIN, 0, 0xFF, 0x80},   // system PIA
    {RANGE_PLAIN, 0, 0xFF, -1}, {RANGE_PLAIN, 0, 0xFF, -1}, {RANGE_PLAIN, 0, 0xFF, 0x80},
    {RANGE_PLAIN, 0, 0xFF, -1}, {RANGE_PLAIN, 0, 0xFF, -1}, {RANGE_PLAIN, 0, 0xFF, 0x80},   // game PIA
};

// Every word of a snapshot within its range; the words (as read back) in *why otherwise.
bool wordsInRange(const std::string& s, std::string* why)
{
    for (int i = 0; i < EMU_STATE_WORDS; i++) {
        const WordRange& r = wordRanges[i];
        int64_t v = wordOf(s, i);
        bool ok = v >= r.low && v <= r.high && (r.bits == -1 || (v & ~r.bits) == 0);
        switch (r.kind) {
        case RANGE_LENGTH:
            ok = v >= 0;
            break;
        case RANGE_CARTBANK:
            ok = v == 0 || v == 0x4000 || v == 0x8000 || v == 0xC000;
            break;
        case RANGE_MO5BANK:
            ok = v == 0xB000 || v == 0x12000 || v == 0x16000 || v == 0x1A000 || v == 0x1E000 ||
                 (v == 0 && !wordOf(s, EMU_ISMO5));
            break;
        case RANGE_BORDER: {
            int32_t mask = wordOf(s, EMU_ISMO5) ? 0x1E : wordOf(s, EMU_IS770) ? 0x74 : 0x70;
            ok = (v & ~mask) == 0;
            break;
        }
        case RANGE_K7POS:
            ok = v >= 0 && v <= wordOf(s, EMU_K7LEN);
            break;
        }
        if (!ok) {
            *why = "word " + std::to_string(i) + " = " + std::to_string(v);
            return false;
        }
    }
    return true;
}

}   // namespace

TEST(To7Snapshot, EveryWordIsBroughtIntoRange)
{
    const int32_t wild[] = {-2, -1000, 0x7FFFFFFF, INT32_MIN, 0x1FF, 0x12345, 9};
    std::string sound(882, '\0');
    for (int model : {EMU_TO7, EMU_TO770, EMU_MO5}) {
        Machine m = create(busyRom(model), model);
        Emulator* e = m.get();
        std::string cassette = "K7BYTES";
        emulatorAddK7(e, (const uint8_t*)cassette.data(), (int32_t)cassette.size());
        if (model != EMU_MO5) {
            std::string cart(0x8000, '\x12');
            emulatorAddMemo7(e, (const uint8_t*)cart.data(), (int32_t)cart.size());
            emulatorAddRom(e, nullptr, 0xE000, 0, 1002);
            std::string disk(0x1000, 'd');
            emulatorAddDD7(e, (const uint8_t*)disk.data(), (int32_t)disk.size(), 0);
            e->memory[0x604C] = 1;   // sector 1 of track 0
            e->memory[0x6029] = 2;   // cassette: read a byte
        }
        // An interrupt comes a few instructions into the run.
        e->w[EMU_TICK] = EMU_IRQ_TICKS - 20;
        std::string s = snapshotOf(e);
        std::string why;
        ASSERT_TRUE(wordsInRange(s, &why)) << model << ": " << why;
        {
            // As it stands, the program goes round its loop, reading the cassette.
            Machine r = restore(s);
            ASSERT_TRUE(r);
            emulatorPlayAudio(r.get(), 441, (uint8_t*)&sound[0]);
            EXPECT_EQ(emulatorGetK7(r.get()), (int32_t)cassette.size()) << model;
            EXPECT_EQ(r->w[EMU_TICK], 3800 * (model == EMU_MO5 ? 5 : 1) - 20) << model;
        }
        for (int word = 0; word < EMU_STATE_WORDS; word++) {
            for (int32_t v : wild) {
                std::string patched = withWord(s, word, v);
                Machine r = restore(patched);
                bool length = word == EMU_CARTLEN || word == EMU_K7LEN || word == EMU_DISKLEN;
                if (length && v != wordOf(s, word)) {
                    // A length that does not match what follows, or that no machine can hold.
                    EXPECT_FALSE(r) << model << " word " << word << " = " << v;
                    continue;
                }
                ASSERT_TRUE(r) << model << " word " << word << " = " << v;
                EXPECT_TRUE(wordsInRange(snapshotOf(r.get()), &why))
                    << model << " word " << word << " = " << v << ": loaded " << why;
                emulatorPlayAudio(r.get(), 441, (uint8_t*)&sound[0]);
                EXPECT_TRUE(wordsInRange(snapshotOf(r.get()), &why))
                    << model << " word " << word << " = " << v << ": after a run " << why;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Runs: hand-assembled monitors.

namespace {

// LDA #8; STA $E7C1 (sound bit 1); LDX #n; loop: LEAX -1,X; BNE loop;
// CLR $E7C1 (sound bit 0); BRA *.
Rom soundRom(int model, int32_t n)
{
    Rom rom(model);
    int32_t a = entryOf(model);
    int32_t reg = model == EMU_MO5 ? 0xA7C1 : 0xE7C1;
    int bit = model == EMU_MO5 ? 1 : 8;
    rom.put(a, {0x86, bit, 0xB7, reg >> 8, reg & 0xFF, 0x8E, n >> 8, n & 0xFF, 0x30, 0x1F, 0x26, 0xFC, 0x7F,
                reg >> 8, reg & 0xFF, 0x20, 0xFE});
    return rom;
}

}   // namespace

TEST(To7Run, SoundFollowsTheInstructionCount)
{
    for (int model : {EMU_TO7, EMU_MO5}) {
        Machine m = create(soundRom(model, 500), model);
        Emulator* e = m.get();
        std::string buffer(883, '\x77');
        emulatorPlayAudio(e, 441, (uint8_t*)&buffer[0]);
        // The CLR is instruction 1004: 1004 * 882 / 3800 = 233 bytes at +16.
        for (size_t i = 0; i < 233; i++) ASSERT_EQ((uint8_t)buffer[i], 0x10) << model << " " << i;
        for (size_t i = 233; i < 882; i++) ASSERT_EQ((uint8_t)buffer[i], 0xF0) << model << " " << i;
        EXPECT_EQ((uint8_t)buffer[882], 0x77);   // odd length: last byte untouched
        EXPECT_EQ(e->instructions, 3800);
        EXPECT_EQ(e->w[EMU_PC], entryOf(model) + 15);
        // The next run keeps the level.
        std::string next(8, '\0');
        emulatorPlayAudio(e, 4, (uint8_t*)&next[0]);
        EXPECT_EQ(next, std::string(8, '\xF0'));
    }
}

TEST(To7Run, OneByteRunsNothing)
{
    Machine m = create(soundRom(EMU_TO7, 500), EMU_TO7);
    uint8_t byte = 0x77;
    emulatorPlayAudio(m.get(), 0, &byte);
    EXPECT_EQ(byte, 0x77);
    EXPECT_EQ(m->w[EMU_PC], 0xEF26);
    // A new machine without a sound write fills with level 0.
    Machine quiet = create(EMU_TO7);
    std::string buffer(100, '\x77');
    emulatorPlayAudio(quiet.get(), 50, (uint8_t*)&buffer[0]);
    EXPECT_EQ(buffer, std::string(100, '\0'));
}

TEST(To7Run, InterruptEveryPeriod)
{
    // main: ANDCC #$EF; BRA *. handler: INC $6100; RTI.
    for (int model : {EMU_TO7, EMU_TO770, EMU_MO5}) {
        Rom rom(model);
        int32_t main = entryOf(model);
        int32_t counter = model == EMU_MO5 ? 0x2100 : 0x6100;
        rom.put(main, {0x1C, 0xEF, 0x20, 0xFE});
        rom.put(0xF800, {0x7C, counter >> 8, counter & 0xFF, 0x3B});
        rom.vector(0xFFF8, 0xF800);
        Machine m = create(rom, model);
        Emulator* e = m.get();
        std::string buffer(17640, '\0');   // 8820 samples: 76000 instructions
        emulatorPlayAudio(e, 8820, (uint8_t*)&buffer[0]);
        // The last interrupt comes after the last instruction: taken, not yet run.
        int periods = model == EMU_MO5 ? 10 : 2;
        EXPECT_EQ(e->memory[counter], periods - 1) << model;
        EXPECT_EQ(e->w[EMU_PC], 0xF800) << model;
        EXPECT_EQ(e->w[EMU_S], 0x8000 - 12) << model;
        EXPECT_EQ(e->w[EMU_TICK], 0) << model;
        EXPECT_EQ(getcc(e) & 0x90, 0x90) << model;
        // The pushed CC has E set and I clear; the return address is the BRA.
        EXPECT_EQ(e->memory[0x8000 - 12] & 0x90, 0x80) << model;
        EXPECT_EQ(e->memory[0x8000 - 2] << 8 | e->memory[0x8000 - 1], main + 2) << model;
    }
}

TEST(To7Run, TickFoundWithIMaskedIsLost)
{
    Rom rom(EMU_TO7);
    rom.put(0xEF26, {0x1A, 0x10, 0x20, 0xFE});   // ORCC #$10; BRA *
    rom.put(0xF800, {0x7C, 0x61, 0x00, 0x3B});
    rom.vector(0xFFF8, 0xF800);
    Machine m = create(rom, EMU_TO7);
    Emulator* e = m.get();
    std::string buffer(8820, '\0');   // 38000 instructions
    emulatorPlayAudio(e, 4410, (uint8_t*)&buffer[0]);
    EXPECT_EQ(e->w[EMU_TICK], 0);
    EXPECT_EQ(e->w[EMU_PC], 0xEF28);
    EXPECT_EQ(e->w[EMU_S], 0x8000);
    // Clearing I afterwards does not bring the lost tick back.
    e->w[EMU_EFI] = 0;
    e->w[EMU_PC] = 0xEF28;
    emulatorPlayAudio(e, 441, (uint8_t*)&buffer[0]);
    EXPECT_EQ(e->w[EMU_PC], 0xEF28);
    EXPECT_EQ(e->w[EMU_TICK], 3800);
}

// ---------------------------------------------------------------------------
// Natives.

namespace {

struct To7Fixture : MachineFixture {
    void SetUp() override
    {
        MachineFixture::SetUp();
        ASSERT_EQ(stdlibBuf(context), 0);
        ASSERT_EQ(bitmapInit(context), 0);
        ASSERT_EQ(to7Init(context), 0);
        takeLog();
    }
    Value call(const char* name) { return callLink(name); }
    Value pushRom(const Rom& rom) { return pushBytes(rom.bytes); }
    // A machine from a ROM, left on the stack.
    Value machine(const Rom& rom, int model)
    {
        pushRom(rom);
        pushInt(model);
        return call("to7Create");
    }
    YrlBitmap* bitmap(int32_t w, int32_t h, int32_t colour)
    {
        YrlBitmap* b = yrlbitmapCreate(context, w, h);
        EXPECT_NE(b, nullptr);
        yrlbitmapErase(b, colour);
        bitmapPush(thread, b);
        return b;
    }
    static uint32_t pixelOf(YrlBitmap* b, int x, int y)
    {
        uint32_t v;
        memcpy(&v, b->pixels + y * b->pitch + 4 * x, 4);
        return v;
    }
};

}   // namespace

TEST_F(To7Fixture, Constants)
{
    EXPECT_EQ(call("to7GetFreq"), valInt(1000000));
    pop();
    EXPECT_EQ(call("to7GetAudioFreq"), valInt(44100));
    pop();
    Value res = call("to7GetResolution");
    ASSERT_TRUE(valIsRef(res));
    ASSERT_EQ(tabSize(res), 2);
    EXPECT_EQ(tabGet(res, 0), valInt(340));
    EXPECT_EQ(tabGet(res, 1), valInt(220));
    pop();
    int status = -1;
    std::string dump = dumpOf(to7Init, &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(dump.find("TO7;-2;I\nTO770;-2;I\nMO5;-2;I\n"), std::string::npos);
    EXPECT_NE(dump.find("to7Run;3;fun[To7 B Bitmap]To7\n"), std::string::npos);
}

TEST_F(To7Fixture, NilArguments)
{
    pushNil();
    pushInt(EMU_TO7);
    EXPECT_EQ(call("to7Create"), NIL);
    pop();
    pushNil();
    EXPECT_EQ(call("to7FromImage"), NIL);
    pop();
    pushString("To7a and not much more");
    EXPECT_EQ(call("to7FromImage"), NIL);
    pop();
    pushNil();
    EXPECT_EQ(call("to7GetK7"), NIL);
    pop();
    pushNil();
    EXPECT_EQ(call("to7Image"), NIL);
    pop();
    pushNil();
    EXPECT_EQ(call("to7Reset"), NIL);
    pop();
    pushNil();
    pushInt(3);
    pushInt(3);
    pushInt(3);
    EXPECT_EQ(call("to7Pencil"), NIL);
    pop();
    // A nil buffer: nothing runs, the bitmap gets nothing.
    Value m = machine(Rom(EMU_TO7), EMU_TO7);
    ASSERT_NE(m, NIL);
    YrlBitmap* b = nullptr;
    stackPush(thread, m);
    pushNil();
    b = bitmap(340, 220, 0x123456);
    EXPECT_EQ(call("to7Run"), m);
    pop();
    EXPECT_EQ(pixelOf(b, 0, 0), 0xFF123456u);
    EXPECT_EQ(_to7Get(m)->w[EMU_PC], 0xEF26);
    // nil strings change nothing and give the machine back.
    stackPush(thread, m);
    pushNil();
    EXPECT_EQ(call("to7AddK7"), m);
    pop();
    stackPush(thread, m);
    EXPECT_EQ(call("to7GetK7"), valInt(0));
    pop();
}

TEST_F(To7Fixture, RunFillsSoundAndPicture)
{
    // LDA #$FF; STA $4000; LDA #$A1; STA $E7C3 (green border); BRA *.
    Rom rom(EMU_TO7);
    rom.put(0xEF26, {0x86, 0xFF, 0xB7, 0x40, 0x00, 0x86, 0xA1, 0xB7, 0xE7, 0xC3, 0x20, 0xFE});
    Value m = machine(rom, EMU_TO7);
    ASSERT_NE(m, NIL);
    struct Case {
        int32_t w, h;
        int k;
    } cases[] = {{340, 220, 1}, {680, 440, 2}, {341, 220, 0}, {680, 220, 0}, {0, 0, 0}};
    for (const Case& c : cases) {
        stackPush(thread, m);
        pushInt(100);
        Value buffer = call("bufNew");
        (void)buffer;
        YrlBitmap* b = bitmap(c.w, c.h, 0x123456);
        EXPECT_EQ(call("to7Run"), m);
        pop();
        if (!c.k) {
            if (c.w) {
                EXPECT_EQ(pixelOf(b, 0, 0), 0xFF123456u) << c.w;
                EXPECT_EQ(pixelOf(b, c.w - 1, c.h - 1), 0xFF123456u) << c.w;
            }
            continue;
        }
        int k = c.k;
        for (int dy = 0; dy < k; dy++)
            for (int dx = 0; dx < k; dx++) {
                EXPECT_EQ(pixelOf(b, 0 * k + dx, 0 * k + dy), 0xFF00FF00u);           // border
                EXPECT_EQ(pixelOf(b, 10 * k + dx, 10 * k + dy), 0xFF808080u);         // foreground 0 pastel
                EXPECT_EQ(pixelOf(b, 17 * k + dx, 10 * k + dy), 0xFF808080u);
                EXPECT_EQ(pixelOf(b, 18 * k + dx, 10 * k + dy), 0xFF000000u);         // untouched screen
                EXPECT_EQ(pixelOf(b, 339 * k + dx, 219 * k + dy), 0xFF00FF00u);
            }
    }
    // The buffer: 50 samples, no sound write, level 0.
    pushInt(101);
    Value buffer = call("bufNew");
    memset(valStrStart(buffer), 0x55, 101);
    stackPush(thread, m);
    stackPush(thread, buffer);
    pushNil();
    EXPECT_EQ(call("to7Run"), m);
    pop();
    EXPECT_EQ(std::string(valStrStart(buffer), 101), std::string(100, '\0') + "\x55");
    pop();
    pop();
}

TEST_F(To7Fixture, SnapshotNatives)
{
    Value m = machine(Rom(EMU_TO7), EMU_TO7);
    std::string cart(0x4000, 'm');
    stackPush(thread, m);
    pushBytes(cart);
    pushInt(0);
    EXPECT_EQ(call("to7AddMemo7"), m);
    pop();
    stackPush(thread, m);
    pushBytes("abc");
    EXPECT_EQ(call("to7AddK7"), m);
    pop();
    stackPush(thread, m);
    Value image = call("to7Image");
    ASSERT_NE(image, NIL);
    EXPECT_EQ(valStrLength(image), 139456 + 0x4000 + 3);
    Value copy = call("to7FromImage");
    ASSERT_NE(copy, NIL);
    EXPECT_NE(copy, m);
    EXPECT_EQ(_to7Get(copy)->w[EMU_CARTLEN], 0x4000);
    EXPECT_EQ(_to7Get(copy)->w[EMU_PC], 0xEF26);
    pop();
    pop();
    // Collected machines say so on channel 4.
    termSetmask(context->term, -1);
    takeLog();
    memoryFullGC(context);
    memoryFullGC(context);
    std::string log = takeLog();
    EXPECT_NE(log.find("Forget To7 "), std::string::npos) << log;
}

TEST_F(To7Fixture, CassettePosition)
{
    Value m = machine(Rom(EMU_MO5), EMU_MO5);
    auto setK7 = [&](int32_t n) {
        stackPush(thread, m);
        pushInt(n);
        EXPECT_EQ(call("to7SetK7"), m);
        pop();
    };
    auto getK7 = [&]() {
        stackPush(thread, m);
        Value v = call("to7GetK7");
        pop();
        return v;
    };
    setK7(5);   // without a cassette: nothing
    EXPECT_EQ(getK7(), valInt(0));
    stackPush(thread, m);
    pushBytes(std::string(10, 'k'));
    call("to7AddK7");
    pop();
    setK7(-5);
    EXPECT_EQ(getK7(), valInt(0));
    setK7(4);
    EXPECT_EQ(getK7(), valInt(4));
    setK7(50);
    EXPECT_EQ(getK7(), valInt(10));
}

TEST(To7Snapshot, RestoredMachineContinuesAlike)
{
    // A loop that counts in RAM, toggles the sound bit and writes the count
    // into video memory, with the interrupt handler painting the border.
    Rom rom(EMU_TO770);
    rom.put(0xF98D, {0x1C, 0xEF,                 // ANDCC #$EF
                     0x7C, 0x61, 0x00,           // loop: INC $6100
                     0xB6, 0x61, 0x00,           // LDA $6100
                     0xB7, 0xE7, 0xC1,           // STA $E7C1
                     0xB7, 0x40, 0x10,           // STA $4010
                     0x20, 0xF2});               // BRA loop
    rom.put(0xF800, {0xB6, 0x61, 0x00, 0xB7, 0xE7, 0xC3, 0x3B});   // LDA $6100; STA $E7C3; RTI
    rom.vector(0xFFF8, 0xF800);
    Machine m = create(rom, EMU_TO770);
    Emulator* e = m.get();
    std::string first(20000, '\0');
    emulatorPlayAudio(e, 10000, (uint8_t*)&first[0]);
    std::string s = snapshotOf(e);
    Machine r = restore(s);
    ASSERT_TRUE(r);
    // The sound level restarts at 0 in the copy: both see the same sound
    // once the first bit is written, the same state after.
    std::string a(30000, '\0'), b(30000, '\0');
    emulatorPlayAudio(e, 15000, (uint8_t*)&a[0]);
    emulatorPlayAudio(r.get(), 15000, (uint8_t*)&b[0]);
    size_t differ = 8;
    while (differ < a.size() && a[differ] == b[differ]) differ++;
    EXPECT_EQ(differ, a.size());
    std::string sa = snapshotOf(e), sb = snapshotOf(r.get());
    differ = 0;
    while (differ < sa.size() && sa[differ] == sb[differ]) differ++;
    EXPECT_EQ(differ, sa.size());
    repaintscreen(e);
    repaintscreen(r.get());
    EXPECT_EQ(memcmp(e->frame, r->frame, sizeof e->frame), 0);
}

TEST_F(To7Fixture, InputNativesReachTheMachine)
{
    Value m = machine(Rom(EMU_TO7), EMU_TO7);
    Emulator* e = _to7Get(m);
    ASSERT_NE(e, nullptr);
    auto callWith = [&](const char* name, std::initializer_list<int32_t> args) {
        stackPush(thread, m);
        for (int32_t a : args) pushInt(a);
        EXPECT_EQ(call(name), m) << name;
        pop();
    };
    callWith("to7KeyDown", {65});
    EXPECT_EQ(e->keys[0], 0x25);
    EXPECT_EQ(e->keys[10], 0x00);
    callWith("to7KeyUp", {65});
    for (int32_t k : e->keys) EXPECT_EQ(k, -1);
    callWith("to7Pencil", {349, 229, 1});
    EXPECT_EQ(e->penX, 339);
    EXPECT_EQ(e->penY, 219);
    EXPECT_EQ(e->memory[0xE7C3] & 2, 2);
    // Joystick 0 on the low nibble and bit 6, any other number on the high nibble and bit 7.
    callWith("to7Joystick", {0, 1, 0, 0, 0, 1});
    EXPECT_EQ(e->w[EMU_GAIN], 0xFE);
    EXPECT_EQ(e->w[EMU_GBIN] & 0xC0, 0x80);
    callWith("to7Joystick", {5, 1, 0, 0, 0, 1});
    EXPECT_EQ(e->w[EMU_GAIN], 0xEE);
    EXPECT_EQ(e->w[EMU_GBIN] & 0xC0, 0x00);
    callWith("to7Joystick", {0, 0, 0, 0, 0, 0});
    EXPECT_EQ(e->w[EMU_GAIN], 0xEF);
    EXPECT_EQ(e->w[EMU_GBIN] & 0xC0, 0x40);
    // A reset of a machine whose PC wandered.
    e->w[EMU_PC] = 0x1234;
    stackPush(thread, m);
    EXPECT_EQ(call("to7Reset"), m);
    pop();
    EXPECT_EQ(e->w[EMU_PC], 0xEF26);
    // A ROM with its disk controller, a cartridge, a single-density disk.
    stackPush(thread, m);
    pushBytes("\x01\x02");
    pushInt(0xE000);
    pushInt(1001);
    EXPECT_EQ(call("to7AddRom"), m);
    pop();
    EXPECT_EQ(e->memory[0xE000], 1);
    EXPECT_EQ(e->w[EMU_DISKCTRL], 0);
    stackPush(thread, m);
    pushBytes(std::string(128 * 16 * 40, 'd'));
    pushInt(0);
    EXPECT_EQ(call("to7AddD7"), m);
    pop();
    EXPECT_EQ(e->w[EMU_DISKLEN], 128 * 16 * 40);
    // Double density with the single-density controller: refused, the drive emptied.
    stackPush(thread, m);
    pushBytes(std::string(256 * 16 * 40, 'D'));
    pushInt(0);
    EXPECT_EQ(call("to7AddDD7"), m);
    pop();
    EXPECT_EQ(e->disk, nullptr);
}

TEST_F(To7Fixture, DestroyedBitmapGetsNothing)
{
    Value m = machine(Rom(EMU_TO7), EMU_TO7);
    YrlBitmap* b = bitmap(340, 220, 0x123456);
    (void)b;
    Value shot = stackGet(thread, 0);
    EXPECT_EQ(call("bitmapDestroy"), shot);   // stays on the stack below
    stackPush(thread, m);
    pushInt(20);
    call("bufNew");
    stackPush(thread, shot);
    EXPECT_EQ(call("to7Run"), m);
    pop();
    EXPECT_EQ(_to7Get(m)->w[EMU_PC], 0xEF26 + 86);   // 10 samples: 86 NOPs
    pop();
}
