#!/usr/bin/env python3
"""yrl compiling a source, or loading a compiled program file, too big for
the memory it may use: each run ends with the error line of "Out of memory"
(-1), written once, and with no message about the source or the file (they
are valid), whatever allocation failed first.

The limit is one on the process's address space; under qemu (the i386
build) it is the size of the guest's address space instead. The sources and
the compiled program are written here, each needing several times its limit."""
import functools, os, re, resource, struct, subprocess, sys, tempfile

sys.dont_write_bytecode = True
import proclib  # noqa: E402

OUT_OF_MEMORY = "Out of memory (-1)"
# What a run out of memory must not say: it is not the source's fault.
NOT_SAID = ["Syntax error", "Compiler : error compiling", "function requires", "expected", "Parser :",
            "unknown", "cannot be unified", "cannot open binary file", "bad binary format", "File not found"]


def functions(f):
    for i in range(200000):
        f.write("fun f%d x = x + %d ;;\n" % (i, i))
    f.write("fun main args = 0 ;;\n")


def chain(f):
    # A list literal of a million elements as the argument of a function.
    f.write("fun f l = l ;;\nfun main args = let f ")
    f.write("1 :: " * 1000000)
    f.write("nil -> l in 0 ;;\n")


def literal(f):
    f.write('fun main args = Iecholn strlen "')
    f.write("x" * (16 << 20))
    f.write('"; 0 ;;\n')


OPCODES_H = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "core", "opcodes.h")


def lzw(data):
    """The LZW stream of data: 9- to 12-bit codes, most significant bit
    first, 256 clears the full dictionary, 257 ends."""
    out = bytearray()
    bits = count_bits = 0
    def put(code, count):
        nonlocal bits, count_bits
        width = 9 if count < 512 else 10 if count < 1024 else 11 if count < 2048 else 12
        bits = bits << width | code
        count_bits += width
        while count_bits >= 8:
            count_bits -= 8
            out.append(bits >> count_bits & 255)
        bits &= (1 << count_bits) - 1
    table, count, prefix = {}, 258, -1
    for b in data:
        if prefix < 0:
            prefix = b
            continue
        code = table.get((prefix, b))
        if code is not None:
            prefix = code
            continue
        put(prefix, count)
        table[(prefix, b)] = count
        count += 1
        if count == 4096:
            put(256, count)
            table, count = {}, 258
        prefix = b
    if prefix >= 0:
        put(prefix, count)
        count += 1
    put(257, count)
    if count_bits:
        out.append(bits << (8 - count_bits) & 255)
    return bytes(out)


@functools.lru_cache(maxsize=None)
def compiled_bytes():
    """A compiled program whose init function echoes its 400,000 string
    constants one by one: a file of 2 MB, 9 MB unpacked."""
    with open(OPCODES_H) as f:
        names = re.findall(r'X\(\w+, "([^"]+)", OPK_\w+\)', f.read())
    op = {name: n for n, name in enumerate(names)}
    word = lambda n: struct.pack("<I", n & 0xFFFFFFFF)
    magic = 0x004C5259
    payload = bytearray(word(0) + b"Secho\0\0")   # no global, one link
    for i in range(400000):
        payload += word(len(b"s%d" % i)) + b"s%d" % i
    payload += word(-1) + word(0) + word(-1)   # the init function alone, at 0
    payload += word(1) + word(1)
    echo = bytes([op["string"], op["execn"]]) + word(0) + bytes([op["drop"]])
    for i in range(400000):
        payload += bytes([op["int"]]) + word(i) + echo
    payload += bytes([op["int.b"], 0, op["ret"]]) + word(magic)
    return word(magic) + word(256) + lzw(bytes(payload))


def compiled(f):
    f.write(compiled_bytes())


# (what, address space in MB, the same under qemu, writer, file name): the
# i386 binary alone takes some 30 MB of the guest's space. Several limits for
# the compiled program, so that different allocations of its loading fail.
CASES = [
    ("200,000 functions", 50, 50, functions, "big.yrl"),
    ("a :: chain of a million elements", 100, 100, chain, "big.yrl"),
    ("a string literal of 16 MB", 80, 80, literal, "big.yrl"),
    ("a compiled program of 400,000 echoes", 12, 34, compiled, "big.yrb"),
    ("a compiled program of 400,000 echoes", 20, 44, compiled, "big.yrb"),
    ("a compiled program of 400,000 echoes", 28, 54, compiled, "big.yrb"),
]


def under_qemu(runner):
    words = runner.split()
    return bool(words) and os.path.basename(words[0]).startswith("qemu")


def run(command, runner, megabytes, source, folder):
    limit = megabytes << 20
    words = runner.split()
    preexec = None
    if under_qemu(runner):
        words += ["-R", "%dM" % megabytes]
    else:
        def preexec():
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    p = subprocess.run(words + command + [source], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, cwd=folder, timeout=proclib.LIMIT, preexec_fn=preexec)
    return p.returncode, p.stdout.decode("latin-1"), p.stderr.decode("latin-1")


def main():
    ap = proclib.parser()
    a = ap.parse_args()
    if proclib.no_address_limit(a):
        return proclib.SKIP
    failed = 0
    with tempfile.TemporaryDirectory(prefix="yrl-oom-") as folder:
        for what, megabytes, qemu_megabytes, writer, name in CASES:
            if under_qemu(a.runner):
                megabytes = qemu_megabytes
            source = os.path.join(folder, name)
            with open(source, "wb" if name.endswith(".yrb") else "w") as f:
                writer(f)
            try:
                status, out, err = run([os.path.abspath(a.yrl)], a.runner, megabytes, source, folder)
            except subprocess.TimeoutExpired:
                status, out, err = None, "", "(no end after %d s)" % proclib.LIMIT
            problems = []
            if status != 0:
                problems.append("exit status %s" % status)
            if err.splitlines().count(OUT_OF_MEMORY) != 1:
                problems.append("%r not written once" % OUT_OF_MEMORY)
            problems += ["%r written" % text for text in NOT_SAID if text in err]
            if out:
                problems.append("the program ran (standard output %r)" % out[:200])
            if problems:
                failed += 1
                tail = "\n".join(line[:200] for line in err.splitlines()[-8:])
                print("FAIL %s under %d MB: %s\n--- end of stderr\n%s" % (what, megabytes, "; ".join(problems), tail))
            else:
                print("ok %s under %d MB" % (what, megabytes))
            os.remove(source)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
