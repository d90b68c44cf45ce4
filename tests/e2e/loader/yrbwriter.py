"""Writes compiled program files for the loader cases, independently of yrl:
an assembler over the opcode names, the payload layout and an LZW packer."""
import struct

OPCODES = ("add addf and call callr callr.b dftab dftab.b div divf drop dup else eor eq "
           "exec execn fetch fetch.b first float ge gef goto gt gtf int int.b le lef lt ltf "
           "mktab mktab.b mod mul mulf ne neg negf nil non nop not or ret rglob rglob.b rloc "
           "rloc.b sglob sglob.b sglobi shl shr sloc sloc.b sloci store string string.b sub "
           "subf updt updt.b skip skip.b").split()
assert len(OPCODES) == 67
WORD = {"int", "float", "execn"}
JUMP = {"else", "goto"}
MAGIC = b"YRL\0"


def u32(n):
    return struct.pack("<I", n & 0xFFFFFFFF)


def assemble(text):
    """'name operand' pairs, 'label:' definitions, '.byte n' raw bytes."""
    tokens = text.split()
    out = bytearray()
    labels, fixups = {}, []
    i = 0
    while i < len(tokens):
        t = tokens[i]
        i += 1
        if t.endswith(":"):
            labels[t[:-1]] = len(out)
            continue
        if t == ".byte":
            out.append(int(tokens[i]) & 255)
            i += 1
            continue
        op = OPCODES.index(t)
        out.append(op)
        if t.endswith(".b"):
            out.append(int(tokens[i]))
            i += 1
        elif t in JUMP:
            fixups.append((len(out), tokens[i]))
            out += u32(0)
            i += 1
        elif t in WORD:
            w = tokens[i]
            i += 1
            if t == "float" and not w.startswith("0x"):
                out += struct.pack("<f", float(w))
            else:
                out += u32(int(w, 0))
    for pos, label in fixups:
        out[pos:pos + 4] = u32(labels[label] - pos)
    return bytes(out)


def payload(globals_count, links, strings, functions):
    """functions: (nargs, nlocals, code text) in function-number order, init last."""
    out = bytearray(u32(globals_count))
    for name in links:
        out += name.encode() + b"\0"
    out += b"\0"
    for s in strings:
        s = s.encode() if isinstance(s, str) else s
        out += u32(len(s)) + s
    out += u32(0xFFFFFFFF)
    code = bytearray()
    offsets = []
    for nargs, nlocals, text in functions:
        offsets.append(len(code))
        code += u32(nargs) + u32(nlocals) + assemble(text)
    for o in offsets:
        out += u32(o)
    out += u32(0xFFFFFFFF)
    return bytes(out + code)


def lzw_pack(data):
    """Codes MSB first: 9 bits below 512 entries, 10 below 1024, 11 below
    2048, then 12; 256 clears, 257 ends."""
    out = bytearray()
    acc = [0, 0]   # bits, count

    def width(count):
        return 9 if count < 512 else 10 if count < 1024 else 11 if count < 2048 else 12

    def emit(code, count):
        w = width(count)
        acc[0] = (acc[0] << w) | code
        acc[1] += w
        while acc[1] > 7:
            acc[1] -= 8
            out.append((acc[0] >> acc[1]) & 255)
        acc[0] &= (1 << acc[1]) - 1

    table, count, prefix = {}, 258, None
    for b in data:
        if prefix is None:
            prefix = b
        elif (prefix, b) in table:
            prefix = table[(prefix, b)]
        else:
            emit(prefix, count)
            table[(prefix, b)] = count
            count += 1
            if count == 4096:
                emit(256, count + 1)
                table, count = {}, 258
            prefix = b
    if prefix is not None:
        emit(prefix, count)
        count += 1
    emit(257, count)
    if acc[1]:
        out.append((acc[0] << (8 - acc[1])) & 255)
    return bytes(out)


assert lzw_pack(b"") == bytes([0x80, 0x80])
assert lzw_pack(b"aa") == bytes([0x30, 0x98, 0x60, 0x20])


def yrb(body, version=256, trailer=True, magic=MAGIC):
    return magic + u32(version) + lzw_pack(body + (MAGIC if trailer else b""))


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)
