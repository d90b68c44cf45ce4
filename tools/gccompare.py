#!/usr/bin/env python3
"""Compares what two yrl binaries make observable, program by program.

    tools/gccompare.py OLD NEW [--jobs N] [--tools DIR] [--only REGEX]

Every case of tests/e2e and bench (at its checked size) runs once under each
binary, and once more under OLD; every program of tests/e2e, bench and
examples is compiled to a .yrb by each. Compared: standard output, the
collector's lines in standard error ("#GC", "force gc", "## bigger stack")
and the release lines ("Forget ..."), in order; the .yrb files; the "-dump"
listing. A case whose lines differ between the two runs of OLD depends on
timing (timers, sockets, sound): it is listed apart, not as a difference.
Exit status 1 when something differs.
"""
import argparse, concurrent.futures, filecmp, glob, os, re, resource, shutil, subprocess, sys, tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RUNNER = os.path.join(ROOT, "tests", "run_e2e.py")
KEPT = re.compile(r"^(#GC|force gc|## bigger stack|Forget )")
ADDRESS = re.compile(r"-?\b\d{6,}\b|0x[0-9a-fA-F]+")


def cases():
    found = []
    for out in sorted(glob.glob(os.path.join(ROOT, "tests", "e2e", "**", "*.out"), recursive=True)):
        if os.sep + "mac" + os.sep in out:
            continue
        found.append(out[:-4])
    found += [o[:-4] for o in sorted(glob.glob(os.path.join(ROOT, "bench", "*.out")))]
    return found


def sources():
    found = sorted(glob.glob(os.path.join(ROOT, "tests", "e2e", "**", "*.yrl"), recursive=True))
    found += sorted(glob.glob(os.path.join(ROOT, "bench", "*.yrl")))
    found += sorted(glob.glob(os.path.join(ROOT, "examples", "*.yrl")))
    return found


def observed(folder):
    """(stdout, kept stderr lines, .yrb names) of one saved run."""
    def read(name):
        p = os.path.join(folder, name)
        if not os.path.exists(p):
            return ""
        with open(p, encoding="latin-1") as f:
            return f.read()
    # Records named by their address differ from run to run: the order of
    # the kinds released is what is compared.
    lines = [ADDRESS.sub("#", l) if l.startswith("Forget ") else l
             for l in read("stderr").splitlines() if KEPT.match(l)]
    yrbs = sorted(n for n in os.listdir(folder) if n.endswith(".yrb")) if os.path.isdir(folder) else []
    return read("stdout"), lines, yrbs


def run_case(binary, base, tools, folder):
    subprocess.run([sys.executable, RUNNER, "--yrl", binary, "--case", base, "--tools", tools,
                    "--save", folder, "--timeout", "120"],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return observed(folder)


def same_files(a, b, names):
    return all(filecmp.cmp(os.path.join(a, n), os.path.join(b, n), shallow=False) for n in names)


def compare_case(old, new, base, tools, scratch):
    key = os.path.relpath(base, ROOT).replace(os.sep, "_")
    fa, fb, fc = (os.path.join(scratch, key + s) for s in (".old", ".old2", ".new"))
    a = run_case(old, base, tools, fa)
    b = run_case(old, base, tools, fb)
    c = run_case(new, base, tools, fc)
    if a != b or not same_files(fa, fb, a[2]):
        return "timing", base, ""
    if a == c and same_files(fa, fc, a[2]):
        return "same", base, ""
    why = []
    if a[0] != c[0]:
        why.append("stdout")
    if a[1] != c[1]:
        for i, (x, y) in enumerate(zip(a[1] + [""] * len(c[1]), c[1] + [""] * len(a[1]))):
            if x != y:
                why.append("line %d: %r -> %r" % (i + 1, x, y))
                break
    if a[2] != c[2] or not same_files(fa, fc, a[2]):
        why.append(".yrb")
    return "differ", base, "; ".join(why)


def compile_yrb(old, new, source, scratch):
    """The .yrb each binary writes for one program (the program then runs)."""
    key = os.path.relpath(source, ROOT).replace(os.sep, "_")
    written = []
    for tag, binary in (("old", old), ("new", new)):
        work = os.path.join(scratch, key + ".yrb-" + tag)
        os.makedirs(work, exist_ok=True)
        try:
            # The program runs after it is written: what it writes is kept small.
            subprocess.run([binary, source, os.path.join(work, "p.yrb")], cwd=work, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60,
                           preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (64 << 20, 64 << 20)))
        except subprocess.TimeoutExpired:
            pass
        p = os.path.join(work, "p.yrb")
        written.append(open(p, "rb").read() if os.path.isfile(p) else None)
        shutil.rmtree(work, ignore_errors=True)
    return ("same" if written[0] == written[1] else "differ"), source, ".yrb"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("old")
    ap.add_argument("new")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    ap.add_argument("--tools", default="", help="folder of the test tools (default: beside NEW)")
    ap.add_argument("--only", default="", help="regular expression the case paths must match")
    a = ap.parse_args()
    old, new = os.path.abspath(a.old), os.path.abspath(a.new)
    tools = a.tools or os.path.join(os.path.dirname(new), "tools")
    pick = re.compile(a.only)
    results = []
    dumps = [subprocess.run([b, "-dump"], stdin=subprocess.DEVNULL, capture_output=True).stdout for b in (old, new)]
    results.append(("same" if dumps[0] == dumps[1] else "differ", "-dump", "listing"))
    with tempfile.TemporaryDirectory(prefix="gccompare-") as scratch, \
            concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
        jobs = [pool.submit(compare_case, old, new, c, tools, scratch) for c in cases() if pick.search(c)]
        jobs += [pool.submit(compile_yrb, old, new, s, scratch) for s in sources() if pick.search(s)]
        results += [j.result() for j in jobs]
    differ = [r for r in results if r[0] == "differ"]
    timing = [r for r in results if r[0] == "timing"]
    for r in timing:
        print("timing-dependent (old differs from itself): %s" % os.path.relpath(r[1], ROOT))
    for r in differ:
        print("DIFFERS: %s  %s" % (os.path.relpath(r[1], ROOT) if r[1] != "-dump" else r[1], r[2]))
    print("%d compared, %d same, %d timing-dependent, %d differ" %
          (len(results), len(results) - len(differ) - len(timing), len(timing), len(differ)))
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
