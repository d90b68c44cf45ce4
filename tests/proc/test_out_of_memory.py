#!/usr/bin/env python3
"""yrl compiling a source too big for the memory it may use: each run ends
with the error line of "Out of memory" (-1), written once, and with no
message about the source (it is valid), whatever allocation failed first.

The limit is one on the process's address space; under qemu (the i386
build) it is the size of the guest's address space instead. The sources are
written here, each needing several times its limit."""
import os, resource, subprocess, sys, tempfile

sys.dont_write_bytecode = True
import proclib  # noqa: E402

OUT_OF_MEMORY = "Out of memory (-1)"
# What a run out of memory must not say: it is not the source's fault.
NOT_SAID = ["Syntax error", "Compiler : error compiling", "function requires", "expected", "Parser :",
            "unknown", "cannot be unified"]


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


# (what, address space in MB, source writer)
CASES = [
    ("200,000 functions", 50, functions),
    ("a :: chain of a million elements", 100, chain),
    ("a string literal of 16 MB", 80, literal),
]


def run(command, runner, megabytes, source, folder):
    limit = megabytes << 20
    words = runner.split()
    preexec = None
    if words and os.path.basename(words[0]).startswith("qemu"):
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
        for what, megabytes, writer in CASES:
            source = os.path.join(folder, "big.yrl")
            with open(source, "w") as f:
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
