#!/usr/bin/env python3
"""Whole-file writes on a full disk: `save` and the compiled program file
either replace the file whole or leave the old one as it was, with no cut
file and no temporary file beside it.

In a folder closed to new files, a file that may be written is written
where it stands, and only once the disk holds room for the whole content.
An `append` that fails leaves the file at its old length.

The disk is a 1 MB tmpfs mounted in a private mount namespace (unshare -rm,
which needs no root). Where the machine allows no such namespace the test
says so and is skipped (exit status 77)."""
import errno, os, shutil, subprocess, sys, tempfile

sys.dont_write_bytecode = True
import proclib  # noqa: E402


PROGRAM_A = """fun main = Secholn "program a"; 0;;
"""

# A program whose compiled file takes several blocks: a long string
# constant that LZW cannot pack much.
PROGRAM_B = 'fun main = Secholn "%s"; 0;;\n' % "".join(
    "%08x" % ((k * 2654435761) & 0xFFFFFFFF) for k in range(3000))


# Appends the content of the file named first to the path named second.
APPEND = """fun main args =
  let args -> (src :: rest) in
  let rest -> (dst :: _) in
  Iecholn append load src dst;
  0;;
"""


class Disk:
    def __init__(self, mount, scratch, command):
        self.mount = mount
        self.scratch = scratch
        self.command = command

    def path(self, name):
        return os.path.join(self.mount, name)

    def outside(self, name, data):
        """A file of the scratch folder (not on the small disk)."""
        p = os.path.join(self.scratch, name)
        with open(p, "wb") as f:
            f.write(data)
        return p

    def run(self, *words, prefix=()):
        p = subprocess.run(list(prefix) + self.command + list(words), stdin=subprocess.DEVNULL, capture_output=True,
                           cwd=self.scratch, timeout=proclib.LIMIT)
        assert p.returncode == 0, "exit status %d" % p.returncode
        return p.stdout.decode("latin-1"), p.stderr.decode("latin-1")

    def save(self, content, name, prefix=()):
        """What `save` answers when it writes content into the file name of the disk."""
        src = self.outside("content.bin", content)
        prog = self.outside("save.yrl", proclib.SAVE.encode())
        return self.run(prog, src, self.path(name), prefix=prefix)[0]

    def append(self, content, name):
        """What `append` answers when it appends content to the file name of the disk."""
        src = self.outside("content.bin", content)
        prog = self.outside("append.yrl", APPEND.encode())
        return self.run(prog, src, self.path(name))[0]

    def fill(self):
        """Takes every free block of the disk."""
        fd = os.open(self.path("filler"), os.O_WRONLY | os.O_CREAT | os.O_APPEND)
        try:
            while True:
                os.write(fd, b"\xaa" * 4096)
        except OSError as e:
            assert e.errno == errno.ENOSPC, e
        finally:
            os.close(fd)

    def empty(self):
        for name in os.listdir(self.mount):
            if os.path.isdir(self.path(name)):
                os.chmod(self.path(name), 0o755)
                shutil.rmtree(self.path(name))
            else:
                os.remove(self.path(name))

    def content(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def names(self):
        return sorted(os.listdir(self.mount))


def shown(v):
    return "%d bytes %r..." % (len(v), v[:24]) if isinstance(v, bytes) and len(v) > 24 else repr(v)


def expect(got, want, what):
    assert got == want, "%s: expected %s, got %s" % (what, shown(want), shown(got))


def test_save_on_a_full_disk_keeps_the_old_file(d):
    old = b"hello world\n"
    with open(d.path("keep.txt"), "wb") as f:
        f.write(old)
    d.fill()
    expect(d.save(b"0123456789" * 1024, "keep.txt"), "-1\n", "save of 10 KB on a full disk")
    expect(d.content("keep.txt"), old, "the old file")
    expect(d.names(), ["filler", "keep.txt"], "the files of the disk")


def test_save_larger_than_the_disk_leaves_nothing(d):
    old = b"hello world\n"
    with open(d.path("keep.txt"), "wb") as f:
        f.write(old)
    big = bytes(range(256)) * 8192   # 2 MB
    expect(d.save(big, "new.bin"), "-1\n", "save of 2 MB into a new file")
    expect(d.save(big, "keep.txt"), "-1\n", "save of 2 MB over a file")
    expect(d.content("keep.txt"), old, "the old file")
    expect(d.names(), ["keep.txt"], "the files of the disk")
    # With room, the same disk takes a whole file.
    expect(d.save(b"0123456789" * 1024, "keep.txt"), "0\n", "save of 10 KB with room")
    expect(d.content("keep.txt"), b"0123456789" * 1024, "the new file")
    expect(d.names(), ["keep.txt"], "the files of the disk")


def test_compiled_file_on_a_full_disk_keeps_the_old_one(d):
    yrb = d.path("prog.yrb")
    out, err = d.run(d.outside("a.yrl", PROGRAM_A.encode()), yrb)
    expect(out, "program a\n", "the first program")
    assert "Compiler : %s written" % yrb in err, err
    old = d.content("prog.yrb")
    d.fill()
    out, err = d.run(d.outside("b.yrl", PROGRAM_B.encode()), yrb)
    assert "Compiler : cannot write %s" % yrb in err, "no failure told:\n" + err[-2000:]
    expect(d.content("prog.yrb"), old, "the old compiled file")
    expect(d.names(), ["filler", "prog.yrb"], "the files of the disk")
    out, err = d.run(yrb)
    expect(out, "program a\n", "the old compiled file, loaded")


def pattern(n, seed):
    return bytes((k * 131 + seed + (k >> 9)) & 0xFF for k in range(n))


def test_append_on_a_full_disk_keeps_the_old_length(d):
    # The file's last block keeps room for some bytes once the disk is full:
    # an append that needs more writes them, then fails.
    old = pattern(3000, 1)
    with open(d.path("log.bin"), "wb") as f:
        f.write(old)
    d.fill()
    expect(d.append(pattern(40000, 2), "log.bin"), "-1\n", "append of 40 KB on a full disk")
    expect(d.content("log.bin"), old, "the file after the failed append")
    expect(d.append(pattern(500, 3), "log.bin"), "0\n", "append of 500 bytes into the room left")
    expect(d.content("log.bin"), old + pattern(500, 3), "the file after the append")
    expect(d.names(), ["filler", "log.bin"], "the files of the disk")


def closed_folder(d, files):
    """The folder "closed" of the disk holding files (name: content), its
    mode then 555: no new file can be made there, its files stay writable."""
    os.mkdir(d.path("closed"))
    for name, content in files.items():
        with open(d.path("closed/" + name), "wb") as f:
            f.write(content)
    os.chmod(d.path("closed"), 0o555)


def test_a_closed_folder_keeps_its_files_on_a_full_disk(d):
    user = proclib.unprivileged()
    old = pattern(100000, 1)
    closed_folder(d, {"keep.bin": old})
    # (content, answer, the file afterwards); no longer content needs more room
    for content, answer, after in [(pattern(150000, 2), "-1\n", old),
                                   (pattern(100000, 3), "0\n", pattern(100000, 3)),
                                   (pattern(50000, 4), "0\n", pattern(50000, 4)),
                                   (pattern(60000, 5), "-1\n", pattern(50000, 4)),
                                   (b"", "0\n", b"")]:
        d.fill()
        what = "save of %d bytes over %d on a full disk" % (len(content), len(d.content("closed/keep.bin")))
        expect(d.save(content, "closed/keep.bin", prefix=user), answer, what)
        expect(d.content("closed/keep.bin"), after, "the file after the " + what)
        expect(os.listdir(d.path("closed")), ["keep.bin"], "the closed folder")


def test_a_closed_folder_with_room_takes_the_new_content(d):
    user = proclib.unprivileged()
    closed_folder(d, {"grow.bin": pattern(5000, 1), "shrink.bin": pattern(300000, 2)})
    for name, content in [("grow.bin", pattern(400000, 3)), ("shrink.bin", pattern(7000, 4))]:
        expect(d.save(content, "closed/" + name, prefix=user), "0\n", "save into closed/" + name)
        expect(d.content("closed/" + name), content, "closed/" + name)
    expect(sorted(os.listdir(d.path("closed"))), ["grow.bin", "shrink.bin"], "the closed folder")


def test_compiled_file_in_a_closed_folder_on_a_full_disk_keeps_the_old_one(d):
    user = proclib.unprivileged()
    os.mkdir(d.path("closed"))
    yrb = d.path("closed/p.yrb")
    out, err = d.run(d.outside("a.yrl", PROGRAM_A.encode()), yrb)
    expect(out, "program a\n", "the first program")
    old = d.content("closed/p.yrb")
    os.chmod(d.path("closed"), 0o555)
    d.fill()
    out, err = d.run(d.outside("b.yrl", PROGRAM_B.encode()), yrb, prefix=user)
    assert "Compiler : cannot write %s" % yrb in err, "no failure told:\n" + err[-2000:]
    expect(d.content("closed/p.yrb"), old, "the old compiled file")
    expect(os.listdir(d.path("closed")), ["p.yrb"], "the closed folder")
    out, err = d.run(yrb, prefix=user)
    expect(out, "program a\n", "the old compiled file, loaded")


def inside(a):
    """The tests, in the private namespace."""
    scratch = tempfile.mkdtemp(prefix="yrl-proc-")
    mount = os.path.join(scratch, "disk")
    os.mkdir(mount)
    r = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", mount], capture_output=True)
    if r.returncode != 0:
        print("skipped: no tmpfs can be mounted here (%s)" % r.stderr.decode().strip())
        shutil.rmtree(scratch)
        return proclib.SKIP
    work = os.path.join(scratch, "work")
    os.mkdir(work)
    d = Disk(mount, work, a.runner.split() + [os.path.abspath(a.yrl)])
    try:
        return proclib.run_tests(globals(), d, before=d.empty)
    finally:
        subprocess.run(["umount", mount])
        shutil.rmtree(scratch)


def main():
    ap = proclib.parser()
    ap.add_argument("--inside", action="store_true", help="already in the private namespace")
    a = ap.parse_args()
    if a.inside:
        return inside(a)
    unshare = shutil.which("unshare")
    if not unshare or subprocess.run([unshare, "-rm", "true"], capture_output=True).returncode != 0:
        print("skipped: no private mount namespace here (unshare -rm), so no small disk to fill")
        return proclib.SKIP
    sys.stdout.flush()
    return subprocess.run([unshare, "-rm", sys.executable, os.path.abspath(__file__), "--inside",
                           "--yrl", os.path.abspath(a.yrl), "--runner", a.runner]).returncode


if __name__ == "__main__":
    sys.exit(main())
