#!/usr/bin/env python3
"""Memory that a program drops comes back before the system runs out.

Under a limit on its address space (as ulimit -v sets it), yrl makes and
drops, one at a time, far more than the limit holds in all: heap tabs, big
integers, MP3 encoders and bitmaps. None of them may come out nil: a failed
allocation collects before it gives up, and the native memory of the records
makes the collector run. A program that lives in the event loop and drops a
bitmap at every tick keeps its resident size bounded.

The AddressSanitizer build reserves terabytes of address space and keeps
freed memory in quarantine, and under an emulator the limit would bind the
emulator: those runs are skipped, and say so.
"""
import os, resource, subprocess, sys, tempfile

sys.dont_write_bytecode = True
import proclib  # noqa: E402

ADDRESS_SPACE = 96 << 20

# (what is dropped, the program): each prints how many of its allocations
# gave nil. Every one of them allocates several times the limit in all.
DROPPED = [
    ("tabs of 12 MB", """
fun main args =
  let 0 -> nils in (
    for i = 0; i < 40 do if (newtab 1500000 i) == nil then set nils = nils + 1;
    Iecholn nils
  );
  0 ;;
"""),
    ("big integers of 12 KB", """
fun main args =
  let bigFromBin (listtostr tabtolist newtab 12000 255) 0 -> b in
  let 0 -> nils in (
    for i = 0; i < 20000 do if (bigShl b) == nil then set nils = nils + 1;
    Iecholn nils
  );
  0 ;;
"""),
    ("MP3 encoders", """
fun main args =
  let 0 -> nils in (
    for i = 0; i < 500 do if (mp3eCreate 128 2 44100 44100 5 0 0) == nil then set nils = nils + 1;
    Iecholn nils
  );
  0 ;;
"""),
    ("bitmaps of 400 by 400", """
fun main args =
  let 0 -> nils in (
    for i = 0; i < 500 do if (bitmapCreate 400 400) == nil then set nils = nils + 1;
    Iecholn nils
  );
  0 ;;
"""),
]

# A 400 by 400 bitmap (640 KB) made, painted and dropped at each of 400
# ticks of 10 ms: 256 MB in all.
TICKS = """
var ticks = 0 ;;
fun tick t =
  set ticks = ticks + 1;
  bitmapErase bitmapCreate 400 400 0x123456;
  if ticks == 400 then (Secholn "done"; timerStop t);
  0 ;;
fun main args = timerStart 10 #tick; 0 ;;
"""
RESIDENT_BOUND = 100 << 10   # KB


def run(command, source, limit=None):
    """Runs a program under an address-space limit (bytes, or none): its
    standard output and its peak resident size in KB."""
    with tempfile.TemporaryDirectory(prefix="yrl-proc-") as tmp:
        path = os.path.join(tmp, "prog.yrl")
        with open(path, "w") as f:
            f.write(source)

        def limited():
            if limit:
                resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

        proc = subprocess.Popen(command + [path], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, cwd=tmp, preexec_fn=limited)
        out = proc.stdout.read()
        proc.stdout.close()
        _, status, usage = os.wait4(proc.pid, 0)
        proc.returncode = os.waitstatus_to_exitcode(status)
        assert proc.returncode == 0, "exit status %d" % proc.returncode
        return out.decode("latin-1"), usage.ru_maxrss


def main():
    ap = proclib.parser()
    a = ap.parse_args()
    if proclib.no_address_limit(a):
        return proclib.SKIP
    if a.runner:
        print("skipped: under an emulator the limits would bind the emulator")
        return proclib.SKIP
    command = [os.path.abspath(a.yrl)]
    failed = 0
    for what, source in DROPPED:
        out, _ = run(command, source, ADDRESS_SPACE)
        if out.strip() == "0":
            print("ok dropped %s under %d MB" % (what, ADDRESS_SPACE >> 20))
        else:
            failed += 1
            print("FAIL dropped %s under %d MB: %r of them nil" % (what, ADDRESS_SPACE >> 20, out.strip()))
    out, rss = run(command, TICKS)
    if out.strip() == "done" and rss < RESIDENT_BOUND:
        print("ok a bitmap dropped at each tick: %d KB at most" % rss)
    else:
        failed += 1
        print("FAIL a bitmap dropped at each tick: %r, %d KB (bound %d)" % (out.strip(), rss, RESIDENT_BOUND))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
