#!/usr/bin/env python3
"""Keeps the documents of docs/ true to yrl.

  docs.py run --yrl YRL DOC...     runs every example program of the documents
  docs.py natives --yrl YRL DOC    compares the native reference with `yrl -dump`
  docs.py update --yrl YRL DOC     rewrites the reference's kind and signature
                                   cells from `yrl -dump`, drops the rows of
                                   natives that are gone and adds rows (with
                                   an empty description) for new ones

Examples. A fenced block whose info string is "yarlo" is a whole program. The
words after "yarlo" are flags: "x11" runs it against a private Xvfb server,
"alsa" with the ALSA configuration that needs no sound card, "net" inside a
private network namespace when the machine allows one, "gl" without the
leak check of the sanitizer build (Mesa keeps some allocations), "slow" skips it in
the collector-torture build. A program holding lines that start with "//>"
runs under the xdrive test tool, those lines being its script; a line
"//$ yrl WORDS" gives the words of the command line after yrl (the program
is saved as example.yrl).
The block must be followed (blank lines between are allowed) by an "output"
block, the exact standard output, and/or then a "stderr" block, lines that
must appear in standard error in that order (each as part of one line).
Other fenced blocks ("text", none) are not run.

Reference. Every row of a table headed "| name | kind | signature | ..."
reads
  | `name` | kind | `signature` | what it does |
where kind is the number of arguments of a function, or "type", "constant",
"field", "constructor" (with an argument) or "constant constructor"; a type
row names the type in both the name and the signature cells.

Checks. Every row of a table headed "| native | statement | output |" (an
optional fourth column "standard error") is a program too, run like the
examples: the statement, in backticks, becomes the body of `main`, followed
by "0"; items written before a ";;" in it (functions, types) come before
`main`. The output cell, in backticks, is the exact standard output, one line;
the standard-error cell, when not empty, a line that must appear there. A
block whose info string is "yarlo prelude" is put before every such program:
it holds the helpers and data that several rows share. Pipes inside a cell
are written "\\|". `docs.py natives` also requires each native that a check
row names to have a row in the reference.
"""
import argparse, concurrent.futures, os, re, shlex, subprocess, sys, tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests"))
from run_e2e import alsa_config, display_env, netns_prefix, start_xvfb  # noqa: E402

KINDS = {-1: "type", -2: "constant", -3: "field", -4: "constructor", -5: "constant constructor"}
CODES = {v: k for k, v in KINDS.items()}

# ---------------------------------------------------------------- tables

def split_cells(line):
    """The cells of a Markdown table row, "\\|" read as a pipe inside a cell."""
    cells, cur, i = [], "", 0
    body = line.strip()
    if body.startswith("|"):
        body = body[1:]
    if body.endswith("|") and not body.endswith("\\|"):
        body = body[:-1]
    while i < len(body):
        if body.startswith("\\|", i):
            cur += "|"
            i += 2
        elif body[i] == "|":
            cells.append(cur.strip())
            cur = ""
            i += 1
        else:
            cur += body[i]
            i += 1
    cells.append(cur.strip())
    return cells


def tables(lines):
    """Each table: (header cells, [(line index, row line)]) for its rows."""
    found, header, rows = [], None, []
    for i, line in enumerate(lines):
        if line.startswith("|"):
            if header is None:
                header, rows = [c.lower() for c in split_cells(line)], []
                found.append((header, rows))
            elif not re.match(r"^\|[-|\s:]*$", line):
                rows.append((i, line))
        else:
            header = None
    return found


def unquote(cell):
    """A cell's code span without its backticks (the cell itself otherwise)."""
    m = re.match(r"^`(.*)`$", cell)
    return m.group(1) if m else cell

# ---------------------------------------------------------------- examples

FENCE = re.compile(r"^```(.*)$")


def read_blocks(path):
    """The fenced blocks of a Markdown file: (line number, info, text)."""
    blocks, cur = [], None
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    for n, line in enumerate(lines, 1):
        m = FENCE.match(line)
        if cur is None:
            if m:
                cur = (n, m.group(1).strip(), [])
            elif line.strip():
                blocks.append((n, None, None))   # prose between blocks
        elif m and not m.group(1).strip():
            blocks.append((cur[0], cur[1], "\n".join(cur[2]) + "\n" if cur[2] else ""))
            cur = None
        else:
            cur[2].append(line)
    if cur is not None:
        sys.exit("%s:%d: fenced block never closed" % (path, cur[0]))
    return blocks


def read_examples(path):
    """Each example: dict(line, flags, source, out, err)."""
    blocks = read_blocks(path)
    examples, errors = [], []
    i = 0
    while i < len(blocks):
        line, info, text = blocks[i]
        i += 1
        if info is None:
            continue
        words = info.split()
        if words[:2] == ["yarlo", "prelude"]:
            continue
        if words[:1] != ["yarlo"]:
            if words[:1] in (["output"], ["stderr"]):
                errors.append("%s:%d: '%s' block without a program before it" % (path, line, words[0]))
            continue
        ex = dict(line=line, flags=words[1:], source=text, out=None, err=None)
        for kind in ("output", "stderr"):
            if i < len(blocks) and blocks[i][1] is not None and blocks[i][1].split()[:1] == [kind]:
                ex["out" if kind == "output" else "err"] = blocks[i][2]
                i += 1
        if ex["out"] is None and ex["err"] is None:
            errors.append("%s:%d: program without an 'output' or 'stderr' block" % (path, line))
        examples.append(ex)
    return examples, errors


CHECK_HEADER = ["native", "statement", "output"]


def check_tables(lines):
    return [rows for header, rows in tables(lines) if header[:3] == CHECK_HEADER]


def read_checks(path):
    """The rows of the check tables as examples, and the natives they name:
    ([example], [(line, [native])], [error])."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    preludes = [text for _, info, text in read_blocks(path)
                if info is not None and info.split()[:2] == ["yarlo", "prelude"]]
    prelude = "".join(preludes)
    examples, named, errors = [], [], []
    for rows in check_tables(lines):
        for i, line in rows:
            cells = split_cells(line)
            if len(cells) < 3:
                errors.append("%s:%d: a check row needs a native, a statement and an output" % (path, i + 1))
                continue
            natives = re.findall(r"`([^`]+)`", cells[0])
            statement, out = unquote(cells[1]), unquote(cells[2])
            err = unquote(cells[3]) if len(cells) > 3 else ""
            items, _, body = statement.rpartition(";;")
            source = "%s%s\nfun main args =\n  %s;\n  0 ;;\n" % (prelude, items + ";;" if items else "", body.strip())
            examples.append(dict(line=i + 1, flags=[], source=source, out=out + "\n",
                                 err=err + "\n" if err else None))
            named.append((i + 1, natives))
            if not natives:
                errors.append("%s:%d: a check row names no native" % (path, i + 1))
    return examples, named, errors


def run_example(a, path, ex):
    """Runs one example; returns None when it passed, else a report."""
    where = "%s:%d" % (os.path.relpath(path), ex["line"])
    if a.flavour == "torture" and "slow" in ex["flags"]:
        return None
    with tempfile.TemporaryDirectory(prefix="yrl-doc-") as tmp:
        prog = os.path.join(tmp, "example.yrl")
        with open(prog, "w", encoding="utf-8") as f:
            f.write(ex["source"])
        # The source's own name, so that messages read as they do for a user;
        # a "//$ yrl ..." line gives the whole command line instead.
        words = ["example.yrl"]
        for line in ex["source"].splitlines():
            if line.startswith("//$ yrl"):
                words = shlex.split(line[len("//$ yrl"):])
        cmd = shlex.split(a.runner) + [a.yrl] + words
        if "//>" in ex["source"]:
            # The tool is built like yrl: it runs under the same emulator.
            cmd = shlex.split(a.runner) + [os.path.join(a.tools, "xdrive"), "example.yrl"] + cmd
        if "net" in ex["flags"]:
            cmd = netns_prefix() + cmd
        env = dict(os.environ)
        env.setdefault("TZ", "UTC")
        xvfb = None
        if "x11" in ex["flags"]:
            xvfb = start_xvfb()
            if not xvfb:
                return "%s: Xvfb could not start" % where
            env.update(display_env(xvfb))
        if "gl" in ex["flags"]:
            # Mesa keeps allocations of a context past its destruction.
            env["ASAN_OPTIONS"] = "detect_leaks=0"
        if "alsa" in ex["flags"]:
            env["ALSA_CONFIG_PATH"] = alsa_config(tmp)
        try:
            p = subprocess.run(cmd, stdin=subprocess.DEVNULL, capture_output=True, cwd=tmp,
                               env=env, timeout=a.timeout)
        except subprocess.TimeoutExpired:
            return "%s: no end after %gs" % (where, a.timeout)
        finally:
            if xvfb:
                xvfb[0].terminate()
                xvfb[0].wait()
    out = p.stdout.decode("latin-1")
    err = p.stderr.decode("latin-1")
    problems = []
    if p.returncode != 0:
        problems.append("exit status %d" % p.returncode)
    if ex["out"] is not None and out != ex["out"]:
        problems.append("standard output differs\n--- expected\n%s--- got\n%s---" % (ex["out"], out))
    if ex["err"] is not None:
        lines = err.splitlines()
        k = 0
        for want in [l for l in ex["err"].splitlines() if l.strip()]:
            while k < len(lines) and want not in lines[k]:
                k += 1
            if k == len(lines):
                problems.append("standard error lacks (in order): %r" % want)
                break
            k += 1
    if not problems:
        return None
    return "%s: %s\n--- stderr (end)\n%s" % (where, "\n".join(problems), err[-3000:])


def cmd_run(a):
    jobs, failures = [], []
    for path in a.docs:
        examples, errors = read_examples(path)
        checks, _, check_errors = read_checks(path)
        failures += errors + check_errors
        jobs += [(path, ex) for ex in examples + checks]
    with concurrent.futures.ThreadPoolExecutor(max_workers=a.jobs) as pool:
        for report in pool.map(lambda j: run_example(a, *j), jobs):
            if report:
                failures.append(report)
    for f in failures:
        print(f)
    print("%d passed, %d failed" % (len(jobs) - len(failures), len(failures)))
    return 1 if failures else 0

# ---------------------------------------------------------------- reference

ROW = re.compile(r"^\|\s*`([^`]*)`\s*\|\s*([^|]*?)\s*\|\s*`([^`]*)`\s*\|(.*)\|\s*$")


def dump(a):
    """The natives as `yrl -dump` lists them: [(name, code, signature)]."""
    with tempfile.TemporaryDirectory(prefix="yrl-dump-") as tmp:
        p = subprocess.run(shlex.split(a.runner) + [a.yrl, "-dump"], stdin=subprocess.DEVNULL,
                           capture_output=True, cwd=tmp, timeout=a.timeout)
    entries = []
    for line in p.stdout.decode("latin-1").splitlines():
        name, code, sig = line.split(";", 2)
        entries.append((name, int(code), sig))
    if not entries:
        sys.exit("yrl -dump listed nothing")
    return entries


def key(name, code, sig):
    return "type " + sig if code == -1 else name


def kind_text(code):
    return str(code) if code >= 0 else KINDS[code]


def reference_lines(lines):
    """The indexes of the rows of the reference tables."""
    return [i for header, rows in tables(lines) if header[:2] == ["name", "kind"] for i, _ in rows]


def parse_rows(lines):
    """The reference rows: {key: (line index, name, code, signature, description)}."""
    rows, errors = {}, []
    for i in reference_lines(lines):
        line = lines[i]
        m = ROW.match(line)
        if not m:
            continue
        name, kind, sig, desc = m.group(1), m.group(2), m.group(3), m.group(4).strip()
        if kind.isdigit():
            code = int(kind)
        elif kind in CODES:
            code = CODES[kind]
        else:
            errors.append("line %d: unknown kind %r" % (i + 1, kind))
            continue
        if code == -1:
            name = ""
        k = key(name, code, sig)
        if k in rows:
            errors.append("line %d: %s described twice" % (i + 1, k))
        rows[k] = (i, name, code, sig, desc)
    return rows, errors


def cmd_natives(a):
    with open(a.docs[0], encoding="utf-8") as f:
        lines = f.read().split("\n")
    rows, errors = parse_rows(lines)
    listed = dump(a)
    seen = set()
    for name, code, sig in listed:
        k = key(name, code, sig)
        seen.add(k)
        if k not in rows:
            errors.append("%s (%s, %s) is not in the reference" % (k, kind_text(code), sig))
            continue
        _, _, dcode, dsig, desc = rows[k]
        if dcode != code or dsig != sig:
            errors.append("line %d: %s is %s `%s` in the reference but %s `%s` in yrl"
                          % (rows[k][0] + 1, k, kind_text(dcode), dsig, kind_text(code), sig))
        if not desc and code != -2:
            errors.append("line %d: %s has no description" % (rows[k][0] + 1, k))
    for k, row in rows.items():
        if k not in seen:
            errors.append("line %d: %s is in the reference but yrl has no such native" % (row[0] + 1, k))
    _, named, _ = read_checks(a.docs[0])
    for line, natives in named:
        for name in natives:
            if name not in rows:
                errors.append("line %d: the check names %s, which the reference does not describe" % (line, name))
    for e in errors:
        print(e)
    print("%d passed, %d failed" % (len(listed) - len(errors), len(errors)))
    if errors:
        print("(tools/docs.py update brings the kinds and signatures up to date; "
              "new natives then need their description)")
    return 1 if errors else 0


def row_text(name, code, sig, desc):
    shown = sig if code == -1 else name
    return "| `%s` | %s | `%s` | %s |" % (shown, kind_text(code), sig, desc)


def cmd_update(a):
    path = a.docs[0]
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    rows, errors = parse_rows(lines)
    for e in errors:
        print(e)
    listed = dump(a)
    keys = [key(*e) for e in listed]
    out = list(lines)
    # Rows in place first, then the dropped ones, then the new ones after the
    # row of the native listed before them.
    for (name, code, sig), k in zip(listed, keys):
        if k in rows:
            i, _, _, _, desc = rows[k]
            out[i] = row_text(name, code, sig, desc)
    gone = {rows[k][0] for k in rows if k not in set(keys)}
    after = {}
    prev = None
    for n, ((name, code, sig), k) in enumerate(zip(listed, keys)):
        if k not in rows:
            anchor = rows[prev][0] if prev in rows else max((r[0] for r in rows.values()), default=len(out) - 1)
            after.setdefault(anchor, []).append(row_text(name, code, sig, ""))
            print("added %s after %s: describe it" % (k, prev))
            following = next((x for x in keys[n + 1:] if x in rows), None)
            if following and prev and not all(ROW.match(l) for l in out[anchor:rows[following][0] + 1]):
                print("  (the next native, %s, is in another table: move the row there if it belongs"
                      " to that family)" % following)
        else:
            prev = k
    result = []
    for i, line in enumerate(out):
        if i not in gone:
            result.append(line)
        else:
            print("dropped the row of line %d" % (i + 1))
        result += after.get(i, [])
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(result))
    return 0


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("command", choices=["run", "natives", "update"])
    ap.add_argument("docs", nargs="+")
    ap.add_argument("--yrl", required=True)
    ap.add_argument("--flavour", default="release")
    ap.add_argument("--runner", default="", help="emulator that runs yrl")
    ap.add_argument("--tools", default="", help="folder of the test tools (xdrive)")
    ap.add_argument("--timeout", type=float, default=240)
    ap.add_argument("--jobs", type=int, default=3)
    a = ap.parse_args()
    a.yrl = os.path.abspath(a.yrl)
    a.tools = os.path.abspath(a.tools) if a.tools else ""
    return {"run": cmd_run, "natives": cmd_natives, "update": cmd_update}[a.command](a)


if __name__ == "__main__":
    sys.exit(main())
