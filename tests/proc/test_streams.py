#!/usr/bin/env python3
"""The standard streams of yrl as a person or a supervising script sees them:
the program's output comes before "done - press enter" on a shared pipe,
shows while the program still waits in the event loop, and a failed run
always says why, once."""
import os, select, subprocess, sys, time

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e", "loader"))
import yrbwriter  # noqa: E402
import proclib  # noqa: E402

PROMPT = "done - press enter"

TWO_LINES = """fun main args =
  Secholn "out 1";
  Secholn "out 2";
  0 ;;
"""

DIVIDE = """fun main args =
  Secholn "before";
  Iecholn 1 / strlen "";
  0 ;;
"""

# A program that writes, then waits in the event loop until a file "stop"
# appears in its folder.
WAITER = """var ticks = 0;;
fun tick t =
  set ticks = ticks + 1;
  if ticks == 1 then Secholn "tick 1";
  if (filesize "stop") != nil then (
    timerStop t;
    Secholn "stopping";
    0
  ) else 0 ;;
fun main args =
  timerStart 20 #tick;
  Secholn "ready";
  0 ;;
"""


class Yrl(proclib.Folder):
    command = []

    def run(self, *words, merged=False):
        """(stdout, stderr) of one whole run; with merged, both streams go
        to one pipe and stdout holds everything."""
        p = subprocess.run(Yrl.command + list(words), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT if merged else subprocess.PIPE, cwd=self.dir,
                           timeout=proclib.LIMIT)
        assert p.returncode == 0, "exit status %d" % p.returncode
        return p.stdout.decode("latin-1"), (p.stderr or b"").decode("latin-1")

    def compiled(self, text):
        """The path of the program compiled into a .yrb file by yrl."""
        source = self.source("prog.yrl", text)
        self.run(source, self.path("prog.yrb"))
        assert os.path.exists(self.path("prog.yrb"))
        return self.path("prog.yrb")


def test_output_before_the_prompt():
    y = Yrl()
    out, _ = y.run(y.compiled(TWO_LINES), merged=True)
    proclib.expect_equal(out, "out 1\nout 2\n%s\n" % PROMPT, "compiled run, both streams on one pipe")
    # From source every log channel is open: the prompt is still last.
    out, _ = y.run(y.path("prog.yrl"), merged=True)
    lines = out.splitlines()
    assert lines[-1] == PROMPT, lines[-3:]
    assert "out 1" in lines and "out 2" in lines, lines[-6:]


def test_compiled_failures_say_why():
    y = Yrl()
    out, _ = y.run(y.compiled(DIVIDE), "x", merged=True)
    proclib.expect_equal(out, "before\nDivision by zero (-3)\n%s\n" % PROMPT, "run-time error of a compiled program")
    body = yrbwriter.payload(0, ["Secholn", "nosuchnative"], [], [(1, 1, "int.b 0 ret")])
    yrbwriter.write(y.path("link.yrb"), yrbwriter.yrb(body))
    out, _ = y.run(y.path("link.yrb"), merged=True)
    proclib.expect_equal(out, "Interpreter : cannot link with 'nosuchnative'\nLink error (-8)\n%s\n" % PROMPT,
                         "compiled program that cannot link")


def test_failure_line_once_from_source():
    y = Yrl()
    source = y.source("divide.yrl", DIVIDE)
    quiet = y.source("quiet.yrl", DIVIDE.replace("fun main args =\n", "fun main args =\n  setlogmask 16;\n"))
    logged = y.source("logged.yrl", DIVIDE.replace(
        "fun main args =\n", "fun main args =\n  echosystemfile fileOpenW \"log.txt\";\n"))
    line = "Division by zero (-3)"
    for words in ([source], ["-verbose", source], [quiet], [logged]):
        out, err = y.run(*words)
        proclib.expect_equal(out, "before\n", " ".join(words))
        count = err.splitlines().count(line)
        assert count == 1, "%r written %d times on standard error by %s" % (line, count, " ".join(words))
    with open(y.path("log.txt")) as f:
        assert f.read().splitlines().count(line) == 1, "the system log file keeps its line too"


def read_line(proc, pending, deadline):
    """The next line of the running program's standard output."""
    while b"\n" not in pending[0]:
        left = deadline - time.monotonic()
        assert left > 0, "no line from the running program (got %r)" % pending[0]
        ready, _, _ = select.select([proc.stdout], [], [], left)
        if ready:
            chunk = os.read(proc.stdout.fileno(), 4096)
            assert chunk, "the program ended early (got %r)" % pending[0]
            pending[0] += chunk
    line, pending[0] = pending[0].split(b"\n", 1)
    return line.decode("latin-1")


def test_output_shows_while_the_program_waits():
    y = Yrl()
    open(y.path("stop"), "w").close()   # the compiling run ends at its first tick
    for program in (y.compiled(WAITER), y.path("prog.yrl")):
        if os.path.exists(y.path("stop")):
            os.remove(y.path("stop"))
        with open(y.path("stderr"), "wb") as err:
            proc = subprocess.Popen(Yrl.command + [program], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                    stderr=err, cwd=y.dir)
            try:
                pending = [b""]
                deadline = time.monotonic() + proclib.LIMIT
                proclib.expect_equal(read_line(proc, pending, deadline), "ready", "written by main")
                proclib.expect_equal(read_line(proc, pending, deadline), "tick 1", "written by the first tick")
                assert proc.poll() is None, "the program must still be waiting"
                open(y.path("stop"), "w").close()
                rest = proc.communicate(timeout=proclib.LIMIT)[0]
            finally:
                if proc.poll() is None:
                    proc.kill()
                    proc.wait()
        proclib.expect_equal(pending[0] + rest, b"stopping\n", "written by the last tick")
        assert proc.returncode == 0


def main():
    ap = proclib.parser()
    a = ap.parse_args()
    Yrl.command = a.runner.split() + [os.path.abspath(a.yrl)]
    return proclib.run_tests(globals())


if __name__ == "__main__":
    sys.exit(main())
