#!/usr/bin/env python3
"""Runs one end-to-end case of yrl and compares what it writes.

A case is a base path B with:
  B.yrl    the program (optional when B.args names everything)
  B.args   optional: the command-line words (shell syntax); default "@".
           "--" separates runs made one after the other in one scratch folder
           (their outputs are concatenated).
           "@" is B.yrl, "@dir" the case folder, "@tmp" the scratch folder
           (also the working directory), "@tools" the folder of test tools
           ("@tools/x" the tool x in it),
           and "@x" (any other name) the file x inside the scratch folder.
  B.out    the exact expected standard output
  B.err    optional: lines that must appear in standard error, in order,
           each as a substring of one line
  B.noerr  optional: texts that must not appear anywhere in standard error
  B.setup  optional: a Python script run first in the scratch folder
           (it builds fixture files); sys.argv[1] is the case folder
  B.env    optional: KEY=VALUE lines added to the environment of yrl
  B.flags  optional words: "slow" skips the case in the torture build,
           "anyout" leaves standard output unchecked (B.out stays empty),
           "x11" runs the case against a private Xvfb server (DISPLAY set;
           XDRIVE_SERVER_PID, its process id, lets the xdrive tool end it;
           Mesa's software renderer kept to SSE4.1 code),
           "alsa" points ALSA at tests/alsa/null.conf, whose devices need
           no sound card (ALSA_CONFIG_PATH set),
           "net" runs yrl in a private network namespace with only the
           loopback interface, where the machine allows one (so that a
           fixed port is free)
Each run of yrl gets /dev/null as standard input and a time limit; yrl's
exit status is always 0, so anything else (a crash) fails the case.
"""
import argparse, os, random, shlex, shutil, subprocess, sys, tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def display_env(xvfb):
    """What a program run against the private server xvfb gets in its environment."""
    return {
        "DISPLAY": xvfb[1],
        # Mesa's software renderer compiles its drawing code for the
        # processor it finds; the AVX2 gathers it then uses fault under
        # qemu-user's emulation of them (never on a real processor).
        "GALLIUM_OVERRIDE_CPU_CAPS": "sse4.1",
        "XDRIVE_SERVER_PID": str(xvfb[0].pid),
    }


def start_xvfb():
    """A private Xvfb on a free display; returns (process, ":N") or None.

    The number is drawn at random rather than the lowest free one: a case
    that kills its server must not find the next case's server under the
    same name while it still tries to connect."""
    draw = random.SystemRandom()
    for _ in range(20):
        r, w = os.pipe()
        try:
            p = subprocess.Popen(["Xvfb", ":%d" % draw.randrange(100, 30000), "-displayfd", str(w),
                                  "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"],
                                 pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        except OSError:
            os.close(r)
            os.close(w)
            return None
        os.close(w)
        number = b""
        with os.fdopen(r, "rb") as f:
            while not number.endswith(b"\n"):
                c = f.read(1)
                if not c:
                    break
                number += c
        if number.strip():
            return p, ":" + number.decode().strip()
        # That display was taken: another number.
        p.kill()
        p.wait()
    return None


def alsa_config(tmp):
    """The configuration that needs no sound card, as a copy in the run's
    scratch folder: ALSA splits its configuration path at white space, and
    the checkout may sit in a folder whose name holds one."""
    return shutil.copy(os.path.join(HERE, "alsa", "null.conf"), tmp)


def netns_prefix():
    """The words that run a command in a new network namespace with the
    loopback interface up, or none where the machine does not allow it."""
    if not shutil.which("unshare"):
        return []
    if subprocess.run(["unshare", "-n", "true"], capture_output=True).returncode != 0:
        return []
    return ["unshare", "-n", sys.executable, os.path.join(HERE, "loopback.py")]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--yrl", required=True)
    ap.add_argument("--case", required=True)
    ap.add_argument("--flavour", default="release")
    ap.add_argument("--tools", default="")
    ap.add_argument("--runner", default="", help="emulator that runs the built programs")
    ap.add_argument("--timeout", type=float, default=240)
    ap.add_argument("--save", default="",
                    help="folder that receives the runs' stdout, stderr and the .yrb files they wrote")
    a = ap.parse_args()
    base = a.case
    folder = os.path.dirname(base)

    def read(ext, binary=False):
        p = base + ext
        if not os.path.exists(p):
            return None
        with open(p, "rb") as f:
            data = f.read()
        return data if binary else data.decode("utf-8")

    flags = (read(".flags") or "").split()
    if a.flavour == "torture" and "slow" in flags:
        print("skipped in the torture build")
        return 77

    with tempfile.TemporaryDirectory(prefix="yrl-e2e-") as tmp:
        setup = base + ".setup"
        if os.path.exists(setup):
            subprocess.run([sys.executable, setup, folder], cwd=tmp, check=True)
        words = shlex.split(read(".args") or "@")
        def subst(w):
            if w == "@":
                return base + ".yrl"
            if w == "@dir":
                return folder
            if w == "@tmp":
                return tmp
            if w == "@tools":
                return a.tools
            if w.startswith("@tools/"):
                return os.path.join(a.tools, w[len("@tools/"):])
            if w.startswith("@") and len(w) > 1:
                return os.path.join(tmp, w[1:])
            return w
        # Words may hold several runs separated by "--" (compile to a file,
        # then run that file): they run in order, their output concatenated.
        groups = [[]]
        for w in words:
            if w == "--":
                groups.append([])
            else:
                groups[-1].append(w)
        commands = []
        for group in groups:
            cmd = [a.yrl] + [subst(w) for w in group]
            if cmd[1:2] and cmd[1].startswith(a.tools + "/") and a.tools:
                cmd = cmd[1:]   # a run may use a test tool instead of yrl
            if a.runner:
                cmd = shlex.split(a.runner) + cmd
            if "net" in flags:
                cmd = netns_prefix() + cmd
            commands.append(cmd)
        env = dict(os.environ)
        env.setdefault("TZ", "UTC")
        for line in (read(".env") or "").splitlines():
            if "=" in line:
                k, v = line.split("=", 1)
                env[k.strip()] = v.strip()
        xvfb = None
        if "x11" in flags:
            xvfb = start_xvfb()
            if not xvfb:
                print("Xvfb could not start")
                return 1
            env.update(display_env(xvfb))
        if "alsa" in flags:
            env["ALSA_CONFIG_PATH"] = alsa_config(tmp)
        try:
            return run_commands(a, base, read, flags, commands, tmp, env)
        finally:
            if xvfb:
                xvfb[0].terminate()
                xvfb[0].wait()


def save_run(folder, out, err, tmp):
    """Keeps what the runs so far wrote, for tools/gccompare.py."""
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "stdout"), "w", encoding="latin-1") as f:
        f.write(out)
    with open(os.path.join(folder, "stderr"), "w", encoding="latin-1") as f:
        f.write(err)
    # Only the programs' own files: a case may name a device or a link as
    # its compiled file (one that never ends).
    for name in os.listdir(tmp):
        path = os.path.join(tmp, name)
        if name.endswith(".yrb") and not os.path.islink(path) and os.path.isfile(path) \
                and os.path.getsize(path) <= 64 << 20:
            shutil.copyfile(path, os.path.join(folder, name))


def run_commands(a, base, read, flags, commands, tmp, env):
    out = err = ""
    ok = True
    for cmd in commands:
        try:
            p = subprocess.run(cmd, stdin=subprocess.DEVNULL, capture_output=True,
                               cwd=tmp, env=env, timeout=a.timeout)
        except subprocess.TimeoutExpired:
            print("TIMEOUT after %gs: %s" % (a.timeout, " ".join(cmd)))
            return 1
        out += p.stdout.decode("latin-1")
        err += p.stderr.decode("latin-1")
        if a.save:
            save_run(a.save, out, err, tmp)
        if p.returncode != 0:
            print("exit status %d (expected 0): %s" % (p.returncode, " ".join(cmd)))
            ok = False
    want = read(".out", binary=True).decode("latin-1")
    if out != want and "anyout" not in flags:
        print("stdout differs")
        print("--- expected\n" + want + "--- got\n" + out + "---")
        ok = False
    want_err = read(".err")
    if want_err is not None:
        lines = err.splitlines()
        i = 0
        for w in [l for l in want_err.splitlines() if l.strip()]:
            while i < len(lines) and w not in lines[i]:
                i += 1
            if i == len(lines):
                print("stderr lacks (in order): %r" % w)
                ok = False
                break
            i += 1
    for w in [l for l in (read(".noerr") or "").splitlines() if l.strip()]:
        if w in err:
            print("stderr holds %r" % w)
            ok = False
    if not ok:
        for cmd in commands:
            print("command: " + " ".join(shlex.quote(c) for c in cmd))
        print("--- stderr\n" + err[-6000:])
        return 1
    return 0

if __name__ == "__main__":
    sys.exit(main())
