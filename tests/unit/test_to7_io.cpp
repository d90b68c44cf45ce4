// Keyboard, light pen, joysticks, cassette, disk and the ROM traps, on
// machines built from small ROM images; the traps run as the processor meets
// them (opcode 0x02 at the routine's entry).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "emu/emulator.h"

namespace {

struct Machine {
    Emulator* e = nullptr;
    explicit Machine(int model)
    {
        // 6 KiB monitor for the TO7s (0xE800-0xFFFF), 4 KiB for the MO5.
        std::vector<uint8_t> rom(model == EMU_MO5 ? 0x1000 : 0x1800, 0x12);
        e = emulatorCreate(rom.data(), (int32_t)rom.size(), model);
    }
    ~Machine() { emulatorDelete(e); }
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // Runs the trap at a routine's entry, as a JSR to it would reach it.
    void trap(int32_t address)
    {
        ASSERT_EQ(e->memory[address], 0x02) << std::hex << address;
        setpc(e, address);
        exe6809(e);
        ASSERT_EQ(e->w[EMU_PC], address + 1);
    }
    int carry() { return getcc(e) & 1; }
    void slots(const int32_t (&want)[EMU_KEY_SLOTS])
    {
        for (int i = 0; i < EMU_KEY_SLOTS; i++) EXPECT_EQ(e->keys[i], want[i]) << "slot " << i;
    }
};

const int32_t NOKEYS[EMU_KEY_SLOTS] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

// ---------------------------------------------------------------------------
// Keyboard.

TEST(To7Keys, ShiftedCharacterTakesTwoSlots)
{
    Machine m(EMU_TO7);
    newkeydown(m.e, 65);
    m.slots({0x25, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0x00});
    newkeyup(m.e, 65);
    m.slots(NOKEYS);
}

TEST(To7Keys, RawMatrixCodes)
{
    Machine m(EMU_TO7);
    newkeydown(m.e, 0x10000 + 0x125);
    m.slots({0x25, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0x00});
    newkeyup(m.e, 0x10000 + 0x125);
    m.slots(NOKEYS);
    // The shift key itself.
    newkeydown(m.e, 0x10000);
    m.slots({0x00, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1});
}

TEST(To7Keys, EleventhKeyOverwritesSlotZero)
{
    Machine m(EMU_TO7);
    const char* keys = "abcdefghijk";
    for (const char* k = keys; *k; k++) newkeydown(m.e, *k);
    EXPECT_EQ(m.e->keys[0], 0x62);   // 'k'
    EXPECT_EQ(m.e->keys[1], 0x32);   // 'b'
    EXPECT_EQ(m.e->keys[9], 0x72);   // 'j'
    EXPECT_EQ(m.e->keys[10], -1);
}

TEST(To7Keys, SameKeyTwiceTakesOneSlot)
{
    Machine m(EMU_TO7);
    newkeydown(m.e, 'z');
    newkeydown(m.e, 'z');
    m.slots({0x35, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1});
    // An unshifted key after a shifted one clears the shift slot.
    newkeydown(m.e, 'A');
    EXPECT_EQ(m.e->keys[10], 0x00);
    newkeydown(m.e, 'a');
    m.slots({0x35, 0x25, -1, -1, -1, -1, -1, -1, -1, -1, -1});
}

TEST(To7Keys, CodeThreePressesTwoKeys)
{
    Machine m(EMU_TO7);
    newkeydown(m.e, 3);
    m.slots({0x15, 0x12, -1, -1, -1, -1, -1, -1, -1, -1, -1});
    newkeyup(m.e, 3);
    m.slots(NOKEYS);
}

TEST(To7Keys, CodeZeroReleasesEverything)
{
    Machine m(EMU_TO7);
    newkeydown(m.e, 'Q');
    newkeydown(m.e, '1');
    newkeydown(m.e, 0);
    m.slots(NOKEYS);
}

TEST(To7Keys, HostKeyTranslation)
{
    const int32_t cases[][2] = {
        {8, 22},         {0xFF50, 30},    {0xFF51, 8},   {0xFF53, 9},   {0xFF52, 10},
        {0xFF54, 11},    {0xFF57, 12},    {0xFF63, 28},  {0xFFFF, 29},  {0xFF08, 0xFF08},
        {13, 13},        {'a', 'a'},      {22, 22},      {0xFF8D, 0xFF8D},
    };
    for (const auto& c : cases) EXPECT_EQ(filterkey(c[0]), c[1]) << std::hex << c[0];

    Machine m(EMU_TO7);
    // Left reaches the table as 8 (not 22): matrix 0x21.
    newkeydown(m.e, 0xFF51);
    EXPECT_EQ(m.e->keys[0], 0x21);
    // Code 8 becomes 22: matrix 0x16. BackSpace goes by its low byte 8.
    newkeydown(m.e, 8);
    EXPECT_EQ(m.e->keys[1], 0x16);
    newkeyup(m.e, 0xFF08);
    EXPECT_EQ(m.e->keys[0], -1);
    EXPECT_EQ(m.e->keys[1], 0x16);
    // A low byte with bit 7 set is no key, at press and at release.
    newkeydown(m.e, 0xFF8D);
    newkeyup(m.e, 0xFF8D);
    newkeydown(m.e, 0xE9);
    m.slots({-1, 0x16, -1, -1, -1, -1, -1, -1, -1, -1, -1});
}

TEST(To7Keys, To7ScanReadsEveryLowRow)
{
    Machine m(EMU_TO7);
    Emulator* e = m.e;
    newkeydown(e, 0x10000 + 0x25);   // row 2, column 5
    newkeydown(e, 0x10000 + 0x63);   // row 6, column 3
    e->w[EMU_PBOUT] = 0xFF & ~0x04;  // row 2 low
    keyscanto7(e);
    EXPECT_EQ(e->w[EMU_PAIN], 0xFF & ~0x20);
    e->w[EMU_PBOUT] = 0xFF & ~0x44;  // rows 2 and 6 low
    keyscanto7(e);
    EXPECT_EQ(e->w[EMU_PAIN], 0xFF & ~0x28);
    e->w[EMU_PBOUT] = 0xFF;
    keyscanto7(e);
    EXPECT_EQ(e->w[EMU_PAIN], 0xFF);
}

TEST(To7Keys, To7ScanThroughThePia)
{
    // The guest selects row 2 on port B and reads port A, both data registers.
    Machine m(EMU_TO7);
    Emulator* e = m.e;
    newkeydown(e, 'a');   // 0x25
    stocs(e, 0xE7C9, 0xFF);   // port B all outputs (direction byte)
    stocs(e, 0xE7CB, 0x04);   // then the data register
    stocs(e, 0xE7C9, 0xFB);   // row 2 low
    stocs(e, 0xE7C8, 0x00);   // port A all inputs
    stocs(e, 0xE7CA, 0x04);
    EXPECT_EQ(loads(e, 0xE7C8), 0xDF);
    newkeyup(e, 'a');
    EXPECT_EQ(loads(e, 0xE7C8), 0xFF);
}

TEST(To7Keys, To770ScanReadsTheSelectedRow)
{
    Machine m(EMU_TO770);
    Emulator* e = m.e;
    newkeydown(e, 0x10000 + 0x52);
    newkeydown(e, 0x10000 + 0x25);
    e->w[EMU_PBOUT] = 2;   // row 7 - 2 = 5
    keyscanto770(e);
    EXPECT_EQ(e->w[EMU_PAIN], 0xFB);
    e->w[EMU_PBOUT] = 0xF5;   // row 7 - 5 = 2
    keyscanto770(e);
    EXPECT_EQ(e->w[EMU_PAIN], 0xDF);
}

TEST(To7Keys, Mo5ScanSetsBitSevenOfPortB)
{
    Machine m(EMU_MO5);
    Emulator* e = m.e;
    newkeydown(e, 0x10000 + 0x36);   // row 3, column 6
    // Row 7 - ((P >> 4) & 7) = 3: P bits 4-6 = 4; column (P >> 1) & 7 = 6.
    e->w[EMU_MO5PB] = 0x80 | 0x40 | 0x0C;
    keyscanmo5(e);
    EXPECT_EQ(e->w[EMU_MO5PB], 0x4C);
    // Another column: the key is not seen.
    e->w[EMU_MO5PB] = 0x40 | 0x0A;
    keyscanmo5(e);
    EXPECT_EQ(e->w[EMU_MO5PB], 0xCA);
    // The guest reads it at 0xA7C1.
    stocs(e, 0xA7C1, 0x4C);
    EXPECT_EQ(loads(e, 0xA7C1) & 0x80, 0);
}

// ---------------------------------------------------------------------------
// Light pen and joysticks.

TEST(To7Pen, CoordinatesAndButton)
{
    Machine m(EMU_TO7);
    Emulator* e = m.e;
    const int32_t cases[][4] = {
        {5, 50, -1, -1}, {10, 10, 0, 0}, {349, 229, 339, 219}, {350, 100, -1, -1}, {100, 230, -1, -1},
        {-2147483647, 5, -1, -1},
    };
    for (const auto& c : cases) {
        updatecray(e, c[0], c[1], 0);
        int32_t x, y;
        getcray(e, &x, &y);
        EXPECT_EQ(x, c[2]) << c[0] << "," << c[1];
        EXPECT_EQ(y, c[3]) << c[0] << "," << c[1];
    }
    updatecray(e, 20, 20, 1);
    EXPECT_EQ(e->memory[0xE7C3] & 0x02, 0x02);
    updatecray(e, 20, 20, 0);
    EXPECT_EQ(e->memory[0xE7C3] & 0x02, 0);

    Machine mo(EMU_MO5);
    updatecray(mo.e, 20, 20, 1);
    EXPECT_EQ(mo.e->w[EMU_MO5PA] & 0x20, 0x20);
    updatecray(mo.e, 20, 20, 0);
    EXPECT_EQ(mo.e->w[EMU_MO5PA] & 0x20, 0);
}

TEST(To7Pen, To7TrapGivesThePosition)
{
    Machine m(EMU_TO7);
    Emulator* e = m.e;
    setcc(e, 0x0F);
    m.trap(0xFD3E);
    EXPECT_EQ(e->w[EMU_X], 0xFFFF);
    EXPECT_EQ(e->w[EMU_Y], 0xFFFF);
    EXPECT_EQ(getcc(e), 0x0E);   // only C cleared
    updatecray(e, 110, 60, 0);
    m.trap(0xFD3E);
    EXPECT_EQ(e->w[EMU_X], 100);
    EXPECT_EQ(e->w[EMU_Y], 50);

    Machine m7(EMU_TO770);
    updatecray(m7.e, 12, 13, 0);
    m7.trap(0xFBD3);
    EXPECT_EQ(m7.e->w[EMU_X], 2);
    EXPECT_EQ(m7.e->w[EMU_Y], 3);
}

TEST(To7Pen, Mo5TrapWritesOnTheStack)
{
    Machine m(EMU_MO5);
    Emulator* e = m.e;
    e->w[EMU_S] = 0x6000;
    updatecray(e, 0x104, 0x20, 0);   // 0xFA, 0x16
    setcc(e, 0x01);
    m.trap(0xF548);
    EXPECT_EQ(e->memory[0x6006], 0x00);
    EXPECT_EQ(e->memory[0x6007], 0xFA);
    EXPECT_EQ(e->memory[0x6008], 0x00);
    EXPECT_EQ(e->memory[0x6009], 0x16);
    EXPECT_EQ(m.carry(), 0);
    updatecray(e, 0, 0, 0);
    m.trap(0xF548);
    EXPECT_EQ(e->memory[0x6006], 0xFF);
    EXPECT_EQ(e->memory[0x6009], 0xFF);
}

TEST(To7Joysticks, DirectionsAndFire)
{
    Machine m(EMU_TO7);
    Emulator* e = m.e;
    EXPECT_EQ(e->w[EMU_GAIN], 0xFF);
    joystick0(e, 1, 0, 0, 1, 1);   // up and right, fire
    EXPECT_EQ(e->w[EMU_GAIN], 0xF6);
    EXPECT_EQ(e->w[EMU_GBIN] & 0xC0, 0x80);
    EXPECT_EQ(e->w[EMU_GCAFLAG] & 0x80, 0);
    joystick1(e, 0, 1, 1, 0, 1);   // down and left, fire
    EXPECT_EQ(e->w[EMU_GAIN], 0x96);
    EXPECT_EQ(e->w[EMU_GBIN] & 0xC0, 0x00);
    joystick0(e, 0, 0, 0, 0, 0);
    EXPECT_EQ(e->w[EMU_GAIN], 0x9F);
    EXPECT_EQ(e->w[EMU_GBIN] & 0xC0, 0x40);
    EXPECT_EQ(e->w[EMU_GCAFLAG] & 0x80, 0x80);
    joystick1(e, 0, 0, 0, 0, 0);
    EXPECT_EQ(e->w[EMU_GAIN], 0xFF);
    EXPECT_EQ(e->w[EMU_GBIN] & 0xC0, 0xC0);
}

// ---------------------------------------------------------------------------
// Cassette.

TEST(To7Cassette, PositionIsClamped)
{
    Machine m(EMU_TO7);
    Emulator* e = m.e;
    EXPECT_EQ(getk7count(e), 0);
    avanck7(e, 5);   // no cassette: nothing
    EXPECT_EQ(getk7count(e), 0);
    EXPECT_EQ(getk7(e), -1);
    const uint8_t k7[] = {1, 2, 3, 4};
    newcass(e, k7, 4);
    avanck7(e, -5);
    EXPECT_EQ(getk7count(e), 0);
    avanck7(e, 100);
    EXPECT_EQ(getk7count(e), 4);
    EXPECT_EQ(getk7(e), -1);
    avanck7(e, 2);
    EXPECT_EQ(getk7(e), 3);
    EXPECT_EQ(getk7count(e), 3);
    // A new cassette starts at 0.
    const uint8_t other[] = {9};
    newcass(e, other, 1);
    EXPECT_EQ(getk7count(e), 0);
    EXPECT_EQ(e->w[EMU_K7LEN], 1);
    EXPECT_EQ(getk7(e), 9);
}

TEST(To7Cassette, To7TrapReadsBytesThenReportsTheEnd)
{
    Machine m(EMU_TO7);
    Emulator* e = m.e;
    const uint8_t k7[] = {0xA1, 0x00, 0x7F};
    newcass(e, k7, 3);
    e->memory[0x6029] = 0xF2;   // command 2 under the mask 0x0F
    for (int i = 0; i < 3; i++) {
        setcc(e, 0x01);
        m.trap(0xFC0F);
        EXPECT_EQ(e->w[EMU_B], k7[i]);
        EXPECT_EQ(m.carry(), 0);
    }
    m.trap(0xFC0F);
    EXPECT_EQ(m.carry(), 1);
    EXPECT_EQ(e->memory[0x602A], 0x80);
    EXPECT_EQ(e->w[EMU_B], 0xFF);
}

TEST(To7Cassette, CommandsAndTheirMasks)
{
    struct { int model; int32_t trap; uint8_t cmd; int status; } cases[] = {
        {EMU_TO7, 0xFC0F, 0x01, 0x01},
        {EMU_TO7, 0xFC0F, 0x04, 0x55},
        {EMU_TO7, 0xFC0F, 0x08, 0x55},
        {EMU_TO7, 0xFC0F, 0x00, 0x10},
        {EMU_TO7, 0xFC0F, 0x03, 0x10},
        {EMU_TO7, 0xFC0F, 0x11, 0x01},   // bit 4 is outside the TO7's mask
        {EMU_TO770, 0xF07C, 0x11, 0x10},
        {EMU_TO770, 0xF07C, 0x21, 0x01},
        {EMU_TO770, 0xF07C, 0x08, 0x55},
    };
    for (const auto& c : cases) {
        Machine m(c.model);
        m.e->memory[0x6029] = c.cmd;
        m.e->memory[0x602A] = 0x55;
        setcc(m.e, 0x01);
        m.trap(c.trap);
        EXPECT_EQ(m.e->memory[0x602A], c.status) << c.model << " " << (int)c.cmd;
        EXPECT_EQ(m.carry(), 0);
    }
    // TO7-70 command 2 reads; 0x12 is another command there but 2 on the TO7.
    Machine m(EMU_TO770);
    const uint8_t k7[] = {0x42};
    newcass(m.e, k7, 1);
    m.e->memory[0x6029] = 0x02;
    m.trap(0xF07C);
    EXPECT_EQ(m.e->w[EMU_B], 0x42);
}

TEST(To7Cassette, Mo5ByteAndBitTraps)
{
    Machine m(EMU_MO5);
    Emulator* e = m.e;
    const uint8_t k7[] = {0x3C};
    newcass(e, k7, 1);
    e->w[EMU_A] = 0x11;
    m.trap(0xF181);
    EXPECT_EQ(e->w[EMU_A], 0x3C);
    EXPECT_EQ(e->memory[0x2045], 0x3C);
    // At the end of the image nothing changes.
    e->w[EMU_A] = 0x11;
    e->memory[0x2045] = 0x22;
    m.trap(0xF181);
    EXPECT_EQ(e->w[EMU_A], 0x11);
    EXPECT_EQ(e->memory[0x2045], 0x22);

    // The bit counter runs 0..8; A is 0xFF only when it is 1.
    const int wantA[] = {0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF};
    for (int i = 0; i < 11; i++) {
        e->memory[0x2045] = 0x77;
        m.trap(0xF168);
        EXPECT_EQ(e->w[EMU_A], wantA[i]) << i;
        EXPECT_EQ(e->memory[0x2045], wantA[i] ? 0x77 : 1) << i;
        EXPECT_EQ(e->w[EMU_K7BIT], (i + 1) % 9) << i;
    }
    // 0xF1AF only returns.
    const uint32_t before = (uint32_t)getcc(e);
    e->w[EMU_A] = 0x99;
    m.trap(0xF1AF);
    EXPECT_EQ(e->w[EMU_A], 0x99);
    EXPECT_EQ((uint32_t)getcc(e), before);
}

// ---------------------------------------------------------------------------
// Disk.

std::vector<uint8_t> diskImage(int sectorSize)
{
    std::vector<uint8_t> img(40 * 16 * (size_t)sectorSize);
    for (size_t i = 0; i < img.size(); i++) img[i] = (uint8_t)(i * 7 + i / 251);
    return img;
}

// The monitor's disk variables for one sector transfer.
void diskRequest(Emulator* e, int drive, int track, int sector, int buffer)
{
    e->memory[0x6049] = (uint8_t)drive;
    e->memory[0x604A] = (uint8_t)(track >> 8);
    e->memory[0x604B] = (uint8_t)track;
    e->memory[0x604C] = (uint8_t)sector;
    e->memory[0x604F] = (uint8_t)(buffer >> 8);
    e->memory[0x6050] = (uint8_t)buffer;
}

TEST(To7Disk, InsertionRules)
{
    std::vector<uint8_t> sd = diskImage(128), dd = diskImage(256);
    {
        // No controller: every disk refused.
        Machine m(EMU_TO7);
        EXPECT_EQ(newdisk(m.e, sd.data(), (int32_t)sd.size(), 0, 0), -1);
        EXPECT_EQ(m.e->disk, nullptr);
    }
    {
        Machine m(EMU_TO7);
        const uint8_t none = 0;
        emulatorAddRom(m.e, &none, 0xE000, 0, 1001);
        EXPECT_EQ(m.e->w[EMU_DISKCTRL], 0);
        EXPECT_EQ(newdisk(m.e, sd.data(), (int32_t)sd.size(), 0, 0), 0);
        EXPECT_EQ(m.e->w[EMU_DISKLEN], (int32_t)sd.size());
        // Another drive: refused, the disk stays.
        EXPECT_EQ(newdisk(m.e, sd.data(), 256, 0, 1), -1);
        EXPECT_EQ(m.e->w[EMU_DISKLEN], (int32_t)sd.size());
        // A double-density disk on the single-density controller: refused and
        // the drive is left empty.
        EXPECT_EQ(newdisk(m.e, dd.data(), (int32_t)dd.size(), 1, 0), -1);
        EXPECT_EQ(m.e->disk, nullptr);
        EXPECT_EQ(m.e->w[EMU_DISKLEN], 0);
    }
    {
        Machine m(EMU_TO7);
        const uint8_t none = 0;
        emulatorAddRom(m.e, &none, 0xE000, 0, 1002);
        EXPECT_EQ(newdisk(m.e, sd.data(), (int32_t)sd.size(), 0, 0), 0);
        EXPECT_EQ(m.e->memory[0xE7D8] & 0x80, 0x80);
        EXPECT_EQ(newdisk(m.e, dd.data(), (int32_t)dd.size(), 1, 0), 0);
        EXPECT_EQ(m.e->memory[0xE7D8] & 0x80, 0);
        EXPECT_EQ(m.e->w[EMU_DENSITY], 1);
    }
}

TEST(To7Disk, SectorOffsets)
{
    Machine m(EMU_TO7);
    Emulator* e = m.e;
    std::vector<uint8_t> sd = diskImage(128);
    sd[81792] = 0xC5;   // first byte of track 39, sector 16
    const uint8_t none = 0;
    emulatorAddRom(e, &none, 0xE000, 0, 1001);
    ASSERT_EQ(newdisk(e, sd.data(), (int32_t)sd.size(), 0, 0), 0);
    ASSERT_EQ(readdisk(e, 0, 39, 16, 0x7000), 0);
    EXPECT_EQ(e->memory[0x7000], 0xC5);
    EXPECT_EQ(memcmp(&e->memory[0x7000], &sd[81792], 128), 0);
    ASSERT_EQ(readdisk(e, 0, 1, 3, 0x7000), 0);
    EXPECT_EQ(memcmp(&e->memory[0x7000], &sd[(16 + 2) * 128], 128), 0);
    EXPECT_EQ(e->memory[0x7080], 0) << "no byte past the sector";
}

TEST(To7Disk, StatusCodes)
{
    Machine m(EMU_TO7);
    Emulator* e = m.e;
    const uint8_t none = 0;
    emulatorAddRom(e, &none, 0xE000, 0, 1002);
    EXPECT_EQ(readdisk(e, 0, 0, 1, 0x7000), 16) << "no disk";
    std::vector<uint8_t> dd = diskImage(256);
    ASSERT_EQ(newdisk(e, dd.data(), (int32_t)dd.size(), 1, 0), 0);
    const int cases[][4] = {
        // drive, track, sector, status
        {0, 0, 1, 0},   {0, 39, 16, 0}, {1, 0, 1, 16},  {-1, 0, 1, 16}, {0, 40, 1, 16},
        {0, -1, 1, 16}, {0, 0, 0, 4},   {0, 0, 17, 4},  {0, 0, -128, 4}, {0, 40, 0, 16},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readdisk(e, c[0], c[1], c[2], 0x7000), c[3]) << c[0] << " " << c[1] << " " << c[2];
        EXPECT_EQ(writedisk(e, c[0], c[1], c[2], 0x7000), c[3]) << c[0] << " " << c[1] << " " << c[2];
    }
    // The port says single density: the double-density disk fails with 64 or 128.
    e->memory[0xE7D8] |= 0x80;
    EXPECT_EQ(readdisk(e, 0, 0, 1, 0x7000), 64);
    EXPECT_EQ(writedisk(e, 0, 0, 1, 0x7000), 128);
    // Density is checked before the track.
    EXPECT_EQ(readdisk(e, 0, 99, 1, 0x7000), 64);
}

TEST(To7Disk, ShortImageNeverReadOrWrittenPastItsEnd)
{
    Machine m(EMU_TO7);
    Emulator* e = m.e;
    const uint8_t none = 0;
    emulatorAddRom(e, &none, 0xE000, 0, 1001);
    std::vector<uint8_t> img(128 * 3 + 10, 0xAB);
    ASSERT_EQ(newdisk(e, img.data(), (int32_t)img.size(), 0, 0), 0);
    EXPECT_EQ(readdisk(e, 0, 0, 3, 0x7000), 0);
    EXPECT_EQ(e->memory[0x707F], 0xAB);
    e->memory[0x7000] = 0x11;
    EXPECT_NE(readdisk(e, 0, 0, 4, 0x7000), 0);   // partly beyond
    EXPECT_EQ(e->memory[0x7000], 0x11);
    EXPECT_NE(writedisk(e, 0, 0, 4, 0x7000), 0);
    EXPECT_NE(readdisk(e, 0, 39, 16, 0x7000), 0);   // wholly beyond
    EXPECT_EQ(e->w[EMU_DISKLEN], (int32_t)img.size());
}

TEST(To7Disk, WriteThenReadBack)
{
    Machine m(EMU_TO7);
    Emulator* e = m.e;
    const uint8_t none = 0;
    emulatorAddRom(e, &none, 0xE000, 0, 1002);
    std::vector<uint8_t> dd = diskImage(256);
    ASSERT_EQ(newdisk(e, dd.data(), (int32_t)dd.size(), 1, 0), 0);
    for (int i = 0; i < 256; i++) e->memory[0x6100 + i] = (uint8_t)(255 - i);
    ASSERT_EQ(writedisk(e, 0, 7, 9, 0x6100), 0);
    EXPECT_EQ(e->disk[(7 * 16 + 8) * 256], 255);
    EXPECT_EQ(e->disk[(7 * 16 + 8) * 256 + 255], 0);
    EXPECT_EQ(e->disk[(7 * 16 + 8) * 256 + 256], dd[(7 * 16 + 8) * 256 + 256]);
    memset(&e->memory[0x7000], 0, 256);
    ASSERT_EQ(readdisk(e, 0, 7, 9, 0x7000), 0);
    EXPECT_EQ(memcmp(&e->memory[0x7000], &e->memory[0x6100], 256), 0);
    // A buffer running past 0xFFFF wraps within the guest space.
    ASSERT_EQ(readdisk(e, 0, 0, 1, 0xFF80), 0);
    EXPECT_EQ(e->memory[0xFFFF], dd[0x7F]);
    EXPECT_EQ(e->memory[0x0000], dd[0x80]);
    EXPECT_EQ(e->memory[0x10000], 0) << "the colour plane is not reached";
}

TEST(To7Disk, DoubleDensityTraps)
{
    Machine m(EMU_TO7);
    Emulator* e = m.e;
    const uint8_t none = 0;
    emulatorAddRom(e, &none, 0xE000, 0, 1002);
    std::vector<uint8_t> sd = diskImage(128);
    ASSERT_EQ(newdisk(e, sd.data(), (int32_t)sd.size(), 0, 0), 0);
    // A single-density disk reads while the port says single density.
    diskRequest(e, 0, 2, 5, 0x7000);
    setcc(e, 0x0F);
    m.trap(0xE202);
    EXPECT_EQ(e->memory[0x604E], 0);
    EXPECT_EQ(getcc(e), 0x0E);
    EXPECT_EQ(memcmp(&e->memory[0x7000], &sd[(2 * 16 + 4) * 128], 128), 0);
    // The guest clears bit 7 of 0xE7D8: the read fails with 64 and C set.
    stocs(e, 0xE7D8, e->memory[0xE7D8] & 0x7F);
    m.trap(0xE202);
    EXPECT_EQ(e->memory[0x604E], 64);
    EXPECT_EQ(m.carry(), 1);
    m.trap(0xE17D);
    EXPECT_EQ(e->memory[0x604E], 128);
    // Sector and drive as signed bytes.
    stocs(e, 0xE7D8, 0x80);
    diskRequest(e, 0, 0, 0x81, 0x7000);
    m.trap(0xE202);
    EXPECT_EQ(e->memory[0x604E], 4);
    diskRequest(e, 0x80, 0, 1, 0x7000);
    m.trap(0xE202);
    EXPECT_EQ(e->memory[0x604E], 16);
    // Track is a 16-bit word: 0x0100 is beyond 39.
    diskRequest(e, 0, 0x0100, 1, 0x7000);
    m.trap(0xE202);
    EXPECT_EQ(e->memory[0x604E], 16);
    // The other two traps clear C.
    setcc(e, 0x01);
    m.trap(0xE30C);
    EXPECT_EQ(m.carry(), 0);
    setcc(e, 0x01);
    m.trap(0xE23F);
    EXPECT_EQ(m.carry(), 0);
}

TEST(To7Disk, SingleDensityCommands)
{
    Machine m(EMU_TO770);
    Emulator* e = m.e;
    const uint8_t none = 0;
    emulatorAddRom(e, &none, 0xE000, 0, 1001);
    std::vector<uint8_t> sd = diskImage(128);
    ASSERT_EQ(newdisk(e, sd.data(), (int32_t)sd.size(), 0, 0), 0);
    diskRequest(e, 0, 3, 1, 0x7000);
    struct { uint8_t cmd; int carry; int status; } cases[] = {
        {0x01, 0, 0x43}, {0x03, 0, 0x43}, {0x02, 0, 0x00}, {0x06, 0, 0x00}, {0x04, 1, 0x99},
        {0x08, 0, 0x00}, {0x10, 1, 0x99}, {0x20, 0, 0x99}, {0x40, 0, 0x99}, {0x80, 1, 0x40},
        {0x00, 1, 0x40},
    };
    for (const auto& c : cases) {
        e->memory[0x6048] = c.cmd;
        e->memory[0x604E] = 0x99;
        setcc(e, c.carry ? 0x00 : 0x01);
        m.trap(0xE074);
        EXPECT_EQ(m.carry(), c.carry) << (int)c.cmd;
        EXPECT_EQ(e->memory[0x604E], c.status) << (int)c.cmd;
    }
    EXPECT_EQ(memcmp(&e->memory[0x7000], &sd[3 * 16 * 128], 128), 0);
    // A failed single-density read: C set, the status of the failure.
    diskRequest(e, 0, 3, 17, 0x7000);
    e->memory[0x6048] = 0x02;
    m.trap(0xE074);
    EXPECT_EQ(m.carry(), 1);
    EXPECT_EQ(e->memory[0x604E], 4);
}

TEST(To7Disk, DiskTrapsFollowTheController)
{
    // With the single-density controller, the double-density entries do not act.
    Machine m(EMU_TO7);
    Emulator* e = m.e;
    const uint8_t none = 0;
    emulatorAddRom(e, &none, 0xE000, 0, 1002);
    emulatorAddRom(e, &none, 0xE000, 0, 1001);   // the controller is now 0
    e->memory[0x604E] = 0x77;
    setcc(e, 0x01);
    m.trap(0xE202);
    EXPECT_EQ(e->memory[0x604E], 0x77);
    EXPECT_EQ(m.carry(), 1);
    // And the MO5 has no disk trap at all.
    Machine mo(EMU_MO5);
    mo.e->memory[0xE074] = 0x02;
    mo.e->w[EMU_DISKCTRL] = 0;
    mo.e->memory[0x6048] = 0x01;
    mo.e->memory[0x604E] = 0x77;
    setcc(mo.e, 0x01);
    mo.trap(0xE074);
    EXPECT_EQ(mo.e->memory[0x604E], 0x77);
    EXPECT_EQ(mo.carry(), 1);
}

}  // namespace
