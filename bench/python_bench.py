#!/usr/bin/env python3
"""The Python package beside the programs and its peers, on real text
(fortunes-zh: simplified as GB2312 and UTF-8, its traditional form as Big5),
each repeated to --mib MiB and cut after a line feed:

- encode() and decode() of the whole text in one call, against qorvin and
  mirtal on the same text (file in, /dev/null out): "× program" is the
  program's time over the call's (1.00: as fast);
- the codecs against Python's hz codec on the same GB text: str.encode and
  bytes.decode in one call, and streaming (64 KiB pieces through the
  incremental encoder and decoder), and the engines alone on that text as
  bytes (no str made or read), the most the codecs can reach;
- the phrase conversions against OpenCC's program (opencc -c s2tw.json,
  tw2s.json) on --opencc-mib MiB of the same text in UTF-8: to_traditional
  and to_simplified on str, gb_to_big5 and big5_to_gb on bytes.

Each time is the median of --runs runs; --cpu N pins this process and every
program to processor N (a shared machine needs it for steady figures).

    python3 bench/python_bench.py --build build [--mib 64] [--runs 5] [--cpu N]
"""
import argparse
import codecs
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

FORTUNES = "/usr/share/games/fortunes/chinese"


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--build", default="build")
    ap.add_argument("--mib", type=int, default=64)
    ap.add_argument("--opencc-mib", type=int, default=4)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--cpu", type=int)
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    sys.path.insert(0, os.path.join(build, "python"))
    import qorvin_mirtal as qm

    pin = []
    if args.cpu is not None:
        os.sched_setaffinity(0, {args.cpu})
        pin = ["taskset", "-c", str(args.cpu)]
    qorvin = os.path.join(build, "encoder", "qorvin")
    mirtal = os.path.join(build, "decoder", "mirtal")
    if not os.path.exists(FORTUNES):
        sys.exit(f"{FORTUNES} is missing (tools/install-deps.sh installs fortunes-zh)")
    with open(FORTUNES, encoding="utf-8", errors="replace") as f:
        fortunes = f.read()

    def repeated(data, mib):
        n = mib << 20
        data = (data * (n // len(data) + 1))[:n]
        return data[:data.rfind(b"\n") + 1]

    def median(fn, runs=args.runs):
        times = []
        for _ in range(runs):
            t = time.perf_counter()
            fn()
            times.append(time.perf_counter() - t)
        return statistics.median(times)

    used = []

    def taken(strs):
        """The next of strs, kept in used."""
        used.append(strs.pop())
        return used[-1]

    tmp = tempfile.mkdtemp(prefix="qm-pybench-")
    files = {}

    def file_of(name, data):
        path = os.path.join(tmp, name)
        with open(path, "wb") as f:
            f.write(data)
        files[name] = path
        return path

    def program(cmd, path):
        def run():
            with open(path, "rb") as i:
                r = subprocess.run(pin + cmd, stdin=i, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
            assert r.returncode in (0, 3), cmd
        run()  # the file in the page cache
        return median(run)

    try:
        trad = qm.to_traditional(fortunes, phrases=True)
        texts = {"gb": repeated(fortunes.encode("gb2312", "replace"), args.mib),
                 "big5": repeated(trad.encode("cp950", "replace"), args.mib),
                 "utf-8": repeated(fortunes.encode(), args.mib)}
        for code, data in texts.items():
            file_of(code, data)
        seven = {"HZ (-gh)": qm.encode(texts["gb"], "-gh", errors="replace"),
                 "planes (-b7)": qm.encode(texts["big5"], "-b7", errors="replace")}
        for name, data in seven.items():
            file_of(name, data)

        print(f"## One call of {args.mib} MiB against the program "
              f"(median of {args.runs}; × program: the program's time over the call's)\n")
        print("| call | input | program s | call s | × program |")
        print("|---|---|--:|--:|--:|")
        for mode in ["-b7", "-bh", "-bo", "-gh", "-g7", "-go", "-uh", "-u7", "-uo"]:
            code = {"b": "big5", "g": "gb", "u": "utf-8"}[mode[1]]
            data = texts[code]
            p = program([qorvin, mode], files[code])
            c = median(lambda: qm.encode(data, mode, errors="replace"))
            print(f"| `encode(data, \"{mode}\")` | {code} bytes | {p:.3f} | {c:.3f} | {p / c:.2f} |")
        # A str caches its UTF-8 once asked for it: a new str for every run,
        # kept until the runs are over (freeing the caller's 64 MiB str is
        # no part of the call: its 4 KiB pages cost some milliseconds).
        fresh = [texts["utf-8"].decode() for _ in range(args.runs)]
        p = program([qorvin, "-uo"], files["utf-8"])
        c = median(lambda: qm.encode(taken(fresh), "-uo", errors="replace"))
        del used[:]
        print(f"| `encode(text, \"-uo\")` | str | {p:.3f} | {c:.3f} | {p / c:.2f} |")
        for name, data in seven.items():
            for to, opt in [("big5", "-b"), ("gb", "-g"), ("utf-8", "-u")]:
                p = program([mirtal, opt], files[name])
                c = median(lambda: qm.decode(data, to, errors="replace"))
                print(f"| `decode(data, \"{to}\")` | {name} | {p:.3f} | {c:.3f} | {p / c:.2f} |")

        # The same GB text as str, as both codecs read it.
        hz = seven["HZ (-gh)"]
        gb_text = hz.decode("hz", "replace")
        hz_py = gb_text.encode("hz")
        print(f"\n## The codecs against Python's hz codec, {args.mib} MiB of GB text "
              "(× hz: hz's time over ours)\n")
        print("| operation | hz s | ours s | × hz |")
        print("|---|--:|--:|--:|")
        fresh = [hz.decode("hz", "replace") for _ in range(2 * args.runs)]
        rows = [("str.encode", lambda: gb_text.encode("hz"),
                 lambda: taken(fresh).encode(qm.CODEC), qm.CODEC),
                ("str.encode", lambda: gb_text.encode("hz"),
                 lambda: taken(fresh).encode(qm.HZ_CODEC), qm.HZ_CODEC),
                ("bytes.decode", lambda: hz_py.decode("hz"), lambda: hz.decode(qm.CODEC),
                 qm.CODEC)]

        def streaming_encode(name):
            e = codecs.getincrementalencoder(name)("replace")
            step = 1 << 15  # characters: about 64 KiB of output
            for i in range(0, len(gb_text), step):
                e.encode(gb_text[i:i + step])
            e.encode("", True)

        def streaming_decode(name, data):
            d = codecs.getincrementaldecoder(name)("replace")
            mv = memoryview(data)
            for i in range(0, len(data), 1 << 16):
                d.decode(mv[i:i + (1 << 16)])
            d.decode(b"", True)

        rows += [("streaming encode", lambda: streaming_encode("hz"),
                  lambda: streaming_encode(qm.CODEC), qm.CODEC),
                 ("streaming decode", lambda: streaming_decode("hz", hz_py),
                  lambda: streaming_decode(qm.CODEC, hz), qm.CODEC)]
        # What the engines alone take on the same text, with no str made or
        # read: the most that the codecs can reach.
        gb_utf8 = gb_text.encode()
        rows += [("engine alone: encode(its UTF-8 bytes, \"-uo\")", lambda: gb_text.encode("hz"),
                  lambda: qm.encode(gb_utf8, "-uo", errors="replace"), None),
                 ("engine alone: decode(data, \"gb\")", lambda: hz_py.decode("hz"),
                  lambda: qm.decode(hz, "gb", errors="replace"), None)]
        for what, theirs, ours, name in rows:
            h = median(theirs, max(1, args.runs // 2))
            o = median(ours)
            del used[:]
            label = f"{what} (`{name}`)" if name else what
            print(f"| {label} | {h:.3f} | {o:.3f} | {h / o:.2f} |")

        opencc = shutil.which("opencc")
        print(f"\n## Phrase conversion against OpenCC, {args.opencc_mib} MiB of the text in "
              "UTF-8 (× OpenCC: its time over ours)\n")
        if not opencc:
            print("opencc is missing (tools/install-deps.sh installs it)")
            return
        simp = repeated(fortunes.encode(), args.opencc_mib)
        tradu = repeated(trad.encode(), args.opencc_mib)
        s_path, t_path = file_of("simp", simp), file_of("trad", tradu)
        s_text, t_text = simp.decode(), tradu.decode()
        s_gb = s_text.encode("gb2312", "replace")
        t_big5 = t_text.encode("cp950", "replace")
        print("| direction | ours | OpenCC s | ours s | × OpenCC |")
        print("|---|---|--:|--:|--:|")
        for config, path, calls in [
                ("s2tw", s_path, [("to_traditional(str)",
                                   lambda: qm.to_traditional(s_text, phrases=True)),
                                  ("gb_to_big5(bytes)",
                                   lambda: qm.gb_to_big5(s_gb, phrases=True))]),
                ("tw2s", t_path, [("to_simplified(str)",
                                   lambda: qm.to_simplified(t_text, phrases=True)),
                                  ("big5_to_gb(bytes)",
                                   lambda: qm.big5_to_gb(t_big5, phrases=True))])]:
            cmd = pin + [opencc, "-c", f"{config}.json", "-i", path, "-o", "/dev/null"]
            o = median(lambda: subprocess.run(cmd, check=True), max(1, args.runs // 2))
            for name, call in calls:
                c = median(call)
                print(f"| {config} | `{name}` | {o:.3f} | {c:.4f} | {o / c:.0f} |")
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
