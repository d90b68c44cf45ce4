"""One timed run of a command, shared by bench/run and bench/compile."""
import collections, os, signal, subprocess, tempfile, time

TIME = "/usr/bin/time"

# elapsed: wall-clock seconds, None when the time limit ran out; rss: peak
# resident KB or None; output: standard output as text, stripped.
Result = collections.namedtuple("Result", "elapsed rss output")


def run_once(cmd, cwd, timeout=None):
    """Runs cmd with no input, its errors discarded; /usr/bin/time, when
    installed, gives the peak resident size."""
    rss_file = None
    if os.access(TIME, os.X_OK):
        fd, rss_file = tempfile.mkstemp(prefix="yrl-bench-rss-")
        os.close(fd)
        cmd = [TIME, "-f", "%M", "-o", rss_file] + cmd
    start = time.perf_counter()
    # A session of its own, so that a run past its limit is ended together
    # with the program that /usr/bin/time started.
    p = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         cwd=cwd, start_new_session=True)
    try:
        out, _ = p.communicate(timeout=timeout if timeout and timeout > 0 else None)
        elapsed = time.perf_counter() - start
    except subprocess.TimeoutExpired:
        os.killpg(p.pid, signal.SIGKILL)
        p.communicate()
        out, elapsed = b"", None
    rss = None
    if rss_file:
        try:
            with open(rss_file) as f:
                rss = int(f.read().split()[-1])
        except (OSError, ValueError, IndexError):
            rss = None
        os.unlink(rss_file)
    return Result(elapsed, rss if elapsed is not None else None, out.decode("latin-1").strip())
