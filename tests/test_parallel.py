"""GNU parallel cuts a big file after line feeds and runs one program per
piece; since a line feed leaves both programs in their starting state, the
pieces' outputs, kept in order, are byte for byte the single process's.
Checked on a file of 256 MiB (QM_PARALLEL_MIB changes it) for qorvin -gh and
mirtal -g on its output, for qorvin -b7 and mirtal -b, for the UTF-8 modes
when the programs take them, and for the Taiwan vocabulary's conversions
(qorvin -g7 / -bh --phrases=tw and mirtal -b / -g --phrases=tw on the
seven-bit text; a piece whose characters became the box ends with status 3,
and the bytes are still compared), with one block per job (--block -1) and
with many small blocks.  Skipped under QM_WRAP."""
import hashlib
import os
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from qmtools import BUILD, MIRTAL, QORVIN, SKIP, WRAP, require_tool  # noqa: E402

MIB = int(os.environ.get("QM_PARALLEL_MIB", "256"))
MAKE_CORPUS = os.path.join(BUILD, "bench", "make_corpus")


def fallback_text(big5, size):
    """Chinese lines of random characters, ASCII words and tildes, from a
    fixed seed, for a build without the benchmarks' make_corpus: 4 MiB,
    repeated (the cuts fall at other places in each copy)."""
    rng = random.Random(256)
    out = bytearray()
    while len(out) < 4 << 20:
        for _ in range(rng.randrange(0, 60)):
            r = rng.random()
            if r < 0.75:
                hi = rng.randrange(0xA4, 0xC6) if big5 else rng.randrange(0xB0, 0xD7)
                lo = rng.choice([rng.randrange(0x40, 0x7F), rng.randrange(0xA1, 0xFF)]) if big5 \
                    else rng.randrange(0xA1, 0xFF)
                out += bytes([hi, lo])
            else:
                out += rng.choice([b" ", b"~", b"~~", b" 7-bit ", b"\r", b"\xA4"])
        out += b"\n"
    return bytes(out) * (size // len(out) + 1)


def make_input(path, kind):
    if os.access(MAKE_CORPUS, os.X_OK):
        with open(path, "wb") as f:
            subprocess.run([MAKE_CORPUS, kind, str(MIB)], stdout=f, check=True)
        return
    text = fallback_text("big5" in kind, MIB << 20)[: MIB << 20]
    if kind.startswith("utf8-"):
        # Bytes that are no character dropped: U+FFFD, which neither code
        # has, would become the box and end the UTF-8 modes with status 3.
        text = text.decode("big5" if "big5" in kind else "gb2312", errors="ignore").encode()
    open(path, "wb").write(text)


def digest(cmd, stdin_path=None, ok=(0,)):
    """SHA-256 and length of a command's standard output, read as it comes;
    exit statuses other than ok fail (None: any)."""
    h, n = hashlib.sha256(), 0
    with open(stdin_path or os.devnull, "rb") as f:
        p = subprocess.Popen(cmd, stdin=f, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        while chunk := p.stdout.read(1 << 20):
            h.update(chunk)
            n += len(chunk)
        err = p.stderr.read()
        if p.wait() != 0 and ok is not None and p.returncode not in ok:
            sys.exit(f"{cmd} failed ({p.returncode}): {err.decode(errors='replace')}")
    return h.hexdigest(), n


def accepts(prog, *opts):
    r = subprocess.run([prog, *opts], input=b"a\n", capture_output=True)
    return r.returncode == 0


def main():
    if WRAP:
        print("SKIP: too big to run under a wrapper")
        return SKIP
    parallel = require_tool("parallel")
    # (corpus, encoder mode, decoder mode, the converting runs: options of
    # qorvin on the corpus, of mirtal on the seven-bit text)
    cases = [("gb-dense", "-gh", "-g", []), ("big5-dense", "-b7", "-b", [])]
    if accepts(QORVIN, "-uo"):
        cases.append(("utf8-big5-dense", "-uo", "-u" if accepts(MIRTAL, "-u") else "-b", []))
    if accepts(QORVIN, "-g7", "--phrases=tw"):
        cases[0][3].extend([(QORVIN, ["-g7", "--phrases=tw"]), (MIRTAL, ["-b", "--phrases=tw"])])
        cases[1][3].extend([(QORVIN, ["-bh", "--phrases=tw"]), (MIRTAL, ["-g", "--phrases=tw"])])
    failures = []
    with tempfile.TemporaryDirectory(prefix="qm-parallel-") as tmp:
        for kind, enc, dec, converting in cases:
            src = os.path.join(tmp, kind)
            make_input(src, kind)
            seven = src + ".7bit"
            with open(src, "rb") as f, open(seven, "wb") as out:
                subprocess.run([QORVIN, enc], stdin=f, stdout=out, check=True)
            runs = [(QORVIN, [enc], src, (0,)), (MIRTAL, [dec], seven, (0,))]
            runs += [(prog, opts, src if prog == QORVIN else seven, (0, 3))
                     for prog, opts in converting]
            for prog, opts, path, ok in runs:
                single = digest([prog, *opts], path, ok)
                # One block per job, then blocks of 3 MiB: some 85 cuts.
                for block in ("-1", "3M"):
                    cmd = [parallel, "--pipepart", "-a", path, "--block", block, "-k", prog, *opts]
                    # (parallel's status counts the pieces that ended with 3)
                    got = digest(cmd, ok=None if ok != (0,) else (0,))
                    name = f"{os.path.basename(prog)} {' '.join(opts)} on {kind} (--block {block})"
                    if got != single:
                        failures.append(f"{name}: {got[1]} bytes, single process {single[1]}")
                    else:
                        print(f"ok: {name}, {single[1]} bytes")
            os.remove(src)
            os.remove(seven)
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
