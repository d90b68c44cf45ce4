#!/usr/bin/env python3
"""Files as other programs and the system leave them: folders listed whole
whatever the length of their path, a rename while they are read or a search
bit they lack; a file read again after another process appended to it; the
descriptors of dropped handles given back when an open (file, folder,
socket, accepted connection) runs short of them; a file saved by another
user keeps its owner. Expected listings come from Python's own."""
import os, pwd, resource, select, shutil, socket, stat, subprocess, sys, tempfile, time

sys.dont_write_bytecode = True
import proclib  # noqa: E402

EACH = """fun main args =
  let args -> (dir :: _) in (
    for name in listoffiles dir do Secholn name;
    Secholn "--";
    for name in listofsubdir dir do Secholn name
  );
  0;;
"""

# Lists the folder again and again, printing the count of each listing.
COUNTS = """fun count l = let 0 -> n in (for x in l do set n = n + 1; n);;
fun main args =
  let args -> (dir :: times :: _) in
    for i = 0; i < atoi times do Iecholn count listoffiles dir;
  0;;
"""

# Reads a file to its end, then waits for what another process appends:
# first through fileGetc, then through fileRead.
FOLLOWER = """var f;;
fun byread t =
  let fileRead f 100 -> s in
    if s != nil then (timerStop t; Secho strcat "read " s; 0) else 0;;
fun bygetc t =
  let fileGetc f -> c in
    if c != -1 then (timerStop t; Secholn strcat "getc " itoa c; timerStart 10 #byread; 0) else 0;;
fun main args =
  let args -> (name :: _) in set f = fileOpenR name;
  while (fileGetc f) != -1 do nil;
  Iecholn (fileRead f 10) == nil;
  Secholn "end";
  timerStart 10 #bygetc;
  0;;
"""

# Fills the descriptor table with handles that it drops at once, then
# uses every kind of open; the last one is the server's accept.
DESCRIPTORS = """var server;;
// Opens until no descriptor is left; all of them are garbage on return.
fun fill file =
  let nil -> l in (
    while (let fileOpenR file -> f in if f == nil then 0 else (set l = f :: l; 1)) do nil;
    l != nil
  );;
fun onaccept s tcp =
  Secholn "accepted";
  tcpClose tcp;
  tcpserverDestroy server;
  0;;
fun onudp u data from = 0;;
fun main args =
  let args -> (file :: dir :: port :: _) in (
    let 0 -> failed in (
      for i = 0; i < 3000 do if (fileOpenR file) == nil then set failed = failed + 1;
      Secholn strcat "failed opens " itoa failed
    );
    Iecholn fill file;
    Secholn strcat "fileOpenR " if (fileOpenR file) == nil then "nil" else "open";
    fill file;
    Secholn strcat "load " load file;
    fill file;
    Secholn strcat "save " itoa save "saved" strcat dir "saved.txt";
    fill file;
    Secholn strcat "append " itoa append "+" strcat dir "saved.txt";
    fill file;
    Secholn strcat "filesign " if (filesign file) == nil then "nil" else "signed";
    fill file;
    Secholn strcat "listoffiles " itoa strlen hd listoffiles strcat dir "list/";
    fill file;
    Secholn strcat "udpCreate " if (udpDestroy udpCreate nil #onudp) == nil then "nil" else "made";
    fill file;
    Secholn strcat "tcpOpen " if (tcpClose tcpOpen strcat "127.0.0.1:" port) == nil then "nil" else "made";
    fill file;
    set server = tcpserverCreate (strcat "127.0.0.1:" port) #onaccept;
    Secholn strcat "tcpserverCreate " if server == nil then "nil" else "made";
    fill file;
    Secholn "ready"
  );
  0;;
"""


class Yrl(proclib.Folder):
    command = []
    flavour = "release"

    def run(self, *words, prefix=(), user=None, max_files=None):
        def limit():
            if max_files:
                resource.setrlimit(resource.RLIMIT_NOFILE, (max_files, max_files))
            if user:
                os.setgroups([])
                os.setgid(user.pw_gid)
                os.setuid(user.pw_uid)
        p = subprocess.run(list(prefix) + Yrl.command + list(words), stdin=subprocess.DEVNULL,
                           capture_output=True, cwd=self.dir, timeout=proclib.LIMIT, preexec_fn=limit)
        assert p.returncode == 0, "exit status %d\n%s" % (p.returncode, p.stderr.decode("latin-1")[-2000:])
        return p.stdout.decode("latin-1")

    def start(self, *words, max_files=None):
        def limit():
            if max_files:
                resource.setrlimit(resource.RLIMIT_NOFILE, (max_files, max_files))
        self.err = open(self.path("stderr"), "wb")
        return subprocess.Popen(Yrl.command + list(words), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=self.err, cwd=self.dir, preexec_fn=limit)


def listing(folder):
    """What EACH prints for folder (a path ending in "/"), in sorted order;
    the entries are examined relative to the open folder."""
    fd = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
    try:
        entries = [(e.name, e.is_dir()) for e in os.scandir(fd)]
    finally:
        os.close(fd)
    files = sorted(folder + n for n, d in entries if not d)
    subdirs = sorted(folder + n + "/" for n, d in entries if d)
    return files, subdirs


def printed(out):
    files, _, subdirs = out.partition("--\n")
    return sorted(files.splitlines()), sorted(subdirs.splitlines())


class Lines:
    """The lines of a running program's standard output, as they come."""

    def __init__(self, proc):
        self.proc = proc
        self.pending = b""
        self.deadline = time.monotonic() + 60

    def next(self):
        while b"\n" not in self.pending:
            left = self.deadline - time.monotonic()
            assert left > 0, "no further line from the running program (got %r)" % self.pending
            ready, _, _ = select.select([self.proc.stdout], [], [], left)
            if ready:
                chunk = os.read(self.proc.stdout.fileno(), 4096)
                assert chunk, "the program ended early (got %r)" % self.pending
                self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        return line.decode("latin-1")


def ended(proc, failed):
    """The rest of the output once the program ended by itself; a program
    that failed a check is ended at once."""
    try:
        if failed:
            proc.kill()
        rest = proc.communicate(timeout=proclib.LIMIT)[0]
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    assert failed or proc.returncode == 0, "exit status %d" % proc.returncode
    return rest.decode("latin-1")


def watch(proc, steps):
    """Runs steps(lines) on the running program's output, then gives the
    rest of its output once it ended."""
    try:
        steps(Lines(proc))
    except BaseException:
        ended(proc, True)
        raise
    return ended(proc, False)


def test_listing_of_a_folder_with_a_long_path():
    y = Yrl()
    # A folder whose own path fits the system's limit (4096) while the full
    # paths of its entries pass it; built with relative steps.
    here = os.getcwd()
    folder = os.path.realpath(y.dir)
    try:
        os.chdir(folder)
        while len(folder) < 4029:
            name = "d" * min(200, 4029 - len(folder) - 1)
            os.mkdir(name)
            os.chdir(name)
            folder += "/" + name
        for name in ["s", "a" * 70, "b" * 70, "c" * 200]:
            open(name, "w").close()
        for name in ["x" * 80, "y" * 200]:
            os.mkdir(name)
    finally:
        os.chdir(here)
    assert len(folder) == 4029, len(folder)
    folder += "/"
    files, subdirs = listing(folder)
    assert len(files) == 4 and len(subdirs) == 2, (len(files), len(subdirs))
    got = printed(y.run(y.source("each.yrl", EACH), folder))
    # Shown by their names alone: the folder's path would fill the screen.
    names = [[p[len(folder):] for p in l] for l in got]
    proclib.expect_equal(names, [[p[len(folder):] for p in l] for l in (files, subdirs)],
                         "listings of a folder whose path is 4029 bytes long")
    proclib.expect_equal(got, (files, subdirs), "the listed paths")


def test_listing_while_the_folder_is_renamed():
    y = Yrl()
    # The torture build collects before every allocation: a listing costs
    # the square of its length there.
    count, times = (1000, 3) if Yrl.flavour == "torture" else (20000, 20)
    big = y.path("big")
    os.mkdir(big)
    for k in range(count):
        open(os.path.join(big, "file%05d" % k), "w").close()
    os.mkdir(os.path.join(big, "sub"))
    # Another process moves the folder away and back without pause.
    renamer = subprocess.Popen([sys.executable, "-c", """import os, sys, time
a, b, stop = sys.argv[1:]
while not os.path.exists(stop):
    os.rename(a, b)
    os.rename(b, a)
    time.sleep(0.0002)
""", big, y.path("moved"), y.path("stop")])
    try:
        counts = y.run(y.source("counts.yrl", COUNTS), big + "/", str(times)).split()
    finally:
        open(y.path("stop"), "w").close()
        renamer.wait()
    # A listing that began while the folder was away finds none (nil).
    whole = counts.count(str(count))
    assert whole and whole + counts.count("0") == len(counts), \
        "listings of %d files while the folder is renamed: %s" % (count, " ".join(counts))


def test_listing_of_a_folder_that_may_not_be_searched():
    user = proclib.unprivileged()
    y = Yrl()
    closed = y.path("closed") + "/"
    os.mkdir(closed)
    for name in ["a.txt", "b.txt"]:
        open(closed + name, "w").close()
    os.mkdir(closed + "sub")
    files, subdirs = listing(closed)
    os.chmod(closed, 0o444)
    try:
        got = printed(y.run(y.source("each.yrl", EACH), closed, prefix=user))
    finally:
        os.chmod(closed, 0o755)
    proclib.expect_equal(got, (files, subdirs), "listings of a folder that may be read, not searched")


def test_reads_see_what_another_process_appends():
    y = Yrl()
    log = y.path("log.txt")
    with open(log, "wb") as f:
        f.write(b"first line\n")

    def steps(lines):
        proclib.expect_equal(lines.next(), "1", "fileRead at the end")
        proclib.expect_equal(lines.next(), "end", "the end of the first content")
        with open(log, "ab") as f:
            f.write(b"A")
        proclib.expect_equal(lines.next(), "getc 65", "fileGetc after an append")
        with open(log, "ab") as f:
            f.write(b"more\n")
        proclib.expect_equal(lines.next(), "read more", "fileRead after an append")
    rest = watch(y.start(y.source("follow.yrl", FOLLOWER), log), steps)
    proclib.expect_equal(rest, "", "the rest of the output")


def test_dropped_handles_give_back_their_descriptors():
    y = Yrl()
    target = y.path("data.txt")
    with open(target, "w") as f:
        f.write("data")
    os.makedirs(y.path("list"))
    open(y.path("list/one.txt"), "w").close()
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()

    def steps(lines):
        for want in ["failed opens 0", "1", "fileOpenR open", "load data", "save 0", "append 0", "filesign signed",
                     "listoffiles %d" % len(y.path("list/one.txt")), "udpCreate made", "tcpOpen made",
                     "tcpserverCreate made", "ready"]:
            proclib.expect_equal(lines.next(), want, "with 64 descriptors, all held by dropped handles")
        c = socket.create_connection(("127.0.0.1", port), timeout=60)
        proclib.expect_equal(lines.next(), "accepted", "a connection accepted")
        c.close()
    rest = watch(y.start(y.source("descriptors.yrl", DESCRIPTORS), target, y.dir + "/", str(port), max_files=64),
                 steps)
    proclib.expect_equal(rest, "", "the rest of the output")
    with open(y.path("saved.txt")) as f:
        proclib.expect_equal(f.read(), "saved+", "the saved file")


def test_save_by_another_user_keeps_the_owner():
    if os.geteuid() != 0:
        raise proclib.Skip("not root: no other user to switch to")
    try:
        nobody = pwd.getpwnam("nobody")
    except KeyError:
        raise proclib.Skip("no user nobody here")
    y = Yrl()
    os.chmod(y.dir, 0o777)
    try:
        probe = subprocess.run(["/bin/sh", "-c", 'test -x "$0" && test -w "$1"', Yrl.command[0], y.dir],
                               preexec_fn=lambda: (os.setgroups([]), os.setgid(nobody.pw_gid),
                                                   os.setuid(nobody.pw_uid)),
                               capture_output=True).returncode
    except OSError:
        probe = 1   # nobody may not even run a shell (a root folder only root may enter)
    if probe:
        raise proclib.Skip("nobody may not run %s or write in %s here" % (Yrl.command[0], y.dir))
    shared = y.path("shared.txt")
    with open(shared, "wb") as f:
        f.write(b"root's text\n")
    os.chmod(shared, 0o666)
    before = os.stat(shared)
    src = y.path("content.txt")
    with open(src, "wb") as f:
        f.write(b"written by nobody\n")
    os.chmod(src, 0o644)
    prog = y.source("save.yrl", proclib.SAVE)
    os.chmod(prog, 0o644)
    proclib.expect_equal(y.run(prog, src, shared, user=nobody), "0\n", "save of a root file by nobody")
    after = os.stat(shared)
    with open(shared, "rb") as f:
        proclib.expect_equal(f.read(), b"written by nobody\n", "the saved file")
    proclib.expect_equal((after.st_uid, after.st_gid, stat.S_IMODE(after.st_mode)),
                         (before.st_uid, before.st_gid, 0o666), "owner, group and mode of the saved file")
    # A new file is nobody's, as any file it makes.
    proclib.expect_equal(y.run(prog, src, y.path("new.txt"), user=nobody), "0\n", "save of a new file by nobody")
    proclib.expect_equal(os.stat(y.path("new.txt")).st_uid, nobody.pw_uid, "owner of the new file")


def main():
    a = proclib.parser().parse_args()
    Yrl.command = a.runner.split() + [os.path.abspath(a.yrl)]
    Yrl.flavour = a.flavour
    return proclib.run_tests(globals())


if __name__ == "__main__":
    sys.exit(main())
