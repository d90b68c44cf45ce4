// The 6809 processor: one instruction per call, dispatched through one table
// per opcode page. Time is counted in instructions, not cycles. N, Z, V, C
// and H are kept lazily in state words 15 to 21 (the operands and result of
// the last instruction that set them) and worked out only when CC is read or
// a branch tests them; those words go into snapshots as they are.
#include "emu/emulator.h"

// A handler runs the instruction already decoded into e->mode and e->operand. An address function
// returns the 16-bit effective address for one mode.
typedef void (*CpuHandler)(Emulator* e);
typedef int32_t (*CpuAddress)(Emulator* e);

// ---------------------------------------------------------------------------
// Operand bytes, registers and lazy flags.

static inline int32_t s8(int32_t v) { return ((v & 0xFF) ^ 0x80) - 0x80; }
// Sign-extends the low 16 bits; for example, 0xFFFE gives -2.
static inline int32_t s16(int32_t v) { return ((v & 0xFFFF) ^ 0x8000) - 0x8000; }
// operand points just past the opcode (cpuPrefix moves it past the page opcode too), so index 0 is
// the first operand byte.
static inline int32_t cpuByte(Emulator* e, int i) { return e->operand[i]; }
// Words in the instruction stream are big-endian: the high byte comes first.
static inline int32_t cpuWord(Emulator* e, int i) { return (e->operand[i] << 8) | e->operand[i + 1]; }
static inline void pcAdd(Emulator* e, int32_t n) { e->w[EMU_PC] = (e->w[EMU_PC] + n) & 0xFFFF; }
// D is never stored; it is rebuilt from A and B on every use.
static inline int32_t getD(Emulator* e) { return (e->w[EMU_A] << 8) | e->w[EMU_B]; }
static inline void setD(Emulator* e, int32_t v)
{
    e->w[EMU_A] = (v >> 8) & 0xFF;
    e->w[EMU_B] = v & 0xFF;
}

// C is bit 8 of EMU_RES. The 8-bit operations leave their 9-bit result there, and res16 moves bit
// 16 of a 16-bit result there.
static inline int flagC(Emulator* e) { return (e->w[EMU_RES] >> 8) & 1; }
// Z is set when the low byte of EMU_RES is zero. The 16-bit operations fold both bytes into it, so
// both must be zero.
static inline int flagZ(Emulator* e) { return (e->w[EMU_RES] & 0xFF) == 0; }
static inline int flagN(Emulator* e) { return (e->w[EMU_SIGN] >> 7) & 1; }
static inline int flagV(Emulator* e)
{
    int32_t op1 = e->w[EMU_OP1];
    // V is set when both operands share a sign and the result's sign differs. For example, with
    // 0x70+0x20=0x90, op1^op2 has bit 7 clear and op1^res has it set, so V=1.
    return ((~(op1 ^ e->w[EMU_OP2]) & (op1 ^ e->w[EMU_OVRES])) >> 7) & 1;
}
// H is the carry out of bit 3 of the two stored nibbles. For example, 0x08+0x08 gives 0x10, so
// H=1.
static inline int flagH(Emulator* e) { return (((e->w[EMU_H1] & 0x0F) + (e->w[EMU_H2] & 0x0F)) >> 4) & 1; }

// N and Z from an 8-bit value; V cleared; C kept.
static inline void nz8(Emulator* e, int32_t r)
{
    // Bit 8 (C) is kept, and only the low byte used for Z changes.
    e->w[EMU_RES] = (e->w[EMU_RES] & 0x100) | (r & 0xFF);
    e->w[EMU_SIGN] = r & 0xFF;
    // Copying OVRES into OP1 makes op1^ovres zero, so flagV reads 0 whatever OP2 holds.
    e->w[EMU_OP1] = e->w[EMU_OVRES];
}

// Z over 16 bits, C kept.
static inline void z16(Emulator* e, int32_t r)
{
    // ORing the high and low bytes is zero only when both are zero. For example, 0x0100 gives
    // 0x01, so Z stays clear.
    e->w[EMU_RES] = (e->w[EMU_RES] & 0x100) | (((r >> 8) | r) & 0xFF);
}

// N and Z from a 16-bit value; V cleared; C kept.
static inline void nz16(Emulator* e, int32_t r)
{
    z16(e, r);
    // N follows bit 15 of a 16-bit value.
    e->w[EMU_SIGN] = (r >> 8) & 0xFF;
    e->w[EMU_OP1] = e->w[EMU_OVRES];
}

static inline int32_t add8(Emulator* e, int32_t a, int32_t b, int32_t carry)
{
    // r may reach 0x1FF, and its bit 8 becomes C through EMU_RES.
    int32_t r = a + b + carry;
    e->w[EMU_OP1] = a;
    e->w[EMU_OP2] = b;
    // One unmasked sum feeds C and Z, N and V together.
    e->w[EMU_RES] = e->w[EMU_SIGN] = e->w[EMU_OVRES] = r;
    if (carry) {
        // The nibble sum with the carry in may pass 15 where the bare operands
        // do not: store a pair that gives that half carry.
        int32_t h = (((a & 0x0F) + (b & 0x0F) + 1) & 0x10) ? 8 : 0;
        e->w[EMU_H1] = e->w[EMU_H2] = h;
    } else {
        // Without a carry in, the raw operands already give the right nibble sum.
        e->w[EMU_H1] = a;
        e->w[EMU_H2] = b;
    }
    return r & 0xFF;
}

static inline int32_t sub8(Emulator* e, int32_t a, int32_t b, int32_t borrow)
{
    // Masking to 9 bits turns a borrow into bit 8. For example, 0x10-0x20 gives 0x1F0: C=1 and the
    // result is 0xF0.
    int32_t r = (a - b - borrow) & 0x1FF;
    e->w[EMU_OP1] = a;
    // Storing ~b lets flagV apply the addition rule to a + ~b + 1. H1 and H2 are not written, so H
    // keeps its previous value.
    e->w[EMU_OP2] = ~b & 0xFF;
    e->w[EMU_RES] = e->w[EMU_SIGN] = e->w[EMU_OVRES] = r;
    return r & 0xFF;
}

// A 16-bit result with its carry or borrow in bit 16.
static inline void res16(Emulator* e, int32_t r)
{
    // SIGN and OVRES get the high byte, so N and V follow bit 15. Bit 16 lands in bit 8 of EMU_RES
    // as C.
    e->w[EMU_SIGN] = e->w[EMU_OVRES] = r >> 8;
    e->w[EMU_RES] = (r >> 8) | (r & 0xFF);
}

static inline int32_t add16(Emulator* e, int32_t a, int32_t b)
{
    int32_t r = a + b;
    // V needs only the sign bits, so only the high bytes are stored.
    e->w[EMU_OP1] = a >> 8;
    e->w[EMU_OP2] = b >> 8;
    res16(e, r);
    return r & 0xFFFF;
}

static inline int32_t sub16(Emulator* e, int32_t a, int32_t b)
{
    // Seventeen bits make a borrow appear in bit 16. For example, 0x0000-0x0001 gives 0x1FFFF, so
    // C=1 and the result is 0xFFFF.
    int32_t r = (a - b) & 0x1FFFF;
    e->w[EMU_OP1] = a >> 8;
    // The complemented high byte serves V here, as in sub8.
    e->w[EMU_OP2] = (~b >> 8) & 0xFF;
    res16(e, r);
    return r & 0xFFFF;
}

int getcc(Emulator* e)
{
    // The bits under 0xD0 are stored as they are in EFI; the other five are rebuilt from the lazy
    // words.
    int cc = e->w[EMU_EFI] & 0xD0;
    cc |= flagC(e);
    cc |= flagV(e) << 1;
    cc |= flagZ(e) << 2;
    cc |= flagN(e) << 3;
    cc |= flagH(e) << 5;
    return cc;
}

void setcc(Emulator* e, int32_t value)
{
    // With both operands zero, flagV reduces to bit 7 of OVRES.
    e->w[EMU_OP1] = 0;
    e->w[EMU_OP2] = 0;
    // C goes to bit 8. The low byte is 4 when Z is clear and 0 when Z is set, so flagZ reads the
    // stored Z back.
    e->w[EMU_RES] = ((value & 0x01) << 8) | ((value & 0x04) ? 0 : 4);
    e->w[EMU_OVRES] = (value & 0x02) ? 0x80 : 0;
    e->w[EMU_SIGN] = (value & 0x08) ? 0x80 : 0;
    // Two nibbles of 8 sum to 16, which sets bit 4, so flagH reads 1.
    e->w[EMU_H1] = e->w[EMU_H2] = (value & 0x20) ? 8 : 0;
    e->w[EMU_EFI] = value & 0xD0;
}

void setpc(Emulator* e, int32_t value) { e->w[EMU_PC] = value & 0xFFFF; }

int32_t loadl(Emulator* e, int32_t address)
{
    // Each byte address wraps separately, so a word at 0xFFFF takes its low byte from address 0.
    return (loads(e, address & 0xFFFF) << 8) | loads(e, (address + 1) & 0xFFFF);
}

void stocl(Emulator* e, int32_t address, int32_t value)
{
    stocs(e, address & 0xFFFF, (value >> 8) & 0xFF);
    stocs(e, (address + 1) & 0xFFFF, value & 0xFF);
}

// ---------------------------------------------------------------------------
// Stacks. S pushes U with mask bit 6, U pushes S.

static void cpuPush(Emulator* e, int sp, int other, int32_t mask)
{
    // Pushes go from the highest mask bit down, decrementing before each store, so CC ends at the
    // lowest address. For example, mask 0x06 stores B, then A, and S drops by 2 with A at S.
    int32_t s = e->w[sp];
    if (mask & 0x80) { s = (s - 2) & 0xFFFF; stocl(e, s, e->w[EMU_PC]); }
    if (mask & 0x40) { s = (s - 2) & 0xFFFF; stocl(e, s, e->w[other]); }
    if (mask & 0x20) { s = (s - 2) & 0xFFFF; stocl(e, s, e->w[EMU_Y]); }
    if (mask & 0x10) { s = (s - 2) & 0xFFFF; stocl(e, s, e->w[EMU_X]); }
    if (mask & 0x08) { s = (s - 1) & 0xFFFF; stocs(e, s, e->w[EMU_DP]); }
    if (mask & 0x04) { s = (s - 1) & 0xFFFF; stocs(e, s, e->w[EMU_B]); }
    if (mask & 0x02) { s = (s - 1) & 0xFFFF; stocs(e, s, e->w[EMU_A]); }
    if (mask & 0x01) { s = (s - 1) & 0xFFFF; stocs(e, s, getcc(e)); }
    e->w[sp] = s;
}

static void pull(Emulator* e, int sp, int other, int32_t mask)
{
    int32_t s = e->w[sp];
    // Pulls go in the reverse order of cpuPush, from the lowest mask bit up, so a push and a pull
    // with the same mask restore every register.
    if (mask & 0x01) { setcc(e, loads(e, s)); s = (s + 1) & 0xFFFF; }
    if (mask & 0x02) { e->w[EMU_A] = loads(e, s); s = (s + 1) & 0xFFFF; }
    if (mask & 0x04) { e->w[EMU_B] = loads(e, s); s = (s + 1) & 0xFFFF; }
    if (mask & 0x08) { e->w[EMU_DP] = loads(e, s); s = (s + 1) & 0xFFFF; }
    if (mask & 0x10) { e->w[EMU_X] = loadl(e, s); s = (s + 2) & 0xFFFF; }
    if (mask & 0x20) { e->w[EMU_Y] = loadl(e, s); s = (s + 2) & 0xFFFF; }
    if (mask & 0x40) { e->w[other] = loadl(e, s); s = (s + 2) & 0xFFFF; }
    if (mask & 0x80) { e->w[EMU_PC] = loadl(e, s); s = (s + 2) & 0xFFFF; }
    e->w[sp] = s;
}

// The system stack S stacks U under mask bit 6.
void pshsr(Emulator* e, int32_t mask) { cpuPush(e, EMU_S, EMU_U, mask); }
void pulsr(Emulator* e, int32_t mask) { pull(e, EMU_S, EMU_U, mask); }

// ---------------------------------------------------------------------------
// Effective addresses. PC has already passed the opcode and its fixed
// operand bytes; indexed modes move it past their own extra bytes.

static int32_t inher(Emulator*) { return 0; }
// For example, DP 0x20 and an operand byte 0x10 give 0x2010.
static int32_t direc(Emulator* e) { return (e->w[EMU_DP] << 8) | cpuByte(e, 0); }
// PC is already past the whole instruction, so an 8-bit immediate is its last byte and a 16-bit
// one its last two.
static int32_t immedc(Emulator* e) { return (e->w[EMU_PC] - 1) & 0xFFFF; }
static int32_t immedl(Emulator* e) { return (e->w[EMU_PC] - 2) & 0xFFFF; }
static int32_t etend(Emulator* e) { return cpuWord(e, 0); }

static int32_t indir(Emulator* e)
{
    int32_t p = cpuByte(e, 0);
    // Bits 5 and 6 of the postbyte select X, Y, U or S through the pointers set by ini6809.
    int32_t* r = e->indexRegs[(p >> 5) & 3];
    // With bit 7 clear, the offset is a signed five-bit value taken from the postbyte itself. For
    // example, 0x1F gives 15-16 = -1; there is no indirection.
    if (!(p & 0x80)) return (*r + ((p & 0x0F) - (p & 0x10))) & 0xFFFF;
    int32_t a;
    switch (p & 0x0F) {
    // Post-increment uses the old value and pre-decrement the new one.
    case 0: a = *r; *r = (*r + 1) & 0xFFFF; break;
    case 1: a = *r; *r = (*r + 2) & 0xFFFF; break;
    case 2: *r = (*r - 1) & 0xFFFF; a = *r; break;
    case 3: *r = (*r - 2) & 0xFFFF; a = *r; break;
    case 4: a = *r; break;
    case 5: a = *r + s8(e->w[EMU_B]); break;
    case 6: a = *r + s8(e->w[EMU_A]); break;
    // Operand byte 1 follows the postbyte. The table counted only the opcode and postbyte, so PC
    // is moved past the extra bytes here.
    case 8: a = *r + s8(cpuByte(e, 1)); pcAdd(e, 1); break;
    case 9: a = *r + s16(cpuWord(e, 1)); pcAdd(e, 2); break;
    case 11: a = *r + getD(e); break;
    // PC is advanced first, so the offset counts from the end of the instruction.
    case 12: pcAdd(e, 1); a = e->w[EMU_PC] + s8(cpuByte(e, 1)); break;
    case 13: pcAdd(e, 2); a = e->w[EMU_PC] + s16(cpuWord(e, 1)); break;
    case 15: a = cpuWord(e, 1); pcAdd(e, 2); break;
    default: a = 0; break;   // 7, 10, 14: no such mode
    }
    a &= 0xFFFF;
    // Bit 4 of the postbyte makes the mode indirect: the final address is the word stored at a.
    if (p & 0x10) a = loadl(e, a);
    return a;
}

// By addressing mode: direct, inherent, relative, immediate, indexed,
// extended, prefix.
static const CpuAddress adresc[7] = {direc, inher, inher, immedc, indir, etend, inher};
static const CpuAddress adresl[7] = {direc, inher, inher, immedl, indir, etend, inher};

// e->mode is set by exe6809 or cpuPrefix before any handler runs.
static inline int32_t ea8(Emulator* e) { return adresc[e->mode](e); }
static inline int32_t ea16(Emulator* e) { return adresl[e->mode](e); }
static inline int32_t read8(Emulator* e) { return loads(e, ea8(e)); }
static inline int32_t read16(Emulator* e) { return loadl(e, ea16(e)); }

// ---------------------------------------------------------------------------
// Read-modify-write operations on one byte.

static int32_t neg(Emulator* e, int32_t v) { return sub8(e, 0, v, 0); }

static int32_t com(Emulator* e, int32_t v)
{
    // COM always sets C, takes N and Z from the result, and clears V through the OVRES copy.
    int32_t r = ~v & 0xFF;
    e->w[EMU_RES] = 0x100 | r;
    e->w[EMU_SIGN] = r;
    e->w[EMU_OP1] = e->w[EMU_OVRES];
    return r;
}

// Shifts right: C from bit 0, V kept.
static int32_t shiftRight(Emulator* e, int32_t v, int32_t top)
{
    // top is 0 for LSR, the old bit 7 for ASR, and the old C for ROR.
    int32_t r = (v >> 1) | top;
    // The old bit 0 goes to C. OP1, OP2 and OVRES are not touched, so V stays as it was.
    e->w[EMU_RES] = ((v & 1) << 8) | r;
    e->w[EMU_SIGN] = r;
    return r;
}
static int32_t lsr(Emulator* e, int32_t v) { return shiftRight(e, v, 0); }
static int32_t asr(Emulator* e, int32_t v) { return shiftRight(e, v, v & 0x80); }
static int32_t ror(Emulator* e, int32_t v) { return shiftRight(e, v, flagC(e) << 7); }

// Shifts left: C from bit 7, V from bit 7 XOR bit 6.
static int32_t shiftLeft(Emulator* e, int32_t v, int32_t low)
{
    // r keeps bit 8, so C is the old bit 7. With OP1 = OP2 = v, flagV reduces to bit 7 of v^r,
    // that is, bit 7 XOR bit 6 of v.
    int32_t r = (v << 1) | low;
    e->w[EMU_RES] = r;
    e->w[EMU_SIGN] = r & 0xFF;
    e->w[EMU_OP1] = e->w[EMU_OP2] = v;
    e->w[EMU_OVRES] = r;
    return r & 0xFF;
}
static int32_t asl(Emulator* e, int32_t v) { return shiftLeft(e, v, 0); }
static int32_t rol(Emulator* e, int32_t v) { return shiftLeft(e, v, flagC(e)); }

// INC and DEC leave C.
static int32_t incdec(Emulator* e, int32_t v, int32_t step, int32_t op2)
{
    // Bit 8 of EMU_RES survives, which keeps C.
    int32_t r = (v + step) & 0xFF;
    e->w[EMU_RES] = (e->w[EMU_RES] & 0x100) | r;
    e->w[EMU_SIGN] = r;
    e->w[EMU_OP1] = v;
    // op2 is 0x01 for INC and 0xFE for DEC. For example, INC of 0x7F or DEC of 0x80 then sets V,
    // and DEC of 0x00 does not.
    e->w[EMU_OP2] = op2;
    e->w[EMU_OVRES] = r;
    return r;
}
static int32_t cpuInc(Emulator* e, int32_t v) { return incdec(e, v, 1, 0x01); }
static int32_t cpuDec(Emulator* e, int32_t v) { return incdec(e, v, -1, 0xFE); }

static int32_t clr(Emulator* e)
{
    // RES 0 clears C and sets Z, SIGN 0 clears N, and copying OVRES to OP1 clears V.
    e->w[EMU_RES] = 0;
    e->w[EMU_SIGN] = 0;
    e->w[EMU_OP1] = e->w[EMU_OVRES];
    return 0;
}

// Each use makes an A, a B and a memory form. The memory form computes the address once, so an
// auto-increment happens only once.
#define CPU_UNARY(name, fn)                                                       \
    static void op##name##a(Emulator* e) { e->w[EMU_A] = fn(e, e->w[EMU_A]); }  \
    static void op##name##b(Emulator* e) { e->w[EMU_B] = fn(e, e->w[EMU_B]); }  \
    static void op##name(Emulator* e)                                            \
    {                                                                             \
        int32_t a = ea8(e);                                                      \
        stocs(e, a, fn(e, loads(e, a)));                                          \
    }
CPU_UNARY(Neg, neg)
CPU_UNARY(Com, com)
CPU_UNARY(Lsr, lsr)
CPU_UNARY(Ror, ror)
CPU_UNARY(Asr, asr)
CPU_UNARY(Asl, asl)
CPU_UNARY(Rol, rol)
CPU_UNARY(Dec, cpuDec)
CPU_UNARY(Inc, cpuInc)
#undef CPU_UNARY

static void opTsta(Emulator* e) { nz8(e, e->w[EMU_A]); }
static void opTstb(Emulator* e) { nz8(e, e->w[EMU_B]); }
// opTst reads the operand through the current mode and only sets flags.
static void opTst(Emulator* e) { nz8(e, read8(e)); }
static void opClra(Emulator* e) { e->w[EMU_A] = clr(e); }
static void opClrb(Emulator* e) { e->w[EMU_B] = clr(e); }
// The address is computed before clr changes any flag.
static void opClr(Emulator* e) { stocs(e, ea8(e), clr(e)); }

// ---------------------------------------------------------------------------
// Accumulator operations, for A and B.

#define CPU_ACC(name, body)                                                        \
    static void op##name##a(Emulator* e) { int32_t* r = &e->w[EMU_A]; body }     \
    static void op##name##b(Emulator* e) { int32_t* r = &e->w[EMU_B]; body }
// r points at A or B. read8 fetches the operand by the current mode, immediate included.
CPU_ACC(Sub, *r = sub8(e, *r, read8(e), 0);)
CPU_ACC(Cmp, sub8(e, *r, read8(e), 0);)
CPU_ACC(Sbc, int32_t m = read8(e); *r = sub8(e, *r, m, flagC(e));)
CPU_ACC(And, *r &= read8(e); nz8(e, *r);)
CPU_ACC(Bit, nz8(e, *r & read8(e));)
CPU_ACC(Ld, *r = read8(e); nz8(e, *r);)
CPU_ACC(St, stocs(e, ea8(e), *r); nz8(e, *r);)
CPU_ACC(Eor, *r ^= read8(e); nz8(e, *r);)
CPU_ACC(Adc, int32_t m = read8(e); *r = add8(e, *r, m, flagC(e));)
CPU_ACC(Or, *r |= read8(e); nz8(e, *r);)
CPU_ACC(Add, *r = add8(e, *r, read8(e), 0);)
#undef CPU_ACC

// ---------------------------------------------------------------------------
// 16-bit operations.

static void opSubd(Emulator* e) { setD(e, sub16(e, getD(e), read16(e))); }
static void opAddd(Emulator* e) { setD(e, add16(e, getD(e), read16(e))); }
// A compare is a subtraction whose result is dropped; only the lazy flag words change.
static void opCmpd(Emulator* e) { sub16(e, getD(e), read16(e)); }
static void opCmpx(Emulator* e) { sub16(e, e->w[EMU_X], read16(e)); }
static void opCmpy(Emulator* e) { sub16(e, e->w[EMU_Y], read16(e)); }
static void opCmpu(Emulator* e) { sub16(e, e->w[EMU_U], read16(e)); }
static void opCmps(Emulator* e) { sub16(e, e->w[EMU_S], read16(e)); }

// nz16 takes N from bit 15 and Z from both bytes, clears V, and keeps C.
static void ld16(Emulator* e, int reg)
{
    int32_t v = read16(e);
    e->w[reg] = v;
    nz16(e, v);
}
static void st16(Emulator* e, int32_t v)
{
    stocl(e, ea16(e), v);
    nz16(e, v);
}
static void opLdd(Emulator* e)
{
    int32_t v = read16(e);
    setD(e, v);
    nz16(e, v);
}
static void opLdx(Emulator* e) { ld16(e, EMU_X); }
static void opLdy(Emulator* e) { ld16(e, EMU_Y); }
static void opLdu(Emulator* e) { ld16(e, EMU_U); }
static void opLds(Emulator* e) { ld16(e, EMU_S); }
static void opStd(Emulator* e) { st16(e, getD(e)); }
static void opStx(Emulator* e) { st16(e, e->w[EMU_X]); }
static void opSty(Emulator* e) { st16(e, e->w[EMU_Y]); }
static void opStu(Emulator* e) { st16(e, e->w[EMU_U]); }
static void opSts(Emulator* e) { st16(e, e->w[EMU_S]); }

static void opLeax(Emulator* e)
{
    // LEA has only the indexed mode, so indir is called directly. LEAX and LEAY set only Z.
    e->w[EMU_X] = indir(e);
    z16(e, e->w[EMU_X]);
}
static void opLeay(Emulator* e)
{
    e->w[EMU_Y] = indir(e);
    z16(e, e->w[EMU_Y]);
}
// LEAS and LEAU change no flag.
static void opLeas(Emulator* e) { e->w[EMU_S] = indir(e); }
static void opLeau(Emulator* e) { e->w[EMU_U] = indir(e); }

// ---------------------------------------------------------------------------
// Branches, jumps and subroutines.

// The condition is the low nibble of the branch opcode (page 0 or 1).
static int cpuCondition(Emulator* e, int32_t n)
{
    int r;
    // The bits above bit 0 pick a condition pair, and an odd n negates it. For example, opcode
    // 0x27 gives n=7: case 3 yields !Z, negated to a branch on Z.
    switch (n >> 1) {
    case 0: r = 1; break;                                          // BRA
    case 1: r = !(flagC(e) | flagZ(e)); break;                   // BHI
    case 2: r = !flagC(e); break;                                 // BCC
    case 3: r = !flagZ(e); break;                                 // BNE
    case 4: r = !flagV(e); break;                                 // BVC
    case 5: r = !flagN(e); break;                                 // BPL
    case 6: r = flagN(e) == flagV(e); break;                     // BGE
    default: r = !flagZ(e) && flagN(e) == flagV(e); break;      // BGT
    }
    return (n & 1) ? !r : r;
}

static void opBcc(Emulator* e)
{
    // operand[-1] is the opcode, on page 1 too, since cpuPrefix has advanced operand. PC already
    // points past the branch.
    if (cpuCondition(e, e->operand[-1] & 0x0F)) pcAdd(e, s8(cpuByte(e, 0)));
}
static void opLbcc(Emulator* e)
{
    if (cpuCondition(e, e->operand[-1] & 0x0F)) pcAdd(e, s16(cpuWord(e, 0)));
}
static void opLbra(Emulator* e) { pcAdd(e, s16(cpuWord(e, 0))); }

static void cpuCall(Emulator* e, int32_t target)
{
    // Only PC is pushed, on S, before the jump.
    pshsr(e, 0x80);
    e->w[EMU_PC] = target & 0xFFFF;
}
// The offset counts from the instruction after BSR.
static void opBsr(Emulator* e) { cpuCall(e, e->w[EMU_PC] + s8(cpuByte(e, 0))); }
static void opLbsr(Emulator* e) { cpuCall(e, e->w[EMU_PC] + s16(cpuWord(e, 0))); }
static void opJsr(Emulator* e) { cpuCall(e, ea8(e)); }
static void opJmp(Emulator* e) { e->w[EMU_PC] = ea8(e); }
static void opRts(Emulator* e) { pulsr(e, 0x80); }

static void opRti(Emulator* e)
{
    // CC is pulled first. If its bit 7 is set, the rest of the full frame (0xFE) follows;
    // otherwise only PC is pulled.
    pulsr(e, 0x01);
    pulsr(e, (e->w[EMU_EFI] & 0x80) ? 0xFE : 0x80);
}

// Vectors are read from the memory image, not through the map.
static void cpuInterrupt(Emulator* e, int32_t vector, int32_t mask)
{
    // Bit 7 is set before the push, so the stacked CC tells opRti to pull everything. The mask
    // bits are added only after the push, so they are not stacked.
    e->w[EMU_EFI] |= 0x80;
    pshsr(e, 0xFF);
    e->w[EMU_EFI] |= mask;
    // The vector is a big-endian word.
    e->w[EMU_PC] = (e->memory[vector] << 8) | e->memory[vector + 1];
}
static void opSwi(Emulator* e) { cpuInterrupt(e, 0xFFFA, 0x50); }
static void opSwi2(Emulator* e) { cpuInterrupt(e, 0xFFF4, 0); }
static void opSwi3(Emulator* e) { cpuInterrupt(e, 0xFFF2, 0); }

// ---------------------------------------------------------------------------
// Register transfers, stack masks and the rest.

static int32_t regGet(Emulator* e, int32_t code)
{
    // Code 0 is D. Any other code with a null pointer reads CC.
    if (code == 0) return getD(e);
    int32_t* r = e->exgRegs[code];
    return r ? *r : getcc(e);
}

static void regSet(Emulator* e, int32_t code, int32_t v)
{
    if (code == 0) {
        setD(e, v & 0xFFFF);
        return;
    }
    int32_t* r = e->exgRegs[code];
    if (!r) setcc(e, v & 0xFF);
    else *r = v & (code < 8 ? 0xFFFF : 0xFF);
}

static void opExg(Emulator* e)
{
    int32_t p = cpuByte(e, 0);
    // Both values are read before either is written, so EXG A,B swaps them.
    int32_t v1 = regGet(e, p >> 4);
    int32_t v2 = regGet(e, p & 0x0F);
    regSet(e, p >> 4, v2);
    regSet(e, p & 0x0F, v1);
}
static void opTfr(Emulator* e)
{
    int32_t p = cpuByte(e, 0);
    regSet(e, p & 0x0F, regGet(e, p >> 4));
}

static void opPshs(Emulator* e) { cpuPush(e, EMU_S, EMU_U, cpuByte(e, 0)); }
static void opPuls(Emulator* e) { pull(e, EMU_S, EMU_U, cpuByte(e, 0)); }
static void opPshu(Emulator* e) { cpuPush(e, EMU_U, EMU_S, cpuByte(e, 0)); }
static void opPulu(Emulator* e) { pull(e, EMU_U, EMU_S, cpuByte(e, 0)); }

// The mask is the immediate byte, at PC-1.
static void opOrcc(Emulator* e) { setcc(e, getcc(e) | loads(e, immedc(e))); }
static void opAndcc(Emulator* e) { setcc(e, getcc(e) & loads(e, immedc(e))); }

static void opDaa(Emulator* e)
{
    int32_t a = e->w[EMU_A];
    int32_t lo = a & 0x0F, hi = a >> 4;
    int32_t carry = flagC(e);
    int32_t fix = 0;
    // 6 is added to the low digit when H is set or the digit is above 9. 0x60 is added to the high
    // digit when C is set, the digit is above 9, or it is 9 with a low digit above 9. For example,
    // A=0x9A with no C or H gives 0x9A+0x66=0x100: A=0 and C=1.
    if (flagH(e) || lo > 9) fix |= 0x06;
    if (carry || hi > 9 || (hi > 8 && lo > 9)) fix |= 0x60;
    int32_t r = a + fix;
    // C is set by a carry out of bit 7 but never cleared here.
    if (r & 0x100) carry = 1;
    e->w[EMU_A] = r & 0xFF;
    e->w[EMU_RES] = (carry << 8) | (r & 0xFF);
    e->w[EMU_SIGN] = r & 0xFF;
}

static void opSex(Emulator* e)
{
    int32_t b = e->w[EMU_B];
    // A becomes 0xFF when B is negative, 0 otherwise. N and Z come from B, and C is kept.
    e->w[EMU_A] = (b & 0x80) ? 0xFF : 0;
    e->w[EMU_RES] = (e->w[EMU_RES] & 0x100) | b;
    e->w[EMU_SIGN] = b;
}

static void opMul(Emulator* e)
{
    int32_t d = e->w[EMU_A] * e->w[EMU_B];
    setD(e, d);
    // Bit 7 of the product becomes C, and Z covers both bytes. For example, 0x10*0x08=0x0080 gives
    // C=1 and Z=0.
    e->w[EMU_RES] = ((d & 0x80) << 1) | (((d >> 8) | d) & 0xFF);
}

// B is added unsigned, and X wraps at 64K.
static void opAbx(Emulator* e) { e->w[EMU_X] = (e->w[EMU_X] + e->w[EMU_B]) & 0xFFFF; }
static void opNop(Emulator*) {}
static void opTrap(Emulator* e) { iosb(e); }
static void cd10(Emulator* e);
static void cd11(Emulator* e);

// ---------------------------------------------------------------------------
// The instruction set: one row per instruction (or family of addressing
// modes), expanded into the three pages of decoding tables.

enum {
    K_INH,      // inherent, 1 byte
    K_REL,      // 8-bit relative, 2 bytes
    K_LREL,     // 16-bit relative, 3 bytes
    K_IMM8,     // one immediate or postbyte, 2 bytes
    K_IDX,      // indexed only, 2 bytes
    K_ACC8,     // immediate (8-bit), direct, indexed, extended at +0x00..+0x30
    K_ACC16,    // the same with a 16-bit immediate
    K_MEM,      // direct, indexed, extended at +0x10..+0x30 (no immediate)
    K_RMW,      // direct at +0x00, indexed at +0x60, extended at +0x70
    K_SKIP2,    // no instruction, 2 bytes
    K_PREFIX,   // page prefix: no advance of its own
};

// A row gives the opcode, its page, and which of the table entries kind fills.
struct CpuOp {
    uint16_t opcode;   // page << 8 | byte
    uint8_t kind;
    CpuHandler fn;
};

// 0x08D appears twice. K_REL fills 0x8D with BSR, and K_MEM fills 0x9D, 0xAD and 0xBD with JSR.
static constexpr CpuOp cpuOps[] = {
    {0x000, K_RMW, opNeg}, {0x001, K_SKIP2, opNop}, {0x002, K_INH, opTrap},
    {0x003, K_RMW, opCom}, {0x004, K_RMW, opLsr}, {0x006, K_RMW, opRor},
    {0x007, K_RMW, opAsr}, {0x008, K_RMW, opAsl}, {0x009, K_RMW, opRol},
    {0x00A, K_RMW, opDec}, {0x00C, K_RMW, opInc}, {0x00D, K_RMW, opTst},
    {0x00E, K_RMW, opJmp}, {0x00F, K_RMW, opClr},
    {0x010, K_PREFIX, cd10}, {0x011, K_PREFIX, cd11},
    {0x012, K_INH, opNop}, {0x013, K_INH, opNop},   // NOP, SYNC
    {0x016, K_LREL, opLbra}, {0x017, K_LREL, opLbsr},
    {0x019, K_INH, opDaa}, {0x01A, K_IMM8, opOrcc}, {0x01C, K_IMM8, opAndcc},
    {0x01D, K_INH, opSex}, {0x01E, K_IMM8, opExg}, {0x01F, K_IMM8, opTfr},
    {0x020, K_REL, opBcc}, {0x021, K_REL, opBcc}, {0x022, K_REL, opBcc}, {0x023, K_REL, opBcc},
    {0x024, K_REL, opBcc}, {0x025, K_REL, opBcc}, {0x026, K_REL, opBcc}, {0x027, K_REL, opBcc},
    {0x028, K_REL, opBcc}, {0x029, K_REL, opBcc}, {0x02A, K_REL, opBcc}, {0x02B, K_REL, opBcc},
    {0x02C, K_REL, opBcc}, {0x02D, K_REL, opBcc}, {0x02E, K_REL, opBcc}, {0x02F, K_REL, opBcc},
    {0x030, K_IDX, opLeax}, {0x031, K_IDX, opLeay}, {0x032, K_IDX, opLeas}, {0x033, K_IDX, opLeau},
    {0x034, K_IMM8, opPshs}, {0x035, K_IMM8, opPuls}, {0x036, K_IMM8, opPshu}, {0x037, K_IMM8, opPulu},
    {0x039, K_INH, opRts}, {0x03A, K_INH, opAbx}, {0x03B, K_INH, opRti},
    {0x03C, K_IMM8, opNop},   // CWAI
    {0x03D, K_INH, opMul}, {0x03F, K_INH, opSwi},
    {0x040, K_INH, opNega}, {0x043, K_INH, opComa}, {0x044, K_INH, opLsra}, {0x046, K_INH, opRora},
    {0x047, K_INH, opAsra}, {0x048, K_INH, opAsla}, {0x049, K_INH, opRola}, {0x04A, K_INH, opDeca},
    {0x04C, K_INH, opInca}, {0x04D, K_INH, opTsta}, {0x04F, K_INH, opClra},
    {0x050, K_INH, opNegb}, {0x053, K_INH, opComb}, {0x054, K_INH, opLsrb}, {0x056, K_INH, opRorb},
    {0x057, K_INH, opAsrb}, {0x058, K_INH, opAslb}, {0x059, K_INH, opRolb}, {0x05A, K_INH, opDecb},
    {0x05C, K_INH, opIncb}, {0x05D, K_INH, opTstb}, {0x05F, K_INH, opClrb},
    {0x080, K_ACC8, opSuba}, {0x081, K_ACC8, opCmpa}, {0x082, K_ACC8, opSbca}, {0x083, K_ACC16, opSubd},
    {0x084, K_ACC8, opAnda}, {0x085, K_ACC8, opBita}, {0x086, K_ACC8, opLda}, {0x087, K_MEM, opSta},
    {0x088, K_ACC8, opEora}, {0x089, K_ACC8, opAdca}, {0x08A, K_ACC8, opOra}, {0x08B, K_ACC8, opAdda},
    {0x08C, K_ACC16, opCmpx}, {0x08D, K_REL, opBsr}, {0x08D, K_MEM, opJsr}, {0x08E, K_ACC16, opLdx},
    {0x08F, K_MEM, opStx},
    {0x0C0, K_ACC8, opSubb}, {0x0C1, K_ACC8, opCmpb}, {0x0C2, K_ACC8, opSbcb}, {0x0C3, K_ACC16, opAddd},
    {0x0C4, K_ACC8, opAndb}, {0x0C5, K_ACC8, opBitb}, {0x0C6, K_ACC8, opLdb}, {0x0C7, K_MEM, opStb},
    {0x0C8, K_ACC8, opEorb}, {0x0C9, K_ACC8, opAdcb}, {0x0CA, K_ACC8, opOrb}, {0x0CB, K_ACC8, opAddb},
    {0x0CC, K_ACC16, opLdd}, {0x0CD, K_MEM, opStd}, {0x0CE, K_ACC16, opLdu}, {0x0CF, K_MEM, opStu},
    // Page 1 (prefix 0x10).
    {0x121, K_LREL, opLbcc}, {0x122, K_LREL, opLbcc}, {0x123, K_LREL, opLbcc}, {0x124, K_LREL, opLbcc},
    {0x125, K_LREL, opLbcc}, {0x126, K_LREL, opLbcc}, {0x127, K_LREL, opLbcc}, {0x128, K_LREL, opLbcc},
    {0x129, K_LREL, opLbcc}, {0x12A, K_LREL, opLbcc}, {0x12B, K_LREL, opLbcc}, {0x12C, K_LREL, opLbcc},
    {0x12D, K_LREL, opLbcc}, {0x12E, K_LREL, opLbcc}, {0x12F, K_LREL, opLbcc},
    {0x13F, K_INH, opSwi2},
    {0x183, K_ACC16, opCmpd}, {0x18C, K_ACC16, opCmpy}, {0x18E, K_ACC16, opLdy}, {0x18F, K_MEM, opSty},
    {0x1CE, K_ACC16, opLds}, {0x1CF, K_MEM, opSts},
    // Page 2 (prefix 0x11).
    {0x23F, K_INH, opSwi3},
    {0x283, K_ACC16, opCmpu}, {0x28C, K_ACC16, opCmps},
};

// For each page and opcode byte, the tables hold a handler, the byte count added to PC (taille),
// and the addressing mode.
struct CpuTables {
    CpuHandler code[3][256];
    uint8_t taille[3][256];
    uint8_t adr[3][256];
};

static constexpr void cpuSet(CpuTables& t, int page, int op, int size, int mode, CpuHandler fn)
{
    t.code[page][op] = fn;
    // Prefixed instructions count their prefix. For example, an LBcc on page 1 takes 3+1 = 4
    // bytes.
    t.taille[page][op] = (uint8_t)(size + (page ? 1 : 0));
    t.adr[page][op] = (uint8_t)mode;
}

static constexpr CpuTables cpuBuild()
{
    CpuTables t{};
    for (int page = 0; page < 3; page++)
        // An unknown byte after a prefix skips the prefix alone (it runs next on page 0).
        for (int op = 0; op < 256; op++) cpuSet(t, page, op, page ? 0 : 1, MODE_INHERENT, opNop);
    for (const CpuOp& o : cpuOps) {
        int page = o.opcode >> 8, op = o.opcode & 0xFF;
        switch (o.kind) {
        case K_INH: cpuSet(t, page, op, 1, MODE_INHERENT, o.fn); break;
        case K_REL: cpuSet(t, page, op, 2, MODE_RELATIVE, o.fn); break;
        case K_LREL: cpuSet(t, page, op, 3, MODE_RELATIVE, o.fn); break;
        case K_IMM8: cpuSet(t, page, op, 2, MODE_IMMEDIATE, o.fn); break;
        case K_IDX: cpuSet(t, page, op, 2, MODE_INDEXED, o.fn); break;
        case K_SKIP2: cpuSet(t, page, op, 2, MODE_INHERENT, o.fn); break;
        case K_PREFIX: cpuSet(t, page, op, 0, MODE_PREFIX, o.fn); break;
        case K_ACC8:
        case K_ACC16:
            // The immediate form lies at op. It falls through to the direct, indexed and extended
            // forms at +0x10, +0x20 and +0x30.
            cpuSet(t, page, op, o.kind == K_ACC8 ? 2 : 3, MODE_IMMEDIATE, o.fn);
            [[fallthrough]];
        case K_MEM:
            cpuSet(t, page, op + 0x10, 2, MODE_DIRECT, o.fn);
            cpuSet(t, page, op + 0x20, 2, MODE_INDEXED, o.fn);
            cpuSet(t, page, op + 0x30, 3, MODE_EXTENDED, o.fn);
            break;
        case K_RMW:
            // For example, NEG lies at 0x00, 0x60 and 0x70.
            cpuSet(t, page, op, 2, MODE_DIRECT, o.fn);
            cpuSet(t, page, op + 0x60, 2, MODE_INDEXED, o.fn);
            cpuSet(t, page, op + 0x70, 3, MODE_EXTENDED, o.fn);
            break;
        }
    }
    return t;
}

// The tables are built during compilation, so no initialisation call is needed.
static constexpr CpuTables cpuTables = cpuBuild();

static void cpuPrefix(Emulator* e, int page)
{
    // The byte after the prefix is the real opcode. operand then moves past it, so handlers see
    // their first operand at 0 and the opcode at -1.
    int32_t op = cpuByte(e, 0);
    e->operand++;
    e->mode = cpuTables.adr[page][op];
    // exe6809 added 0 for the prefix, so this addition moves PC past the prefix, the opcode and
    // the operands together.
    pcAdd(e, cpuTables.taille[page][op]);   // PC is still at the prefix
    cpuTables.code[page][op](e);
}
static void cd10(Emulator* e) { cpuPrefix(e, 1); }
static void cd11(Emulator* e) { cpuPrefix(e, 2); }

// ---------------------------------------------------------------------------

void ini6809(Emulator* e)
{
    e->w[EMU_X] = e->w[EMU_Y] = e->w[EMU_U] = 0;
    e->w[EMU_A] = e->w[EMU_B] = e->w[EMU_DP] = 0;
    // S starts at 0x8000. PC is not set here.
    e->w[EMU_S] = 0x8000;
    // Zeroing the lazy words leaves every flag clear except Z, since a zero RES low byte reads as
    // Z.
    for (int i = EMU_RES; i <= EMU_EFI; i++) e->w[i] = 0;
    e->indexRegs[0] = &e->w[EMU_X];
    e->indexRegs[1] = &e->w[EMU_Y];
    e->indexRegs[2] = &e->w[EMU_U];
    e->indexRegs[3] = &e->w[EMU_S];
    static const int8_t exgWord[16] = {-1, EMU_X, EMU_Y, EMU_U, EMU_S, EMU_PC, -1, -1,
                                       EMU_A, EMU_B, -1, EMU_DP, -1, -1, -1, -1};
    // Entries of -1 become null, and regGet and regSet handle them (D under code 0, CC otherwise).
    for (int i = 0; i < 16; i++) e->exgRegs[i] = exgWord[i] < 0 ? nullptr : &e->w[exgWord[i]];
    e->mode = MODE_INHERENT;
}

int32_t exe6809(Emulator* e)
{
    e->instructions++;   // 64 bits: no run of any buffer size reaches its end
    int32_t pc = e->w[EMU_PC] & 0xFFFF;
    // Operand bytes are read through this pointer, starting with the byte after the opcode.
    const uint8_t* p = emulatorFetch(e, pc);
    int32_t op = p[0];
    e->operand = p + 1;
    e->mode = cpuTables.adr[0][op];
    // PC passes the whole page-0 instruction before its handler runs, so relative and immediate
    // modes count from the next instruction.
    e->w[EMU_PC] = (pc + cpuTables.taille[0][op]) & 0xFFFF;
    cpuTables.code[0][op](e);
    // emulatorCounterStep runs once per exe6809 call unless EMU_ISMO5 is nonzero.
    if (!e->w[EMU_ISMO5]) emulatorCounterStep(e);
    return e->w[EMU_PC];
}
