"""What the process tests share: their command line (the binary, the
emulator that runs it, the build's flavour) and the check of an expected
value."""
import argparse, os, shutil, subprocess, tempfile

SKIP = 77     # ctest's status for a test that cannot run in this flavour
LIMIT = 240   # seconds for one run: the i386 build runs under qemu

# Writes the content of the file named first into the path named second.
SAVE = """fun main args =
  let args -> (src :: rest) in
  let rest -> (dst :: _) in
  Iecholn save load src dst;
  0;;
"""


class Folder:
    """A test's own temporary folder, where its programs are written."""

    def __init__(self, prefix="yrl-proc-"):
        self.tmp = tempfile.TemporaryDirectory(prefix=prefix)
        self.dir = self.tmp.name

    def path(self, name):
        return os.path.join(self.dir, name)

    def source(self, name, text):
        with open(self.path(name), "w") as f:
            f.write(text)
        return self.path(name)


class Skip(Exception):
    """Raised by a test that cannot run in this build, saying why."""


def unprivileged():
    """The words to put before a command so that file permissions bind it as
    they bind a user who is not root: root (also the root of a user
    namespace) runs it with no capabilities, so its uid 0 is only the owner
    of its files. Checked on a read-only file; raises Skip when there is no
    such way here."""
    prefix = []
    if os.geteuid() == 0:
        setpriv = shutil.which("setpriv")
        if not setpriv:
            raise Skip("no setpriv to run yrl without root's capabilities")
        prefix = [setpriv, "--bounding-set=-all", "--inh-caps=-all", "--"]
    with tempfile.TemporaryDirectory(prefix="yrl-proc-") as d:
        probe = os.path.join(d, "probe")
        open(probe, "wb").close()
        os.chmod(probe, 0o444)
        r = subprocess.run(prefix + ["sh", "-c", 'echo ran; echo x >> "$0"', probe], capture_output=True)
        if r.stdout != b"ran\n" or os.path.getsize(probe):
            raise Skip("no way here to run a process that file permissions bind")
    return prefix


def run_tests(namespace, *args, before=None):
    """Runs every function named test_... of namespace (a module's
    globals()) in name order with args, before() ahead of each; prints a
    line per test. The exit status: 1 when one failed."""
    failed = 0
    for name, test in sorted(namespace.items()):
        if not name.startswith("test_"):
            continue
        if before:
            before()
        try:
            test(*args)
            print("ok " + name)
        except Skip as e:
            print("skip %s: %s" % (name, e))
        except (AssertionError, subprocess.TimeoutExpired) as e:
            failed += 1
            print("FAIL %s: %s" % (name, e))
    return 1 if failed else 0


def parser():
    ap = argparse.ArgumentParser()
    ap.add_argument("--yrl", required=True)
    ap.add_argument("--runner", default="", help="emulator that runs yrl")
    ap.add_argument("--flavour", default="release")
    return ap


def expect_equal(got, want, what):
    assert got == want, "%s:\n--- expected\n%s--- got\n%s---" % (what, want, got)


def no_address_limit(a):
    """True, once said, when the build cannot run under a limit on its
    address space: AddressSanitizer reserves terabytes of it at start-up."""
    if a.flavour != "asan":
        return False
    print("skipped in the asan build: its shadow memory cannot live under a limit on the address space")
    return True
