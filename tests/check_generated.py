#!/usr/bin/env python3
"""Runs one case generator and compares what it writes with the checked-in
files, so that a table cannot drift from the model that made it.

  X.py writing on its standard output: compared with X.inc beside it
       (tests/unit), or else with X.out (the oracles of tests/e2e);
  X.py writing files: it runs in a scratch folder, also given as its first
       argument, and each file written there is compared with the file of
       that name beside the generator.
Usage: check_generated.py GENERATOR
"""
import os, subprocess, sys, tempfile


def differs(path, data):
    """A short description of how data differs from the file, or None."""
    if not os.path.exists(path):
        return "%s is not checked in" % path
    with open(path, "rb") as f:
        old = f.read()
    if old == data:
        return None
    old_lines, new_lines = old.splitlines(), data.splitlines()
    for i, (a, b) in enumerate(zip(old_lines, new_lines)):
        if a != b:
            return "%s differs from line %d:\n  checked in: %r\n  generated:  %r" % (path, i + 1, a[:200], b[:200])
    return "%s has %d lines, the generator writes %d" % (path, len(old_lines), len(new_lines))


def main():
    generator = os.path.abspath(sys.argv[1])
    folder = os.path.dirname(generator)
    problems = []
    with tempfile.TemporaryDirectory(prefix="yrl-gen-") as tmp:
        # -B: nothing is written beside the generators.
        p = subprocess.run([sys.executable, "-B", generator, tmp], cwd=tmp, capture_output=True)
        if p.returncode != 0:
            print("%s failed (status %d)\n%s" % (generator, p.returncode, p.stderr.decode("utf-8", "replace")))
            return 1
        written = sorted(n for n in os.listdir(tmp) if os.path.isfile(os.path.join(tmp, n)))
        if written:
            for name in written:
                with open(os.path.join(tmp, name), "rb") as f:
                    problems.append(differs(os.path.join(folder, name), f.read()))
        elif p.stdout:
            base = generator[:-len(".py")]
            table = base + ".inc" if os.path.exists(base + ".inc") else base + ".out"
            problems.append(differs(table, p.stdout))
        else:
            problems.append("%s wrote nothing" % generator)
    problems = [p for p in problems if p]
    for p in problems:
        print(p)
    if problems:
        print("run the generator again and check in what it writes")
        return 1
    print("%s: the checked-in output is the generator's" % os.path.basename(generator))
    return 0


if __name__ == "__main__":
    sys.exit(main())
