#!/usr/bin/env python3
"""Writes test_cpu6809_cases.inc: 6809 programs with their expected registers
and memory, worked out by a plain model of the processor written from the
published instruction set: each instruction computes the whole CC byte
directly (no lazy flags), with the machine's own choices where the published
set leaves room (CWAI and SYNC do nothing, EXG/TFR across widths, undefined
opcodes, indexed modes without meaning, vectors read from memory).

Memory is the MO5 map with video plane 0 selected: RAM 0x0000-0x9FFF, writes
above ignored, the I/O window 0xA7C0-0xA7FF never touched. Every byte starts
as pattern(address); the test fills the same pattern.
Run: python3 test_cpu6809_cases.py > test_cpu6809_cases.inc
"""
import random

RAM_TOP = 0x9FFF
IO_LO, IO_HI = 0xA7C0, 0xA7FF


def pattern(a):
    return ((a * 193) ^ (a >> 7) ^ 0x5A) & 0xFF


PATTERN = bytes(pattern(a) for a in range(0x10000))


class Touch(Exception):
    """The program touched the I/O window: the case is dropped."""


def s8(v):
    v &= 0xFF
    return v - 0x100 if v & 0x80 else v


def s16(v):
    v &= 0xFFFF
    return v - 0x10000 if v & 0x8000 else v


C, V, Z, N, I, H, F, E = 1, 2, 4, 8, 0x10, 0x20, 0x40, 0x80


class Cpu:
    def __init__(self, regs):
        self.mem = bytearray(PATTERN)
        self.r = dict(regs)

    # --- memory -----------------------------------------------------------
    def rd(self, a):
        a &= 0xFFFF
        if IO_LO <= a <= IO_HI:
            raise Touch()
        return self.mem[a]

    def wr(self, a, v):
        a &= 0xFFFF
        if IO_LO <= a <= IO_HI:
            raise Touch()
        if a <= RAM_TOP:
            self.mem[a] = v & 0xFF

    def rd16(self, a):
        return (self.rd(a) << 8) | self.rd(a + 1)

    def wr16(self, a, v):
        self.wr(a, v >> 8)
        self.wr(a + 1, v)

    def fetch(self):
        v = self.mem[self.r["pc"]]
        self.r["pc"] = (self.r["pc"] + 1) & 0xFFFF
        return v

    def fetch16(self):
        hi = self.fetch()
        return (hi << 8) | self.fetch()

    # --- flags ------------------------------------------------------------
    def flag(self, f):
        return 1 if self.r["cc"] & f else 0

    def setf(self, f, on):
        if on:
            self.r["cc"] |= f
        else:
            self.r["cc"] &= ~f & 0xFF

    def nz8(self, v):
        self.setf(N, v & 0x80)
        self.setf(Z, (v & 0xFF) == 0)

    def nz16(self, v):
        self.setf(N, v & 0x8000)
        self.setf(Z, (v & 0xFFFF) == 0)

    # --- stacks -----------------------------------------------------------
    def push8(self, sp, v):
        self.r[sp] = (self.r[sp] - 1) & 0xFFFF
        self.wr(self.r[sp], v)

    def push16(self, sp, v):
        self.push8(sp, v & 0xFF)
        self.push8(sp, v >> 8)

    def pull8(self, sp):
        v = self.rd(self.r[sp])
        self.r[sp] = (self.r[sp] + 1) & 0xFFFF
        return v

    def pull16(self, sp):
        hi = self.pull8(sp)
        return (hi << 8) | self.pull8(sp)

    def push(self, sp, mask):
        other = "u" if sp == "s" else "s"
        for bit, reg, wide in ((0x80, "pc", 1), (0x40, other, 1), (0x20, "y", 1), (0x10, "x", 1),
                               (0x08, "dp", 0), (0x04, "b", 0), (0x02, "a", 0), (0x01, "cc", 0)):
            if mask & bit:
                (self.push16 if wide else self.push8)(sp, self.r[reg])

    def pull(self, sp, mask):
        other = "u" if sp == "s" else "s"
        for bit, reg, wide in ((0x01, "cc", 0), (0x02, "a", 0), (0x04, "b", 0), (0x08, "dp", 0),
                               (0x10, "x", 1), (0x20, "y", 1), (0x40, other, 1), (0x80, "pc", 1)):
            if mask & bit:
                self.r[reg] = (self.pull16 if wide else self.pull8)(sp)

    # --- addressing -------------------------------------------------------
    def indexed(self):
        p = self.fetch()
        reg = "xyus"[(p >> 5) & 3]
        if not p & 0x80:
            off = (p & 0x1F) - 0x20 if p & 0x10 else p & 0x1F
            return (self.r[reg] + off) & 0xFFFF
        m = p & 0x0F
        r = self.r
        if m == 0:
            ea = r[reg]; r[reg] = (r[reg] + 1) & 0xFFFF
        elif m == 1:
            ea = r[reg]; r[reg] = (r[reg] + 2) & 0xFFFF
        elif m == 2:
            r[reg] = (r[reg] - 1) & 0xFFFF; ea = r[reg]
        elif m == 3:
            r[reg] = (r[reg] - 2) & 0xFFFF; ea = r[reg]
        elif m == 4:
            ea = r[reg]
        elif m == 5:
            ea = r[reg] + s8(r["b"])
        elif m == 6:
            ea = r[reg] + s8(r["a"])
        elif m == 8:
            ea = r[reg] + s8(self.fetch())
        elif m == 9:
            ea = r[reg] + s16(self.fetch16())
        elif m == 11:
            ea = r[reg] + ((r["a"] << 8) | r["b"])
        elif m == 12:
            off = s8(self.fetch())
            ea = r["pc"] + off
        elif m == 13:
            off = s16(self.fetch16())
            ea = r["pc"] + off
        elif m == 15:
            ea = self.fetch16()
        else:
            ea = 0
        ea &= 0xFFFF
        if p & 0x10:
            ea = self.rd16(ea)
        return ea

    def ea(self, mode):
        if mode == "dir":
            return (self.r["dp"] << 8) | self.fetch()
        if mode == "ext":
            return self.fetch16()
        if mode == "idx":
            return self.indexed()
        raise ValueError(mode)

    def operand8(self, mode):
        if mode == "imm":
            return self.fetch()
        return self.rd(self.ea(mode))

    def operand16(self, mode):
        if mode == "imm":
            return self.fetch16()
        return self.rd16(self.ea(mode))

    # --- arithmetic -------------------------------------------------------
    def add8(self, a, b, c):
        r = a + b + c
        self.setf(H, (a & 0xF) + (b & 0xF) + c > 0xF)
        self.setf(V, (a ^ r) & (b ^ r) & 0x80)
        self.setf(C, r > 0xFF)
        self.nz8(r)
        return r & 0xFF

    def sub8(self, a, b, c):
        r = (a - b - c) & 0xFF
        self.setf(V, (a ^ b) & (a ^ r) & 0x80)
        self.setf(C, a < b + c)
        self.nz8(r)
        return r

    def add16(self, a, b):
        r = a + b
        self.setf(V, (a ^ r) & (b ^ r) & 0x8000)
        self.setf(C, r > 0xFFFF)
        self.nz16(r)
        return r & 0xFFFF

    def sub16(self, a, b):
        r = (a - b) & 0xFFFF
        self.setf(V, (a ^ b) & (a ^ r) & 0x8000)
        self.setf(C, a < b)
        self.nz16(r)
        return r

    def logic(self, v):
        self.nz8(v)
        self.setf(V, 0)
        return v & 0xFF

    def unary(self, name, a):
        c = self.flag(C)
        if name == "neg":
            r = (-a) & 0xFF
            self.setf(V, a == 0x80)
            self.setf(C, a != 0)
        elif name == "com":
            r = ~a & 0xFF
            self.setf(V, 0)
            self.setf(C, 1)
        elif name == "lsr":
            r = a >> 1
            self.setf(C, a & 1)
        elif name == "ror":
            r = (c << 7) | (a >> 1)
            self.setf(C, a & 1)
        elif name == "asr":
            r = (a & 0x80) | (a >> 1)
            self.setf(C, a & 1)
        elif name == "asl":
            r = (a << 1) & 0xFF
            self.setf(C, a & 0x80)
            self.setf(V, ((a >> 7) ^ (a >> 6)) & 1)
        elif name == "rol":
            r = ((a << 1) | c) & 0xFF
            self.setf(C, a & 0x80)
            self.setf(V, ((a >> 7) ^ (a >> 6)) & 1)
        elif name == "dec":
            r = (a - 1) & 0xFF
            self.setf(V, a == 0x80)
        elif name == "inc":
            r = (a + 1) & 0xFF
            self.setf(V, a == 0x7F)
        elif name == "tst":
            r = a
            self.setf(V, 0)
        elif name == "clr":
            r = 0
            self.setf(V, 0)
            self.setf(C, 0)
        self.nz8(r)
        return r

    def cond(self, n):
        c, v, z, nn = self.flag(C), self.flag(V), self.flag(Z), self.flag(N)
        t = [1, 0, not (c or z), c or z, not c, c, not z, z, not v, v, not nn, nn,
             nn == v, nn != v, (not z) and nn == v, z or nn != v][n]
        return bool(t)

    # --- transfers --------------------------------------------------------
    def reg_get(self, code):
        r = self.r
        if code == 0:
            return (r["a"] << 8) | r["b"]
        name = {1: "x", 2: "y", 3: "u", 4: "s", 5: "pc", 8: "a", 9: "b", 11: "dp"}.get(code, "cc")
        return r[name]

    def reg_set(self, code, v):
        r = self.r
        if code == 0:
            r["a"], r["b"] = (v >> 8) & 0xFF, v & 0xFF
            return
        name = {1: "x", 2: "y", 3: "u", 4: "s", 5: "pc", 8: "a", 9: "b", 11: "dp"}.get(code, "cc")
        r[name] = v & (0xFFFF if name in ("x", "y", "u", "s", "pc") else 0xFF)

    def interrupt(self, vector, mask):
        self.r["cc"] |= E
        self.push("s", 0xFF)
        self.r["cc"] |= mask
        self.r["pc"] = (self.mem[vector] << 8) | self.mem[vector + 1]

    # --- one instruction --------------------------------------------------
    MODES = {0x8: "imm", 0x9: "dir", 0xA: "idx", 0xB: "ext",
             0xC: "imm", 0xD: "dir", 0xE: "idx", 0xF: "ext"}
    UNARY = {0x0: "neg", 0x3: "com", 0x4: "lsr", 0x6: "ror", 0x7: "asr", 0x8: "asl",
             0x9: "rol", 0xA: "dec", 0xC: "inc", 0xD: "tst", 0xF: "clr"}
    UNDEFINED = {0x01, 0x05, 0x0B, 0x14, 0x15, 0x18, 0x1B, 0x38, 0x3E, 0x41, 0x42, 0x45,
                 0x4B, 0x4E, 0x51, 0x52, 0x55, 0x5B, 0x5E, 0x61, 0x62, 0x65, 0x6B, 0x71,
                 0x72, 0x75, 0x7B, 0x87, 0x8F, 0xC7, 0xCD, 0xCF}

    def step(self):
        r = self.r
        start = r["pc"]
        op = self.fetch()
        hi, lo = op >> 4, op & 0x0F
        if op in self.UNDEFINED:
            if op == 0x01:
                self.fetch()
            return
        if op == 0x10 or op == 0x11:
            return self.step_page(op, start)
        if hi in (0x0, 0x6, 0x7) and lo in self.UNARY or (hi in (0x0, 0x6, 0x7) and lo == 0xE):
            mode = {0x0: "dir", 0x6: "idx", 0x7: "ext"}[hi]
            ea = self.ea(mode)
            if lo == 0xE:
                r["pc"] = ea
                return
            name = self.UNARY[lo]
            if name == "clr":
                self.wr(ea, self.unary(name, 0))
            elif name == "tst":
                self.unary(name, self.rd(ea))
            else:
                self.wr(ea, self.unary(name, self.rd(ea)))
            return
        if hi in (0x4, 0x5):
            acc = "a" if hi == 4 else "b"
            r[acc] = self.unary(self.UNARY[lo], r[acc])
            return
        if hi == 0x2:
            off = s8(self.fetch())
            if self.cond(lo):
                r["pc"] = (r["pc"] + off) & 0xFFFF
            return
        if op >= 0x80:
            return self.step_acc(op)
        # 0x02 (trap) is not modelled.
        if op in (0x12, 0x13):
            return
        if op == 0x16:
            off = self.fetch16()
            r["pc"] = (r["pc"] + off) & 0xFFFF
            return
        if op == 0x17:
            off = self.fetch16()
            self.push16("s", r["pc"])
            r["pc"] = (r["pc"] + off) & 0xFFFF
            return
        if op == 0x19:
            a, c = r["a"], self.flag(C)
            lsn, msn = a & 0xF, a >> 4
            fix = 0
            if self.flag(H) or lsn > 9:
                fix |= 0x06
            if c or msn > 9 or (msn > 8 and lsn > 9):
                fix |= 0x60
            t = a + fix
            r["a"] = t & 0xFF
            self.setf(C, c or t > 0xFF)
            self.nz8(r["a"])
            return
        if op == 0x1A:
            r["cc"] |= self.fetch()
            return
        if op == 0x1C:
            r["cc"] &= self.fetch()
            return
        if op == 0x1D:
            r["a"] = 0xFF if r["b"] & 0x80 else 0
            self.nz8(r["b"])
            return
        if op in (0x1E, 0x1F):
            p = self.fetch()
            src, dst = p >> 4, p & 0xF
            v1, v2 = self.reg_get(src), self.reg_get(dst)
            if op == 0x1E:
                self.reg_set(src, v2)
                self.reg_set(dst, v1)
            else:
                self.reg_set(dst, v1)
            return
        if 0x30 <= op <= 0x33:
            ea = self.indexed()
            reg = "xysu"[op & 3]
            r[reg] = ea
            if op < 0x32:
                self.setf(Z, ea == 0)
            return
        if 0x34 <= op <= 0x37:
            mask = self.fetch()
            sp = "s" if op < 0x36 else "u"
            (self.push if op in (0x34, 0x36) else self.pull)(sp, mask)
            return
        if op == 0x39:
            r["pc"] = self.pull16("s")
            return
        if op == 0x3A:
            r["x"] = (r["x"] + r["b"]) & 0xFFFF
            return
        if op == 0x3B:
            self.pull("s", 0x01)
            self.pull("s", 0xFE if r["cc"] & E else 0x80)
            return
        if op == 0x3C:
            self.fetch()
            return
        if op == 0x3D:
            d = r["a"] * r["b"]
            r["a"], r["b"] = d >> 8, d & 0xFF
            self.setf(Z, d == 0)
            self.setf(C, d & 0x80)
            return
        if op == 0x3F:
            self.interrupt(0xFFFA, I | F)
            return
        raise ValueError("opcode %02X not modelled" % op)

    def step_acc(self, op):
        r = self.r
        hi, lo = op >> 4, op & 0x0F
        mode = self.MODES[hi]
        acc = "a" if op < 0xC0 else "b"
        if op == 0x8D:
            off = s8(self.fetch())
            self.push16("s", r["pc"])
            r["pc"] = (r["pc"] + off) & 0xFFFF
            return
        if lo in (0x3, 0xC, 0xE, 0xD, 0xF) and not (lo == 0xD and acc == "a") or op in (0x9D, 0xAD, 0xBD):
            return self.step_wide(op, mode)
        if lo == 0x7:
            ea = self.ea(mode)
            self.wr(ea, r[acc])
            self.logic(r[acc])
            return
        m = self.operand8(mode)
        a = r[acc]
        if lo == 0x0:
            r[acc] = self.sub8(a, m, 0)
        elif lo == 0x1:
            self.sub8(a, m, 0)
        elif lo == 0x2:
            r[acc] = self.sub8(a, m, self.flag(C))
        elif lo == 0x4:
            r[acc] = self.logic(a & m)
        elif lo == 0x5:
            self.logic(a & m)
        elif lo == 0x6:
            r[acc] = self.logic(m)
        elif lo == 0x8:
            r[acc] = self.logic(a ^ m)
        elif lo == 0x9:
            r[acc] = self.add8(a, m, self.flag(C))
        elif lo == 0xA:
            r[acc] = self.logic(a | m)
        elif lo == 0xB:
            r[acc] = self.add8(a, m, 0)

    def d(self):
        return (self.r["a"] << 8) | self.r["b"]

    def set_d(self, v):
        self.r["a"], self.r["b"] = (v >> 8) & 0xFF, v & 0xFF

    def step_wide(self, op, mode):
        r = self.r
        lo = op & 0x0F
        if op in (0x9D, 0xAD, 0xBD):
            ea = self.ea(mode)
            self.push16("s", r["pc"])
            r["pc"] = ea
            return
        if op < 0xC0:
            if lo == 0x3:
                self.set_d(self.sub16(self.d(), self.operand16(mode)))
            elif lo == 0xC:
                self.sub16(r["x"], self.operand16(mode))
            elif lo == 0xE:
                v = self.operand16(mode)
                r["x"] = v
                self.nz16(v)
                self.setf(V, 0)
            elif lo == 0xF:
                self.st16(mode, r["x"])
            return
        if lo == 0x3:
            self.set_d(self.add16(self.d(), self.operand16(mode)))
        elif lo == 0xC:
            v = self.operand16(mode)
            self.set_d(v)
            self.nz16(v)
            self.setf(V, 0)
        elif lo == 0xD:
            self.st16(mode, self.d())
        elif lo == 0xE:
            v = self.operand16(mode)
            r["u"] = v
            self.nz16(v)
            self.setf(V, 0)
        elif lo == 0xF:
            self.st16(mode, r["u"])

    def st16(self, mode, v):
        ea = self.ea(mode)
        self.wr16(ea, v)
        self.nz16(v)
        self.setf(V, 0)

    def step_page(self, prefix, start):
        r = self.r
        op = self.fetch()
        hi, lo = op >> 4, op & 0x0F
        page1 = prefix == 0x10
        if op == 0x3F:
            self.interrupt(0xFFF4 if page1 else 0xFFF2, 0)
            return
        if page1 and hi == 0x2 and lo != 0:
            off = self.fetch16()
            if self.cond(lo):
                r["pc"] = (r["pc"] + off) & 0xFFFF
            return
        table = ({0x83: ("cmp", "d"), 0x8C: ("cmp", "y"), 0x8E: ("ld", "y"), 0x8F: ("st", "y"),
                  0xCE: ("ld", "s"), 0xCF: ("st", "s")} if page1 else
                 {0x83: ("cmp", "u"), 0x8C: ("cmp", "s")})
        for delta, mode in ((0x00, "imm"), (0x10, "dir"), (0x20, "idx"), (0x30, "ext")):
            if (op - delta) in table and (op - delta) & 0xF0 in (0x80, 0xC0):
                base, what = op - delta, table[op - delta]
                if what[0] == "st" and mode == "imm":
                    break
                kind, reg = what
                if kind == "cmp":
                    val = self.d() if reg == "d" else r[reg]
                    self.sub16(val, self.operand16(mode))
                elif kind == "ld":
                    v = self.operand16(mode)
                    r[reg] = v
                    self.nz16(v)
                    self.setf(V, 0)
                else:
                    self.st16(mode, r[reg])
                return
        # Not an instruction of this page: only the prefix is skipped.
        r["pc"] = (start + 1) & 0xFFFF


# --- cases ----------------------------------------------------------------------
REGS = ("pc", "a", "b", "x", "y", "u", "s", "dp", "cc")

cases = []


def hexbytes(bs):
    return "".join("%02X" % b for b in bs)


def run(name, chunks, regs, steps=1):
    """chunks: list of (address, bytes) placed straight into memory."""
    base = {"pc": chunks[0][0], "a": 0, "b": 0, "x": 0, "y": 0, "u": 0, "s": 0x8000, "dp": 0, "cc": 0}
    base.update(regs)
    cpu = Cpu(base)
    for addr, bs in chunks:
        for i, b in enumerate(bs):
            cpu.mem[(addr + i) & 0xFFFF] = b
    before = bytes(cpu.mem)
    try:
        for _ in range(steps):
            cpu.step()
    except Touch:
        return False
    diffs = [] if cpu.mem == before else [(a, cpu.mem[a]) for a in range(RAM_TOP + 1) if cpu.mem[a] != before[a]]
    cases.append((name, ";".join("%04X:%s" % (a, hexbytes(bs)) for a, bs in chunks), steps,
                  [base[k] for k in REGS], [cpu.r[k] for k in REGS],
                  ";".join("%04X:%02X" % d for d in diffs)))
    return True


ORG = 0x3000
rng = random.Random(6809)
EDGE8 = [0x00, 0x01, 0x0F, 0x10, 0x3F, 0x40, 0x7E, 0x7F, 0x80, 0x81, 0x99, 0xC0, 0xF0, 0xFE, 0xFF]
CCS = [0x00, 0x01, 0x20, 0x2F, 0xD0, 0xFF]

# 8-bit accumulator operations, immediate.
for op, name in [(0x80, "SUBA"), (0x81, "CMPA"), (0x82, "SBCA"), (0x84, "ANDA"), (0x85, "BITA"),
                 (0x86, "LDA"), (0x88, "EORA"), (0x89, "ADCA"), (0x8A, "ORA"), (0x8B, "ADDA")]:
    pairs = [(a, b) for a in EDGE8[::2] for b in EDGE8[1::2]] + [(rng.randrange(256), rng.randrange(256)) for _ in range(12)]
    for i, (a, m) in enumerate(pairs):
        run("%s #%02X a=%02X" % (name, m, a), [(ORG, [op, m])], {"a": a, "b": a ^ 0x55, "cc": CCS[i % len(CCS)]})
for op, name in [(0xC0, "SUBB"), (0xC2, "SBCB"), (0xC9, "ADCB"), (0xCB, "ADDB"), (0xC8, "EORB")]:
    for i in range(24):
        b, m = rng.randrange(256), rng.randrange(256)
        run("%s #%02X b=%02X" % (name, m, b), [(ORG, [op, m])], {"a": 0x33, "b": b, "cc": CCS[i % len(CCS)]})

# Read-modify-write on A, B and memory in the three modes.
for lo, name in sorted(Cpu.UNARY.items()):
    for i, v in enumerate(EDGE8):
        for cc in (0x00, 0x01, 0x0E if i % 2 else 0xF1):
            run("%sA a=%02X cc=%02X" % (name.upper(), v, cc), [(ORG, [0x40 | lo])], {"a": v, "cc": cc})
    v = rng.randrange(256)
    run("%sB" % name.upper(), [(ORG, [0x50 | lo])], {"b": v, "cc": 0x01})
    run("%s direct" % name.upper(), [(ORG, [0x00 | lo, 0x44])], {"dp": 0x52, "cc": 0x05})
    run("%s indexed" % name.upper(), [(ORG, [0x60 | lo, 0x84])], {"x": 0x4567, "cc": 0x0A})
    run("%s extended" % name.upper(), [(ORG, [0x70 | lo, 0x61, 0x23])], {"cc": 0x00})

# 16-bit operations in every mode.
EDGE16 = [0x0000, 0x0001, 0x00FF, 0x0100, 0x7FFF, 0x8000, 0x8001, 0xFFFF, 0x1234, 0xFF00]
for (pre, op, name, reg) in [(None, 0x83, "SUBD", "d"), (None, 0xC3, "ADDD", "d"), (0x10, 0x83, "CMPD", "d"),
                             (None, 0x8C, "CMPX", "x"), (0x10, 0x8C, "CMPY", "y"), (0x11, 0x83, "CMPU", "u"),
                             (0x11, 0x8C, "CMPS", "s")]:
    pre_b = [pre] if pre else []
    for i, (a, m) in enumerate([(a, b) for a in EDGE16[::2] for b in EDGE16[1::2]] +
                               [(rng.randrange(65536), rng.randrange(65536)) for _ in range(8)]):
        regs = {"cc": CCS[i % len(CCS)]}
        if reg == "d":
            regs["a"], regs["b"] = a >> 8, a & 0xFF
        else:
            regs[reg] = a
        run("%s #%04X %s=%04X" % (name, m, reg, a), [(ORG, pre_b + [op, m >> 8, m & 0xFF])], regs)
    regs = {"x": 0x5000, "y": 0x5002, "u": 0x4003, "s": 0x6000, "a": 0x12, "b": 0x34, "dp": 0x47, "cc": 0x04}
    run("%s direct" % name, [(ORG, pre_b + [op + 0x10, 0x21])], regs)
    run("%s indexed" % name, [(ORG, pre_b + [op + 0x20, 0x88, 0xF0])], regs)
    run("%s extended" % name, [(ORG, pre_b + [op + 0x30, 0x23, 0x45])], regs)

for (pre, op, name) in [(None, 0xCC, "LDD"), (None, 0x8E, "LDX"), (0x10, 0x8E, "LDY"), (None, 0xCE, "LDU"),
                        (0x10, 0xCE, "LDS")]:
    pre_b = [pre] if pre else []
    for i, v in enumerate(EDGE16[:8]):
        run("%s #%04X" % (name, v), [(ORG, pre_b + [op, v >> 8, v & 0xFF])], {"cc": CCS[i % len(CCS)]})
    for mode, extra in ((0x10, [0x30]), (0x20, [0xA4]), (0x30, [0x71, 0x10])):
        run("%s +%02X" % (name, mode), [(ORG, pre_b + [op + mode] + extra)], {"dp": 0x55, "y": 0x4801, "cc": 0x03})

for (pre, op, name, reg) in [(None, 0x97, "STA", "a"), (None, 0xD7, "STB", "b"), (None, 0xDD, "STD", "d"),
                             (None, 0x9F, "STX", "x"), (0x10, 0x9F, "STY", "y"), (None, 0xDF, "STU", "u"),
                             (0x10, 0xDF, "STS", "s")]:
    pre_b = [pre] if pre else []
    for i, v in enumerate([0x0000, 0x8000, 0x7F00, 0x0080, 0xABCD]):
        regs = {"a": v >> 8, "b": v & 0xFF, "x": v, "y": v, "u": v, "s": v if reg == "s" else 0x7000, "dp": 0x40,
                "cc": CCS[i % len(CCS)]}
        if reg in ("a", "b"):
            regs[reg] = v >> 8 if v > 0xFF else v
        run("%s %04X" % (name, v), [(ORG, pre_b + [op, 0x10])], regs)
        run("%s indexed %04X" % (name, v), [(ORG, pre_b + [op + 0x10, 0x1F])], dict(regs, x=0x4100, y=0x4200))
        run("%s extended %04X" % (name, v), [(ORG, pre_b + [op + 0x20, 0x51, 0x00])], regs)

# Indexed addressing: every postbyte, through LDA, LEAX and STA.
regs_idx = {"x": 0x4000, "y": 0x5FF0, "u": 0x2010, "s": 0x7F00, "a": 0x83, "b": 0x05, "cc": 0x00}
for p in range(256):
    extra = [0x12, 0x34]
    for op, name in ((0xA6, "LDA"), (0x30, "LEAX"), (0xA7, "STA"), (0x31, "LEAY")):
        run("%s postbyte %02X" % (name, p), [(ORG, [op, p] + extra)], regs_idx)
for i in range(60):
    p = rng.randrange(256)
    regs = {"x": rng.randrange(0x2000, 0x9000), "y": rng.randrange(0x2000, 0x9000), "u": rng.randrange(0x2000, 0x9000),
            "s": rng.randrange(0x2000, 0x9000), "a": rng.randrange(256), "b": rng.randrange(256)}
    run("LDD indexed %02X random" % p, [(ORG, [0xEC, p, rng.randrange(256), rng.randrange(256)])], regs)
# Zero X for LEAX, and the wrap of ,X- below 0 and of ,X++ past 0xFFFF.
run("LEAX -1,X from 0", [(ORG, [0x30, 0x1F])], {"x": 0x0000, "cc": 0x04})
run("LEAX 0,X of 0 sets Z", [(ORG, [0x30, 0x84])], {"x": 0x0000, "cc": 0x01})
run("LEAY 1,Y to 0 sets Z", [(ORG, [0x31, 0x21])], {"y": 0xFFFF, "cc": 0x00})
run("LDA ,X+ at FFFF", [(ORG, [0xA6, 0x80])], {"x": 0xFFFF})
run("LDD ,--Y at 0", [(ORG, [0xEC, 0xA3])], {"y": 0x0000})
run("PC-relative from top", [(ORG, [0xA6, 0x8D, 0x7F, 0xF0])], {})

# EXG and TFR across every pair of register codes.
regs_x = {"a": 0x81, "b": 0x7E, "x": 0x1234, "y": 0xA5C3, "u": 0x2468, "s": 0x7000, "dp": 0x45, "cc": 0x2B}
for p in range(256):
    run("EXG %02X" % p, [(ORG, [0x1E, p])], regs_x)
    run("TFR %02X" % p, [(ORG, [0x1F, p])], regs_x)

# Branches, short and long, under every combination of N, Z, V, C.
for lo in range(16):
    for f in range(16):
        cc = ((f & 8) and N) | ((f & 4) and Z) | ((f & 2) and V) | ((f & 1) and C) | 0x50
        run("B%X cc=%02X" % (lo, cc), [(ORG, [0x20 | lo, 0x10])], {"cc": cc})
        if lo:
            run("LB%X cc=%02X" % (lo, cc), [(ORG, [0x10, 0x20 | lo, 0x80, 0x02])], {"cc": cc})
run("BRA back to itself", [(ORG, [0x20, 0xFE])], {}, steps=5)
run("BRA across FFFF", [(0xFFF0, [0x20, 0x20])], {})
run("LBRA across FFFF", [(0x8000, [0x16, 0x90, 0x00])], {})
run("LBRA backward", [(0x3000, [0x16, 0xF0, 0x00])], {})
run("BSR and RTS", [(ORG, [0x8D, 0x03, 0x12, 0x12, 0x12, 0x39])], {"s": 0x7000}, steps=2)
run("LBSR", [(ORG, [0x17, 0x10, 0x00])], {"s": 0x7000})
run("JSR extended", [(ORG, [0xBD, 0x45, 0x67])], {"s": 0x6001})
run("JSR indexed with offset", [(ORG, [0xAD, 0x89, 0x01, 0x00])], {"s": 0x6001, "x": 0x5000})
run("JSR direct", [(ORG, [0x9D, 0x80])], {"s": 0x6001, "dp": 0x21})
run("JMP indirect extended", [(ORG, [0x6E, 0x9F, 0x40, 0x00])], {})
run("JMP extended", [(ORG, [0x7E, 0x12, 0x34])], {})
run("JMP direct", [(ORG, [0x0E, 0x34])], {"dp": 0x12})
run("RTS", [(ORG, [0x39])], {"s": 0x5000})

# Stacks.
for i in range(40):
    mask = rng.randrange(256)
    regs = {"a": rng.randrange(256), "b": rng.randrange(256), "x": rng.randrange(65536), "y": rng.randrange(65536),
            "u": rng.randrange(0x3000, 0x9000), "s": rng.randrange(0x3000, 0x9000), "dp": rng.randrange(256),
            "cc": rng.randrange(256)}
    for op, name in ((0x34, "PSHS"), (0x35, "PULS"), (0x36, "PSHU"), (0x37, "PULU")):
        run("%s %02X" % (name, mask), [(ORG, [op, mask])], regs)
run("PSHS all then PULS all", [(ORG, [0x34, 0xFF, 0x4F, 0x5F, 0x35, 0xFF])],
    {"a": 0x11, "b": 0x22, "x": 0x3344, "y": 0x5566, "u": 0x7788, "dp": 0x99, "cc": 0xAA}, steps=4)
run("PSHU S and PULU S", [(ORG, [0x36, 0x40, 0x10, 0xCE, 0x12, 0x34, 0x37, 0x40])], {"u": 0x6000, "s": 0x7000},
    steps=3)

# Software interrupts and returns.
vec = [(0xFFFA, [0x41, 0x00]), (0xFFF4, [0x42, 0x00]), (0xFFF2, [0x43, 0x00]),
       (0x4100, [0x3B]), (0x4200, [0x3B]), (0x4300, [0x3B])]
full = {"a": 0x12, "b": 0x34, "x": 0x5678, "y": 0x9ABC, "u": 0xDEF0, "dp": 0x21, "s": 0x7000}
for cc in (0x00, 0x0F, 0xD5, 0x2A):
    run("SWI cc=%02X" % cc, [(ORG, [0x3F])] + vec, dict(full, cc=cc))
    run("SWI2 cc=%02X" % cc, [(ORG, [0x10, 0x3F])] + vec, dict(full, cc=cc))
    run("SWI3 cc=%02X" % cc, [(ORG, [0x11, 0x3F])] + vec, dict(full, cc=cc))
    run("SWI and RTI cc=%02X" % cc, [(ORG, [0x3F, 0x12])] + vec, dict(full, cc=cc), steps=2)
    run("SWI2 and RTI cc=%02X" % cc, [(ORG, [0x10, 0x3F, 0x12])] + vec, dict(full, cc=cc), steps=2)
    run("SWI3 and RTI cc=%02X" % cc, [(ORG, [0x11, 0x3F, 0x12])] + vec, dict(full, cc=cc), steps=2)
# RTI with E clear pulls PC alone.
run("RTI without E", [(ORG, [0x3B]), (0x6000, [0x05, 0x12, 0x34])], {"s": 0x6000})
run("RTI with E", [(ORG, [0x3B]), (0x6000, [0x85, 1, 2, 3, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0x12, 0x34])],
    {"s": 0x6000})

# Condition codes, decimal adjust, multiply, sign extension, ABX.
for cc in range(0, 256, 7):
    run("ORCC #%02X" % cc, [(ORG, [0x1A, cc])], {"cc": 0x00})
    run("ANDCC #%02X" % cc, [(ORG, [0x1C, cc])], {"cc": 0xFF})
    run("ANDCC from %02X" % cc, [(ORG, [0x1C, 0xAF])], {"cc": cc})
    run("CWAI from %02X" % cc, [(ORG, [0x3C, 0xEF])], {"cc": cc})
for a in list(range(0, 256, 5)) + [0x9A, 0xFA, 0x99, 0x9F, 0xA0]:
    for cc in (0x00, 0x01, 0x20, 0x21, 0x0E):
        run("DAA a=%02X cc=%02X" % (a, cc), [(ORG, [0x19])], {"a": a, "cc": cc})
for a, b in [(0, 0), (0xFF, 0xFF), (0x80, 0x01), (0x01, 0x80), (0x10, 0x10), (0x0C, 0x64), (0x00, 0x80)] + \
        [(rng.randrange(256), rng.randrange(256)) for _ in range(12)]:
    run("MUL %02X*%02X" % (a, b), [(ORG, [0x3D])], {"a": a, "b": b, "cc": 0x0F if a & 1 else 0x00})
for b in (0x00, 0x01, 0x7F, 0x80, 0xFF):
    for cc in (0x00, 0x03, 0x0C):
        run("SEX b=%02X cc=%02X" % (b, cc), [(ORG, [0x1D])], {"a": 0x5A, "b": b, "cc": cc})
for x, b in ((0x1234, 0x80), (0xFFF0, 0xFF), (0x0000, 0x00)):
    run("ABX %04X+%02X" % (x, b), [(ORG, [0x3A])], {"x": x, "b": b, "cc": 0x0F})

# Undefined opcodes, prefixes, NOP, SYNC; long conditional branches are page 1.
for op in sorted(Cpu.UNDEFINED):
    run("undefined %02X" % op, [(ORG, [op, 0x12, 0x12])], dict(full, cc=0x5A))
for op in (0x12, 0x13):
    run("NOP/SYNC %02X" % op, [(ORG, [op])], dict(full, cc=0x5A))
for prefix in (0x10, 0x11):
    for second in (0x00, 0x10, 0x11, 0x12, 0x20, 0x3E, 0x86, 0x8D, 0xFF, 0x21 if prefix == 0x11 else 0x40):
        run("prefix %02X %02X" % (prefix, second), [(ORG, [prefix, second, 0x12])], dict(full, cc=0x5A))

# Every opcode of the three pages with random operand bytes and registers:
# sizes, modes and handlers of the whole decoding table.
def random_regs():
    return {"a": rng.randrange(256), "b": rng.randrange(256), "x": rng.randrange(0x2000, 0x9000),
            "y": rng.randrange(0x2000, 0x9000), "u": rng.randrange(0x2000, 0x9000),
            "s": rng.randrange(0x2100, 0x9000), "dp": rng.randrange(0x20, 0x9F), "cc": rng.randrange(256)}


for op in range(256):
    if op in (0x02, 0x10, 0x11):
        continue
    made = 0
    while made < 5:
        if run("opcode %02X random" % op, [(ORG, [op] + [rng.randrange(256) for _ in range(4)])], random_regs()):
            made += 1
for prefix in (0x10, 0x11):
    for op in range(256):
        made = 0
        while made < 2:
            if run("opcode %02X %02X random" % (prefix, op),
                   [(ORG, [prefix, op] + [rng.randrange(256) for _ in range(4)])], random_regs()):
                made += 1

# Small programs.
# Copy 5 bytes from 0x4000 to 0x5000, counting down in B.
run("copy loop", [(ORG, [0x8E, 0x40, 0x00, 0x10, 0x8E, 0x50, 0x00, 0xC6, 0x05,
                         0xA6, 0x80, 0xA7, 0xA0, 0x5A, 0x26, 0xF9, 0x12])], {}, steps=4 + 5 * 4)
# 16-bit sum of 1..10 by a loop on X: D += X.
run("sum loop", [(ORG, [0xCC, 0x00, 0x00, 0x8E, 0x00, 0x0A, 0x34, 0x10, 0xE3, 0xE1, 0x30, 0x1F, 0x26, 0xF8])],
    {"s": 0x7000}, steps=2 + 10 * 4)
# BCD add 0x58 + 0x67 = 0x125 with DAA and carry into the next byte.
run("BCD add", [(ORG, [0x86, 0x58, 0x8B, 0x67, 0x19, 0x97, 0x01, 0x86, 0x00, 0x89, 0x00, 0x19, 0x97, 0x00])],
    {"dp": 0x40}, steps=8)
# Subroutine calling a subroutine, stack at the bottom of a page.
run("nested calls", [(ORG, [0x8D, 0x01, 0x12, 0x8D, 0x01, 0x39, 0x4C, 0x39])], {"s": 0x7001, "a": 0}, steps=6)

# --- output ---------------------------------------------------------------------
print("// Generated by test_cpu6809_cases.py: expected values from an independent")
print("// model of the 6809; do not edit.")
for name, chunks, steps, rin, rout, diffs in cases:
    print('{"%s", "%s", %d, {%s}, {%s}, "%s"},' % (
        name, chunks, steps, ", ".join("0x%X" % v for v in rin), ", ".join("0x%X" % v for v in rout), diffs))
