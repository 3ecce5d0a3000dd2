"""One GiB of Big5 text through "qorvin -b7 | mirtal -b", and one of UTF-8
text through "qorvin -uo | mirtal -u": it comes back unchanged, and each
program's peak resident memory stays well under 8 MiB and does not grow with
the input (compared with a 1 MiB run).

GNU time measures each program: a child of the test itself would count the
test's own memory, which the kernel carries over into the child's peak.
QM_BIG_BYTES changes the size.  Skipped under QM_WRAP (valgrind would take
hours)."""
import os
import random
import subprocess
import sys
import tempfile
import threading

TESTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
sys.path[:0] = [TESTS, os.path.join(TESTS, "reference")]
from qm_reference import ESCAPE_LIKE_CODES  # noqa: E402
from qmtools import MIRTAL, QORVIN, SKIP, require_tool  # noqa: E402

GIB = 1 << 30
LIMIT_KIB = 8 * 1024
# What a larger input may add to the peak: runs over the same input vary by
# up to about 600 KiB (mirtal -u: 2080 to 2700 KiB over 1 MB and over 32 MiB
# alike), so a margin below that fails on a loaded machine without growth.
GROWTH_KIB = 1024


def block():
    """65521 bytes (a prime, so the reads' boundaries wander through the
    text) of Big5 lines of every length, one of them 40000 bytes without a
    line feed: words of characters, mostly of plane 1 as in running text,
    between ASCII words and tildes."""
    rng = random.Random(2024)

    def char():
        while True:
            hi = rng.randrange(0xA4, 0xC7) if rng.random() < 0.9 else rng.randrange(0xA1, 0xFF)
            lo = rng.choice([rng.randrange(0x40, 0x7F), rng.randrange(0xA1, 0xFF)])
            if hi << 8 | lo not in ESCAPE_LIKE_CODES:
                return bytes([hi, lo])

    out = bytearray()
    while len(out) < 65521:
        end = len(out) + (40000 if not out else rng.randrange(1, 400))
        while len(out) < end:
            if rng.random() < 0.8:
                out += b"".join(char() for _ in range(rng.randrange(1, 30)))
            else:
                out += rng.choice([b" ", b"~", b" ok ", b"~~", b"{x}", b"\t"])
        out += b"\n"
    return bytes(out[:65521])


def utf8_block():
    """The same shape in UTF-8, about 64 KiB of whole characters: hanzi of
    GB2312 and of Big5 level 1 (which the two codes read alike, so that -uo
    and -u give each back as it was), ASCII words and tildes between."""
    rng = random.Random(2025)
    chars = []
    for lead, seconds, enc in ((range(0xB0, 0xF8), range(0xA1, 0xFF), "gb2312"),
                               (range(0xA4, 0xC6), range(0x40, 0x7F), "big5")):
        for h in lead:
            for lo in seconds:
                try:
                    chars.append(bytes([h, lo]).decode(enc))
                except UnicodeDecodeError:
                    pass
    out = []
    size = 0
    while size < 65000:
        if rng.random() < 0.8:
            word = "".join(rng.choice(chars) for _ in range(rng.randrange(1, 30)))
        else:
            word = rng.choice([" ", "~", " ok ", "~~", "\n", "\t"])
        out.append(word)
        size += len(word.encode())
    return "".join(out).encode()


def peak_rss_kib(time_tool, total, data, enc_args, dec_args):
    """Runs the pipeline over `total` bytes of data repeated; returns the peak
    resident size (KiB) of the encoder and of the decoder."""
    tmp = tempfile.mkdtemp()
    rss = [os.path.join(tmp, "qorvin.rss"), os.path.join(tmp, "mirtal.rss")]
    enc = subprocess.Popen([time_tool, "-f", "%M", "-o", rss[0], QORVIN, *enc_args],
                           stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    dec = subprocess.Popen([time_tool, "-f", "%M", "-o", rss[1], MIRTAL, *dec_args],
                           stdin=enc.stdout, stdout=subprocess.PIPE)
    enc.stdout.close()

    def feed():
        for left in range(total, 0, -len(data)):
            enc.stdin.write(data[:left])
        enc.stdin.close()

    writer = threading.Thread(target=feed)
    writer.start()
    n, same = 0, True
    while chunk := dec.stdout.read(len(data)):
        same = same and chunk == data[:len(chunk)]
        n += len(chunk)
    writer.join()
    peaks = []
    for p, path in zip((enc, dec), rss):
        if p.wait() not in (0, 3):  # 3: the Big5 cut at the end is one byte lost
            sys.exit(f"{p.args[-2]} exited with {p.returncode}")
        with open(path) as f:
            peaks.append(int(f.read().split()[-1]))
        os.remove(path)
    os.rmdir(tmp)
    if n != total or not same:
        sys.exit(f"the text did not come back: {n} of {total} bytes, or other bytes")
    return peaks


def main():
    if os.environ.get("QM_WRAP"):
        print("SKIP: not under a wrapper")
        return SKIP
    time_tool = require_tool("time")
    total = int(os.environ.get("QM_BIG_BYTES", GIB))
    big5, utf8 = block(), utf8_block()
    for data, enc_args, dec_args, whole in ((big5, ["-b7"], ["-b"], False),
                                            (utf8, ["-uo"], ["-u"], True)):
        # UTF-8 in whole blocks: a character cut at the end would be no UTF-8.
        size = total - total % len(data) if whole else total
        small = peak_rss_kib(time_tool, (1 << 20) - (1 << 20) % len(data), data, enc_args, dec_args)
        big = peak_rss_kib(time_tool, size, data, enc_args, dec_args)
        for name, s, b in zip(("qorvin " + enc_args[0], "mirtal " + dec_args[0]), small, big):
            print(f"{name}: peak RSS {s} KiB over 1 MiB, {b} KiB over {size} bytes", flush=True)
            if b >= LIMIT_KIB or b - s > GROWTH_KIB:
                sys.exit(f"{name}: peak RSS {b} KiB (limit {LIMIT_KIB}, {s} KiB over 1 MiB)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
