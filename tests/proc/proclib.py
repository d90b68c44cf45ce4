"""What the process tests share: their command line (the binary, the
emulator that runs it, the build's flavour) and the check of an expected
value."""
import argparse

SKIP = 77   # ctest's status for a test that cannot run in this flavour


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
