#!/usr/bin/env python3
"""`save` and the compiled program file replace a file whole through a new
file beside it: what a person sees of the file afterwards is as if it had
been written in place. It keeps its mode (a new file gets the mode the
umask gives a plain create), a symbolic link stays a link and its target
gets the content, a device is written where it is, and nothing is left
beside the file. A file that its user may not write is refused, as the
shell refuses it; root writes it."""
import os, stat, subprocess, sys, tempfile

sys.dont_write_bytecode = True
import proclib  # noqa: E402


class Yrl:
    command = []

    def __init__(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="yrl-proc-")
        self.dir = os.path.join(self.tmp.name, "files")
        self.work = os.path.join(self.tmp.name, "work")
        os.mkdir(self.dir)
        os.mkdir(self.work)

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data, mode=None):
        with open(self.path(name), "wb") as f:
            f.write(data)
        if mode is not None:
            os.chmod(self.path(name), mode)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def run(self, *words, umask=0o022, prefix=()):
        p = subprocess.run(list(prefix) + Yrl.command + list(words), stdin=subprocess.DEVNULL, capture_output=True,
                           cwd=self.work, timeout=proclib.LIMIT, preexec_fn=lambda: os.umask(umask))
        assert p.returncode == 0, "exit status %d" % p.returncode
        return p.stdout.decode("latin-1"), p.stderr.decode("latin-1")

    def save(self, content, target, umask=0o022, prefix=()):
        """What `save` answers when it writes content into target (a name
        of the files folder, or an absolute path)."""
        src = os.path.join(self.work, "content.bin")
        with open(src, "wb") as f:
            f.write(content)
        prog = os.path.join(self.work, "save.yrl")
        with open(prog, "w") as f:
            f.write(proclib.SAVE)
        return self.run(prog, src, self.path(target), umask=umask, prefix=prefix)[0]

    def names(self):
        return sorted(os.listdir(self.dir))


def expect(got, want, what):
    assert got == want, "%s: expected %r, got %r" % (what, want, got)


def mode(path):
    return stat.S_IMODE(os.lstat(path).st_mode)


def test_an_existing_file_keeps_its_mode():
    y = Yrl()
    for name, m in [("a.txt", 0o640), ("b.txt", 0o604), ("c.sh", 0o750), ("d.txt", 0o600)]:
        y.write(name, b"old", m)
        expect(y.save(b"new content", name, umask=0o077), "0\n", "save over " + name)
        expect(y.read(name), b"new content", name)
        expect(mode(y.path(name)), m, "the mode of " + name)
    expect(y.names(), ["a.txt", "b.txt", "c.sh", "d.txt"], "the files")


def test_a_new_file_gets_the_mode_of_a_plain_create():
    y = Yrl()
    for name, umask in [("a.txt", 0o022), ("b.txt", 0o027), ("c.txt", 0o002), ("d.txt", 0o077)]:
        expect(y.save(b"made", name, umask=umask), "0\n", "save into " + name)
        expect(mode(y.path(name)), 0o666 & ~umask, "the mode of %s under umask %03o" % (name, umask))
    # Missing folders are made on the way, as before.
    expect(y.save(b"deep", "new/dir/e.txt"), "0\n", "save into new folders")
    expect(y.read("new/dir/e.txt"), b"deep", "the file in new folders")
    expect(y.names(), ["a.txt", "b.txt", "c.txt", "d.txt", "new"], "the files")


def test_a_symbolic_link_stays_and_its_target_is_replaced():
    y = Yrl()
    os.mkdir(y.path("sub"))
    y.write("sub/target.txt", b"old", 0o640)
    os.symlink("sub/target.txt", y.path("link.txt"))          # relative to the link's folder
    os.symlink(y.path("link.txt"), y.path("chain.txt"))       # a link to a link, absolute
    os.symlink("../sub/target.txt", y.path("sub/up.txt"))     # relative, through ".."
    os.symlink("made.txt", y.path("dangling.txt"))            # to a file still missing
    for name, content in [("link.txt", b"one"), ("chain.txt", b"two"), ("sub/up.txt", b"three")]:
        expect(y.save(content, name), "0\n", "save through " + name)
        expect(y.read("sub/target.txt"), content, "the target after a save through " + name)
    expect(mode(y.path("sub/target.txt")), 0o640, "the target's mode")
    expect(y.save(b"four", "dangling.txt"), "0\n", "save through a link to a missing file")
    expect(y.read("made.txt"), b"four", "the file the dangling link names")
    for name, target in [("link.txt", "sub/target.txt"), ("chain.txt", y.path("link.txt")),
                         ("sub/up.txt", "../sub/target.txt"), ("dangling.txt", "made.txt")]:
        assert os.path.islink(y.path(name)), name + " is no longer a link"
        expect(os.readlink(y.path(name)), target, "the link " + name)
    expect(y.names(), ["chain.txt", "dangling.txt", "link.txt", "made.txt", "sub"], "the files")
    expect(sorted(os.listdir(y.path("sub"))), ["target.txt", "up.txt"], "the files of sub")


def test_a_loop_of_links_and_a_folder_are_refused():
    y = Yrl()
    os.symlink("b", y.path("a"))
    os.symlink("a", y.path("b"))
    os.mkdir(y.path("dir"))
    expect(y.save(b"x", "a"), "-1\n", "save through a loop of links")
    expect(y.save(b"x", "dir"), "-1\n", "save over a folder")
    expect(y.names(), ["a", "b", "dir"], "the files")
    expect(os.listdir(y.path("dir")), [], "the folder")


def test_a_device_is_written_where_it_stands():
    y = Yrl()
    expect(y.save(b"into the void", "/dev/null"), "0\n", "save into /dev/null")
    assert stat.S_ISCHR(os.stat("/dev/null").st_mode), "/dev/null is no longer a device"


def test_the_compiled_file_keeps_its_mode_and_link():
    y = Yrl()
    prog = os.path.join(y.work, "prog.yrl")
    with open(prog, "w") as f:
        f.write('fun main = Secholn "compiled"; 0;;\n')
    y.write("real.yrb", b"old", 0o600)
    os.symlink("real.yrb", y.path("prog.yrb"))
    out, err = y.run(prog, y.path("prog.yrb"))
    assert "Compiler : %s written" % y.path("prog.yrb") in err, err[-2000:]
    assert os.path.islink(y.path("prog.yrb")), "the compiled file's link is gone"
    expect(mode(y.path("real.yrb")), 0o600, "the compiled file's mode")
    expect(y.run(y.path("prog.yrb"))[0], "compiled\n", "the compiled file, run")
    expect(y.names(), ["prog.yrb", "real.yrb"], "the files")


def test_a_read_only_file_is_left_as_it_is():
    user = proclib.unprivileged()
    y = Yrl()
    prog = os.path.join(y.work, "prog.yrl")
    with open(prog, "w") as f:
        f.write('fun main = Secholn "compiled"; 0;;\n')
    for name, m in [("ro.txt", 0o444), ("owner-ro.txt", 0o466), ("none.txt", 0o000)]:
        y.write(name, b"old", m)
        expect(y.save(b"new content", name, prefix=user), "-1\n", "save over %s (mode %03o)" % (name, m))
        os.chmod(y.path(name), 0o644)
        expect(y.read(name), b"old", name)
        os.chmod(y.path(name), m)
        expect(mode(y.path(name)), m, "the mode of " + name)
    y.write("ro.yrb", b"old", 0o444)
    out, err = y.run(prog, y.path("ro.yrb"), prefix=user)
    assert "Compiler : cannot write %s" % y.path("ro.yrb") in err, "no failure told:\n" + err[-2000:]
    expect(y.read("ro.yrb"), b"old", "the read-only compiled file")
    expect(y.names(), ["none.txt", "owner-ro.txt", "ro.txt", "ro.yrb"], "the files")
    # The same user writes the files it may write.
    y.write("rw.txt", b"old", 0o644)
    expect(y.save(b"new content", "rw.txt", prefix=user), "0\n", "save over a writable file")
    expect(y.read("rw.txt"), b"new content", "the writable file")


def test_root_writes_a_read_only_file():
    if os.geteuid() != 0:
        raise proclib.Skip("not run as root")
    y = Yrl()
    y.write("ro.txt", b"old", 0o444)
    expect(y.save(b"new content", "ro.txt"), "0\n", "save by root over a read-only file")
    expect(y.read("ro.txt"), b"new content", "the read-only file")
    expect(mode(y.path("ro.txt")), 0o444, "its mode")
    expect(y.names(), ["ro.txt"], "the files")


def main():
    ap = proclib.parser()
    a = ap.parse_args()
    Yrl.command = a.runner.split() + [os.path.abspath(a.yrl)]
    return proclib.run_tests(globals())


if __name__ == "__main__":
    sys.exit(main())
