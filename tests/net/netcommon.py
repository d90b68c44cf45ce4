"""Helpers of the socket tests: a private network namespace, a free port, a
yrl process running a program text."""
import argparse, os, resource, shutil, socket, subprocess, sys, tempfile, time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from loopback import loopback_up  # noqa: E402


def args():
    ap = argparse.ArgumentParser()
    ap.add_argument("--yrl", required=True)
    ap.add_argument("--flavour", default="release")
    ap.add_argument("--runner", default="", help="emulator that runs yrl")
    a = ap.parse_args()
    if a.runner:
        Yrl.runner = a.runner.split()
    return a


def enter_netns():
    """Re-runs this script inside a new network namespace with only the
    loopback interface up, where the machine allows it (traffic then cannot
    leave the machine, and no other process shares the ports)."""
    if os.environ.get("YRL_TEST_IN_NETNS") == "1":
        loopback_up()
        return
    if not shutil.which("unshare"):
        return
    if subprocess.run(["unshare", "-n", "true"], capture_output=True).returncode != 0:
        return
    env = dict(os.environ, YRL_TEST_IN_NETNS="1")
    cmd = ["unshare", "-n", sys.executable] + sys.argv
    sys.exit(subprocess.run(cmd, env=env).returncode)


def free_port(kind=socket.SOCK_STREAM):
    s = socket.socket(socket.AF_INET, kind)
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def listener(port, timeout=60):
    """A Python server on 127.0.0.1:port for a yrl client to connect to."""
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", port))
    server.listen(1)
    server.settimeout(timeout)
    return server


class Yrl:
    """A running yrl program; stdin is /dev/null, as for every run."""
    runner = []

    def __init__(self, yrl, source, words=(), verbose=False, max_files=None):
        self.dir = tempfile.TemporaryDirectory(prefix="yrl-net-")
        path = os.path.join(self.dir.name, "prog.yrl")
        with open(path, "w") as f:
            f.write(source)
        cmd = Yrl.runner + [yrl] + (["-verbose"] if verbose else []) + [path] + [str(w) for w in words]
        # Files, not pipes: a busy run logs more than a pipe holds, and nobody
        # reads the pipe until the end.
        self.out = open(os.path.join(self.dir.name, "stdout"), "w+b")
        self.err = open(os.path.join(self.dir.name, "stderr"), "w+b")
        def limit():
            if max_files:
                resource.setrlimit(resource.RLIMIT_NOFILE, (max_files, max_files))
        self.proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=self.out,
                                     stderr=self.err, cwd=self.dir.name, preexec_fn=limit)

    def finish(self, timeout=60):
        def read(f):
            f.seek(0)
            return f.read()
        try:
            self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            out, err = read(self.out), read(self.err)
            raise AssertionError("yrl did not end by itself\n--- stdout\n%s\n--- stderr\n%s"
                                 % (out.decode("latin-1"), err.decode("latin-1")[-4000:]))
        out, err = read(self.out), read(self.err)
        self.out.close()
        self.err.close()
        self.dir.cleanup()
        assert self.proc.returncode == 0, "exit status %d\n%s" % (self.proc.returncode, err.decode("latin-1")[-4000:])
        return out.decode("latin-1"), err.decode("latin-1")


def connect(port, attempts=200):
    """Connects to the yrl server, waiting for it to be listening."""
    for _ in range(attempts):
        try:
            return socket.create_connection(("127.0.0.1", port), timeout=10)
        except OSError:
            time.sleep(0.05)
    raise AssertionError("server on port %d never listened" % port)


def cpu_seconds(pid):
    """User and system CPU time the process has used so far."""
    fields = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def expect(actual, wanted, what):
    if actual != wanted:
        raise AssertionError("%s:\n--- expected\n%r\n--- got\n%r" % (what, wanted, actual))
