// The 6809 processor on small hand-assembled programs. The table cases come
// from an independent model (test_cpu6809_cases.py) run on the MO5 memory map
// with video plane 0 selected: RAM at 0x0000-0x9FFF, everything else read
// straight from the memory image and never written.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "emu/emulator.h"

namespace {

enum { R_PC, R_A, R_B, R_X, R_Y, R_U, R_S, R_DP, R_CC, R_COUNT };

struct CpuCase {
    const char* name;
    const char* chunks;   // "AAAA:BBBB..;..." bytes placed straight into memory
    int steps;
    uint32_t in[R_COUNT];
    uint32_t out[R_COUNT];
    const char* diffs;    // "AAAA:BB;..." RAM bytes changed by the run
};

const CpuCase cpuCases[] = {
#include "test_cpu6809_cases.inc"
};

uint8_t pattern(uint32_t a) { return (uint8_t)(((a * 193) ^ (a >> 7) ^ 0x5A) & 0xFF); }

// Calls fn(address, byte) for each byte of a "AAAA:BBBB;AAAA:BB" list.
template <typename Fn>
void forEachByte(const char* list, Fn fn)
{
    const char* p = list;
    while (*p) {
        char* end;
        uint32_t addr = (uint32_t)strtoul(p, &end, 16);
        p = end + 1;   // ':'
        while (*p && *p != ';') {
            char hex[3] = {p[0], p[1], 0};
            fn(addr & 0xFFFF, (uint8_t)strtoul(hex, nullptr, 16));
            addr++;
            p += 2;
        }
        if (*p == ';') p++;
    }
}

struct Machine {
    Emulator* e = nullptr;
    explicit Machine(int model)
    {
        std::vector<uint8_t> rom(model == EMU_MO5 ? 0x1000 : 0x1800, 0x12);
        e = emulatorCreate(rom.data(), (int32_t)rom.size(), model);
    }
    ~Machine() { emulatorDelete(e); }
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    void setRegs(const uint32_t* r)
    {
        e->w[EMU_PC] = (int32_t)r[R_PC];
        e->w[EMU_A] = (int32_t)r[R_A];
        e->w[EMU_B] = (int32_t)r[R_B];
        e->w[EMU_X] = (int32_t)r[R_X];
        e->w[EMU_Y] = (int32_t)r[R_Y];
        e->w[EMU_U] = (int32_t)r[R_U];
        e->w[EMU_S] = (int32_t)r[R_S];
        e->w[EMU_DP] = (int32_t)r[R_DP];
        setcc(e, (int32_t)r[R_CC]);
    }
    void getRegs(uint32_t* r)
    {
        r[R_PC] = (uint32_t)e->w[EMU_PC];
        r[R_A] = (uint32_t)e->w[EMU_A];
        r[R_B] = (uint32_t)e->w[EMU_B];
        r[R_X] = (uint32_t)e->w[EMU_X];
        r[R_Y] = (uint32_t)e->w[EMU_Y];
        r[R_U] = (uint32_t)e->w[EMU_U];
        r[R_S] = (uint32_t)e->w[EMU_S];
        r[R_DP] = (uint32_t)e->w[EMU_DP];
        r[R_CC] = (uint32_t)getcc(e);
    }
    // Code bytes at an address, straight into the memory image.
    void put(int32_t address, std::initializer_list<uint8_t> bytes)
    {
        for (uint8_t b : bytes) e->memory[address++ & 0xFFFF] = b;
    }
    void run(int steps)
    {
        for (int i = 0; i < steps; i++) exe6809(e);
    }
};

std::string regText(const uint32_t* r)
{
    char buf[128];
    snprintf(buf, sizeof buf, "PC=%04X A=%02X B=%02X X=%04X Y=%04X U=%04X S=%04X DP=%02X CC=%02X", r[R_PC], r[R_A],
             r[R_B], r[R_X], r[R_Y], r[R_U], r[R_S], r[R_DP], r[R_CC]);
    return buf;
}

TEST(Cpu6809, ModelCases)
{
    Machine m(EMU_MO5);
    ASSERT_NE(m.e, nullptr);
    // The I/O window keeps what the machine put there (video plane 0 selected).
    std::vector<uint8_t> image(0x10000);
    for (uint32_t a = 0; a < 0x10000; a++) image[a] = pattern(a);
    memcpy(&image[0xA7C0], &m.e->memory[0xA7C0], 0x40);
    ASSERT_EQ(image[0xA7C0] & 1, 1);
    std::vector<uint8_t> expected(0x10000);
    int failures = 0;
    for (const CpuCase& c : cpuCases) {
        memcpy(m.e->memory, image.data(), 0x10000);
        forEachByte(c.chunks, [&](uint32_t a, uint8_t b) { m.e->memory[a] = b; });
        memcpy(expected.data(), m.e->memory, 0x10000);
        forEachByte(c.diffs, [&](uint32_t a, uint8_t b) { expected[a] = b; });
        m.setRegs(c.in);
        m.run(c.steps);
        uint32_t got[R_COUNT];
        m.getRegs(got);
        bool regsOk = memcmp(got, c.out, sizeof got) == 0;
        bool memOk = memcmp(expected.data(), m.e->memory, 0xA000) == 0;
        if (!regsOk || !memOk) {
            if (++failures <= 20) {
                ADD_FAILURE() << c.name << "\n  from " << regText(c.in) << "\n  want " << regText(c.out)
                              << "\n  got  " << regText(got) << (memOk ? "" : "\n  memory differs");
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

// ---------------------------------------------------------------------------
// The edge cases, worked out by hand.

struct CpuTest : ::testing::Test {
    Machine m{EMU_MO5};
    Emulator* e = m.e;
    void SetUp() override
    {
        ASSERT_NE(e, nullptr);
        const uint32_t regs[R_COUNT] = {0x3000, 0, 0, 0, 0, 0, 0x8000, 0, 0};
        m.setRegs(regs);
    }
    int cc() { return getcc(e); }
};

TEST_F(CpuTest, CompareSignedOverflowDecidesBltAndBge)
{
    // CMPA #$80 ; BLT +2 ; with A = 0: N and V set, Z clear, N = V: not taken.
    m.put(0x3000, {0x81, 0x80, 0x2D, 0x02});
    e->w[EMU_A] = 0x00;
    m.run(1);
    EXPECT_EQ(cc() & 0x0E, 0x0A);
    m.run(1);
    EXPECT_EQ(e->w[EMU_PC], 0x3004);
    // With A = $80: Z set, V clear; BGE taken.
    m.put(0x3004, {0x81, 0x80, 0x2C, 0x02});
    e->w[EMU_A] = 0x80;
    m.run(1);
    EXPECT_EQ(cc() & 0x06, 0x04);
    m.run(1);
    EXPECT_EQ(e->w[EMU_PC], 0x300A);
}

TEST_F(CpuTest, NegOfMinimumAndZero)
{
    m.put(0x3000, {0x40, 0x40});
    e->w[EMU_A] = 0x80;
    m.run(1);
    EXPECT_EQ(e->w[EMU_A], 0x80);
    EXPECT_EQ(cc() & 0x0F, 0x0B);   // N V C
    e->w[EMU_A] = 0x00;
    m.run(1);
    EXPECT_EQ(e->w[EMU_A], 0x00);
    EXPECT_EQ(cc() & 0x0F, 0x04);   // Z only
}

TEST_F(CpuTest, WrapAroundOfRegistersAndPc)
{
    // LEAX -1,X from 0.
    m.put(0x3000, {0x30, 0x1F});
    setcc(e, 0x04);
    m.run(1);
    EXPECT_EQ(e->w[EMU_X], 0xFFFF);
    EXPECT_EQ(cc() & 0x04, 0);
    // BRA -2 at 0x0000 loops on itself.
    m.put(0x0000, {0x20, 0xFE});
    setpc(e, 0x0000);
    m.run(3);
    EXPECT_EQ(e->w[EMU_PC], 0x0000);
    // A branch that passes 0xFFFF lands in low memory.
    m.put(0xFFF8, {0x20, 0x10});
    setpc(e, 0xFFF8);
    m.run(1);
    EXPECT_EQ(e->w[EMU_PC], 0x000A);
    // An instruction ending at 0xFFFF: PC wraps to 0, its immediate is 0xFFFF's byte.
    m.put(0xFFFE, {0x86, 0x5C});
    setpc(e, 0xFFFE);
    m.run(1);
    EXPECT_EQ(e->w[EMU_PC], 0x0000);
    EXPECT_EQ(e->w[EMU_A], 0x5C);
    // NOP at 0xFFFF.
    m.put(0xFFFF, {0x12});
    setpc(e, 0xFFFF);
    m.run(1);
    EXPECT_EQ(e->w[EMU_PC], 0x0000);
    // A 16-bit read at 0xFFFF takes its low byte from 0x0000.
    m.put(0x3000, {0xFC, 0xFF, 0xFF});   // LDD $FFFF
    e->memory[0x0000] = 0x34;
    setpc(e, 0x3000);
    m.run(1);
    EXPECT_EQ(e->w[EMU_A], e->memory[0xFFFF]);
    EXPECT_EQ(e->w[EMU_B], 0x34);
    // Pushing at S = 1 wraps the stack to the top of the space.
    m.put(0x3000, {0x34, 0x06});   // PSHS A,B
    e->w[EMU_S] = 0x0001;
    setpc(e, 0x3000);
    m.run(1);
    EXPECT_EQ(e->w[EMU_S], 0xFFFF);
}

TEST_F(CpuTest, TransfersAcrossWidths)
{
    m.put(0x3000, {0x1F, 0x18, 0x1F, 0x81});   // TFR X,A ; TFR A,X
    e->w[EMU_X] = 0x1234;
    m.run(1);
    EXPECT_EQ(e->w[EMU_A], 0x34);
    e->w[EMU_A] = 0x80;
    m.run(1);
    EXPECT_EQ(e->w[EMU_X], 0x0080);
}

TEST_F(CpuTest, Swi3AndRti)
{
    m.put(0x3000, {0x11, 0x3F, 0x12});
    m.put(0xFFF2, {0x41, 0x00});
    m.put(0x4100, {0x3B});
    e->w[EMU_S] = 0x7000;
    m.run(1);
    EXPECT_EQ(e->w[EMU_PC], 0x4100);
    EXPECT_EQ(e->w[EMU_S], 0x7000 - 12);
    EXPECT_EQ(e->memory[0x7000 - 2], 0x30);   // return address, after both bytes
    EXPECT_EQ(e->memory[0x7000 - 1], 0x02);
    EXPECT_EQ(cc() & 0x80, 0x80);
    m.run(1);
    EXPECT_EQ(e->w[EMU_PC], 0x3002);
    EXPECT_EQ(e->w[EMU_S], 0x7000);
}

TEST_F(CpuTest, PrefixBeforeNopIsSkipped)
{
    m.put(0x3000, {0x10, 0x12, 0x4C});
    m.run(1);
    EXPECT_EQ(e->w[EMU_PC], 0x3001);
    m.run(1);
    EXPECT_EQ(e->w[EMU_PC], 0x3002);
    EXPECT_EQ(e->w[EMU_A], 0);
    EXPECT_EQ(e->instructions, 2);
}

TEST_F(CpuTest, DaaAfterBcdOverflow)
{
    m.put(0x3000, {0x86, 0x99, 0x8B, 0x99, 0x19});
    m.run(2);
    EXPECT_EQ(e->w[EMU_A], 0x32);
    EXPECT_EQ(cc() & 0x21, 0x21);   // H and C
    m.run(1);
    EXPECT_EQ(e->w[EMU_A], 0x98);
    EXPECT_EQ(cc() & 0x01, 0x01);
}

TEST_F(CpuTest, CwaiChangesOnlyPc)
{
    m.put(0x3000, {0x3C, 0xEF});
    const uint32_t regs[R_COUNT] = {0x3000, 0x11, 0x22, 0x3333, 0x4444, 0x5555, 0x6666, 0x77, 0x5A};
    m.setRegs(regs);
    m.run(1);
    uint32_t got[R_COUNT];
    m.getRegs(got);
    uint32_t want[R_COUNT];
    memcpy(want, regs, sizeof want);
    want[R_PC] = 0x3002;
    EXPECT_EQ(regText(got), regText(want));
}

TEST_F(CpuTest, PshsAllAtTheDefaultStack)
{
    m.put(0x3000, {0x34, 0xFF});
    e->w[EMU_S] = 0x8000;
    setcc(e, 0x2B);
    m.run(1);
    EXPECT_EQ(e->w[EMU_S], 0x7FF4);
    EXPECT_EQ(e->memory[0x7FFE], 0x30);   // PC high byte
    EXPECT_EQ(e->memory[0x7FFF], 0x02);
    EXPECT_EQ(e->memory[0x7FF4], 0x2B);   // CC
}

TEST_F(CpuTest, SetccGetccRoundTrip)
{
    for (int v = 0; v < 256; v++) {
        setcc(e, v);
        ASSERT_EQ(getcc(e), v) << v;
    }
}

TEST_F(CpuTest, SetccStoresTheSnapshotWords)
{
    // The lazy words are part of the snapshot format: exact values.
    struct { int cc; int32_t words[8]; } cases[] = {
        // cc    res    op1 op2 sign  ovres h1 h2 efi
        {0x00, {0x004, 0, 0, 0x00, 0x00, 0, 0, 0x00}},
        {0xFF, {0x100, 0, 0, 0x80, 0x80, 8, 8, 0xD0}},
        {0xA5, {0x100, 0, 0, 0x00, 0x00, 8, 8, 0x80}},
        {0x5A, {0x004, 0, 0, 0x80, 0x80, 0, 0, 0x50}},
    };
    for (const auto& c : cases) {
        setcc(e, c.cc);
        const int idx[8] = {EMU_RES, EMU_OP1, EMU_OP2, EMU_SIGN, EMU_OVRES, EMU_H1, EMU_H2, EMU_EFI};
        for (int i = 0; i < 8; i++) EXPECT_EQ(e->w[idx[i]], c.words[i]) << "cc " << c.cc << " word " << idx[i];
    }
    // And the other way: words as a snapshot may hold them.
    e->w[EMU_RES] = 0x1FF;   // C set, Z clear
    e->w[EMU_SIGN] = 0x7F;   // N clear
    e->w[EMU_OP1] = 0x40;
    e->w[EMU_OP2] = 0x40;
    e->w[EMU_OVRES] = 0x80;  // V set
    e->w[EMU_H1] = 0x0F;
    e->w[EMU_H2] = 0x01;     // H set
    e->w[EMU_EFI] = 0x10;
    EXPECT_EQ(getcc(e), 0x33);
}

TEST_F(CpuTest, IniSetsTheStartingRegisters)
{
    const uint32_t regs[R_COUNT] = {0x1234, 0x11, 0x22, 0x3333, 0x4444, 0x5555, 0x6666, 0x77, 0xFF};
    m.setRegs(regs);
    ini6809(e);
    uint32_t got[R_COUNT];
    m.getRegs(got);
    const uint32_t want[R_COUNT] = {0x1234, 0, 0, 0, 0, 0, 0x8000, 0, 0x04};   // all flag words 0: Z reads set
    EXPECT_EQ(regText(got), regText(want));
    for (int i = EMU_RES; i <= EMU_EFI; i++) EXPECT_EQ(e->w[i], 0);
}

TEST_F(CpuTest, IrqPushesEverythingAndRtiRestoresIt)
{
    const uint32_t regs[R_COUNT] = {0x3000, 0x11, 0x22, 0x3333, 0x4444, 0x5555, 0x7000, 0x77, 0x0F};
    m.setRegs(regs);
    m.put(0xFFF8, {0x42, 0x00});
    m.put(0x4200, {0x3B});
    emulatorIrq(e);
    EXPECT_EQ(e->w[EMU_PC], 0x4200);
    EXPECT_EQ(e->w[EMU_S], 0x7000 - 12);
    EXPECT_EQ(e->memory[0x7000 - 12], 0x8F);   // CC pushed with E
    EXPECT_EQ(cc() & 0x90, 0x90);             // E and I
    m.run(1);
    uint32_t got[R_COUNT];
    m.getRegs(got);
    uint32_t want[R_COUNT];
    memcpy(want, regs, sizeof want);
    want[R_CC] = 0x8F;
    EXPECT_EQ(regText(got), regText(want));
    // With I set the tick is lost.
    setcc(e, 0x10);
    emulatorIrq(e);
    EXPECT_EQ(e->w[EMU_PC], 0x3000);
    EXPECT_EQ(e->w[EMU_S], 0x7000);
}

TEST_F(CpuTest, InstructionCounterCountsPrefixedInstructionsOnce)
{
    e->instructions = 0;
    m.put(0x3000, {0x10, 0x8E, 0x12, 0x34, 0x12, 0x11, 0x3F});
    m.put(0xFFF2, {0x30, 0x00});
    m.run(3);
    EXPECT_EQ(e->instructions, 3);
    EXPECT_EQ(e->w[EMU_Y], 0x1234);
    EXPECT_EQ(e->w[EMU_PC], 0x3000);
}

TEST(Cpu6809To7, CounterGrowsByTenAndWraps)
{
    Machine m(EMU_TO7);
    ASSERT_NE(m.e, nullptr);
    Emulator* e = m.e;
    e->memory[0x6000] = 0x12;
    e->memory[0x6001] = 0x12;
    setpc(e, 0x6000);
    e->memory[0xE7C6] = 0xFF;
    e->memory[0xE7C7] = 0xF8;
    exe6809(e);
    EXPECT_EQ((e->memory[0xE7C6] << 8) | e->memory[0xE7C7], 0x0002);
    exe6809(e);
    EXPECT_EQ((e->memory[0xE7C6] << 8) | e->memory[0xE7C7], 0x000C);
}

TEST(Cpu6809To7, CartridgeCodeAndImmediatesComeFromTheBank)
{
    // TO7: code at 0x0000-0x3FFF runs from the cartridge store.
    Machine m(EMU_TO7);
    ASSERT_NE(m.e, nullptr);
    Emulator* e = m.e;
    std::vector<uint8_t> cart(0x8000, 0x12);
    cart[0x4100] = 0x86;   // LDA #$A5 in bank 1
    cart[0x4101] = 0xA5;
    emulatorAddMemo7(e, cart.data(), (int32_t)cart.size());
    e->w[EMU_CARTBANK] = 0x4000;
    setpc(e, 0x0100);
    exe6809(e);
    EXPECT_EQ(e->w[EMU_A], 0xA5);
    EXPECT_EQ(e->w[EMU_PC], 0x0102);
}

TEST_F(CpuTest, TrapOpcodeRunsTheRomRoutine)
{
    // MO5 cassette-byte trap: opcode 0x02 at 0xF181, then RTS.
    const uint8_t k7[] = {0x5E};
    emulatorAddK7(e, k7, 1);
    e->w[EMU_S] = 0x7000;
    m.put(0x3000, {0xBD, 0xF1, 0x81});   // JSR $F181
    m.run(3);
    EXPECT_EQ(e->w[EMU_A], 0x5E);
    EXPECT_EQ(e->memory[0x2045], 0x5E);
    EXPECT_EQ(e->w[EMU_PC], 0x3003);
    EXPECT_EQ(e->w[EMU_S], 0x7000);
}

TEST_F(CpuTest, UndefinedIndexedModesAddressZero)
{
    // LDA with postbytes 0x87, 0x8A, 0x8E: address 0; with bit 4, the word at 0.
    for (int p : {0x87, 0x8A, 0x8E, 0xA7, 0xCA}) {
        m.put(0x3000, {0xA6, (uint8_t)p});
        e->memory[0x0000] = 0x21;
        e->memory[0x0001] = 0x43;
        setpc(e, 0x3000);
        m.run(1);
        EXPECT_EQ(e->w[EMU_A], 0x21) << p;
        EXPECT_EQ(e->w[EMU_PC], 0x3002) << p;
    }
    m.put(0x3000, {0xA6, 0x97});
    e->memory[0x2143] = 0x99;
    setpc(e, 0x3000);
    m.run(1);
    EXPECT_EQ(e->w[EMU_A], 0x99);
}

// A monitor whose entry point sets S, optionally enables IRQs and spins; its
// IRQ handler counts in 0x2000.
Emulator* irqMachine(bool enable)
{
    std::vector<uint8_t> rom(0x1000, 0x12);
    const uint8_t entry[] = {0x10, 0xCE, 0x80, 0x00,                           // LDS #$8000
                             (uint8_t)(enable ? 0x1C : 0x12), (uint8_t)(enable ? 0xEF : 0x12),   // ANDCC #$EF
                             0x20, 0xFE};                                       // BRA *
    memcpy(&rom[0x003], entry, sizeof entry);
    const uint8_t handler[] = {0x7C, 0x20, 0x00, 0x3B};   // INC $2000 ; RTI
    memcpy(&rom[0x100], handler, sizeof handler);
    rom[0xFF8] = 0xF1;   // IRQ vector
    rom[0xFF9] = 0x00;
    return emulatorCreate(rom.data(), (int32_t)rom.size(), EMU_MO5);
}

TEST(Cpu6809Irq, Mo5TakesAnInterruptEvery7600Instructions)
{
    Emulator* e = irqMachine(true);
    ASSERT_NE(e, nullptr);
    std::vector<uint8_t> sound(1764);
    // 882 samples run 7600 instructions: the tick reaches 38000 at the last one.
    for (int run = 0; run < 4; run++) emulatorPlayAudio(e, 882, sound.data());
    EXPECT_EQ(e->memory[0x2000], 3);
    EXPECT_EQ(e->w[EMU_PC], 0xF100);   // the fourth was just taken
    EXPECT_EQ(e->w[EMU_S], 0x7FF4);
    EXPECT_EQ(e->memory[0x7FF4] & 0x90, 0x80);   // pushed with E, I still clear
    EXPECT_EQ(getcc(e) & 0x90, 0x90);
    emulatorDelete(e);
}

TEST(Cpu6809Irq, TickFindingIMaskedIsLost)
{
    Emulator* e = irqMachine(false);
    ASSERT_NE(e, nullptr);
    std::vector<uint8_t> sound(1764);
    emulatorPlayAudio(e, 882, sound.data());
    EXPECT_EQ(e->w[EMU_PC], 0xF009);
    EXPECT_EQ(e->w[EMU_S], 0x8000);
    // Unmasked now: nothing was held pending, the next tick comes a period later.
    setcc(e, getcc(e) & ~0x10);
    emulatorPlayAudio(e, 441, sound.data());
    EXPECT_EQ(e->w[EMU_PC], 0xF009);
    emulatorPlayAudio(e, 441, sound.data());
    EXPECT_EQ(e->w[EMU_PC], 0xF100);
    EXPECT_EQ(e->memory[0x2000], 0);
    emulatorPlayAudio(e, 441, sound.data());
    EXPECT_EQ(e->memory[0x2000], 1);
    EXPECT_EQ(e->w[EMU_S], 0x8000);
    emulatorDelete(e);
}

}  // namespace
