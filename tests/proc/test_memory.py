#!/usr/bin/env python3
"""Callbacks that run out of memory, with yrl held to a small address space:
the failed run says why as a failed main does, only that run ends, and the
event loop goes on. The limit is the shell's ulimit -v, or the guest address
space of the emulator (qemu -R) that runs the i386 build. AddressSanitizer
reserves far more address space than any such limit, and the torture build
collects at every allocation of a heap that fills memory: they skip these."""
import os, subprocess, sys

sys.dont_write_bytecode = True
import proclib  # noqa: E402

PROMPT = "done - press enter"
OOM = "Out of memory (-1)"

# The first tick fills memory with a list held by a global until an
# allocation of the interpreter fails; the next one drops it and goes on,
# allocating nothing: memory comes back only when the collector has run.
HOARD = """var hoard = nil;;
var ticks = 0;;

fun fill i = if i > 0 then (set hoard = {i i i i i i i i} :: hoard; fill i - 1) else 0;;

fun tick t =
  set ticks = ticks + 1;
  if ticks == 1 then (
    Secholn "filling";
    fill 1000000000;
    Secholn "never";
    0
  ) else (
    set hoard = nil;
    Iecholn ticks;
    timerStop t;
    0
  );;

fun main args =
  timerStart 10 #tick;
  0;;
"""

# Each tick recurses until the stack cannot grow, calling at every level a
# native that pushes five values: the growth fails either at a push of the
# interpreter or at one of the native's, depending on where the frames fall,
# and the two ticks start one slot apart. The third tick still runs.
DEEP = """var ticks = 0;;

fun deep i = let memorystats -> [a b c d e] in 1 + deep i + 1;;
fun pad n = if n > 0 then 1 + pad n - 1 else deep 0;;

fun tick t =
  set ticks = ticks + 1;
  if ticks <= 2 then (
    pad ticks;
    Secholn "never";
    0
  ) else (
    Iecholn ticks;
    timerStop t;
    0
  );;

fun main args =
  timerStart 10 #tick;
  0;;
"""

# An ordinary run-time error in a callback of a compiled program, whose
# system channel is closed: the status line still shows.
DIVIDE = """var ticks = 0;;

fun tick t =
  set ticks = ticks + 1;
  if ticks == 1 then 1 / (ticks - ticks)
  else (timerStop t; Secholn "ticked again"; 0);;

fun main args =
  timerStart 10 #tick;
  0;;
"""


class Yrl(proclib.Folder):
    runner = []
    yrl = ""
    flavour = ""

    def run(self, *words, kbytes=0):
        """(stdout, stderr) of one run, held to kbytes of address space when
        given (the emulator's guest space, or ulimit -v)."""
        if kbytes and Yrl.runner:
            command = [Yrl.runner[0], "-R", "%dK" % kbytes] + Yrl.runner[1:] + [Yrl.yrl] + list(words)
        elif kbytes:
            command = ["sh", "-c", 'ulimit -v %d && exec "$@"' % kbytes, "sh", Yrl.yrl] + list(words)
        else:
            command = Yrl.runner + [Yrl.yrl] + list(words)
        p = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, cwd=self.dir, timeout=proclib.LIMIT)
        assert p.returncode == 0, "exit status %d\n%s" % (p.returncode, p.stderr.decode("latin-1")[-2000:])
        return p.stdout.decode("latin-1"), p.stderr.decode("latin-1")


def limited(kbytes_native, kbytes_guest):
    """The limit for this build: kbytes of the process, or of the emulator's guest."""
    if Yrl.flavour == "asan":
        raise proclib.Skip("AddressSanitizer reserves more address space than any limit")
    if Yrl.flavour == "torture":
        raise proclib.Skip("every allocation collects, far too slow over a heap that fills memory")
    return kbytes_guest if Yrl.runner else kbytes_native


def test_hoard_in_a_callback():
    kbytes = limited(200000, 65536)
    y = Yrl()
    out, err = y.run(y.source("hoard.yrl", HOARD), kbytes=kbytes)
    proclib.expect_equal(out, "filling\n2\n", "standard output")
    lines = err.splitlines()
    assert lines.count(OOM) == 1, "%r once on standard error, got:\n%s" % (OOM, err[-2000:])
    assert lines[-1] == PROMPT, lines[-3:]


def test_stack_overflow_in_a_callback():
    kbytes = limited(16000, 49152)
    y = Yrl()
    out, err = y.run(y.source("deep.yrl", DEEP), kbytes=kbytes)
    proclib.expect_equal(out, "3\n", "standard output")
    assert err.splitlines().count(OOM) == 2, "%r twice on standard error, got:\n%s" % (OOM, err[-2000:])


def test_compiled_callback_failure_says_why():
    y = Yrl()
    source = y.source("prog.yrl", DIVIDE)
    y.run(source, y.path("prog.yrb"))
    out, err = y.run(y.path("prog.yrb"))
    proclib.expect_equal(out, "ticked again\n", "standard output")
    proclib.expect_equal(err, "Division by zero (-3)\n%s\n" % PROMPT, "standard error")


def main():
    ap = proclib.parser()
    a = ap.parse_args()
    Yrl.runner = a.runner.split()
    Yrl.yrl = os.path.abspath(a.yrl)
    Yrl.flavour = a.flavour
    return proclib.run_tests(globals())


if __name__ == "__main__":
    sys.exit(main())
