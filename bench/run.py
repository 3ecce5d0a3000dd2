#!/usr/bin/env python3
"""Whole-process throughput of every mode: builds its corpora (CJK-dense and
mostly-ASCII, Big5 and GB, and their seven-bit forms) with make_corpus and
qorvin, times each program file-in, /dev/null-out with hyperfine (or repeated
runs when hyperfine is missing), measures peak RSS, and prints one table.

    bench/run.py [--build BUILD] [--mib N] [--runs N]
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def timed_runs(cmd, stdin_path, runs):
    """Median wall seconds of running cmd with stdin from a file."""
    hf = shutil.which("hyperfine")
    if hf:
        with tempfile.NamedTemporaryFile(suffix=".json") as out:
            quoted = " ".join(cmd) + f" < {stdin_path} > /dev/null"
            subprocess.run([hf, "--warmup", "1", "--runs", str(runs), "--export-json", out.name,
                            "--style", "none", "--shell=sh", quoted],
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            return statistics.median(json.load(open(out.name))["results"][0]["times"])
    times = []
    for _ in range(runs):
        with open(stdin_path, "rb") as f, open(os.devnull, "wb") as null:
            t0 = time.perf_counter()
            subprocess.run(cmd, stdin=f, stdout=null, check=True)
            times.append(time.perf_counter() - t0)
    return statistics.median(times)


def peak_rss_kib(cmd, stdin_path):
    """Peak resident set of one run, as /usr/bin/time reports it (the rusage
    of a child forked from here would count this interpreter's pages)."""
    with open(stdin_path, "rb") as f, open(os.devnull, "wb") as null:
        r = subprocess.run(["/usr/bin/time", "-f", "%M", *cmd], stdin=f, stdout=null,
                           stderr=subprocess.PIPE, check=True)
    return int(r.stderr.split()[-1])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    ap.add_argument("--mib", type=int, default=32)
    ap.add_argument("--runs", type=int, default=5)
    a = ap.parse_args()
    q = os.path.join(a.build, "encoder", "qorvin")
    m = os.path.join(a.build, "decoder", "mirtal")
    mk = os.path.join(a.build, "bench", "make_corpus")
    for p in (q, m, mk):
        if not os.access(p, os.X_OK):
            sys.exit(f"{p} is missing: build first (cmake --build {a.build})")

    tmp = tempfile.mkdtemp(prefix="qm-bench-")
    try:
        files = {}
        for kind in ("big5-dense", "big5-mail", "gb-dense", "gb-mail"):
            path = os.path.join(tmp, kind)
            with open(path, "wb") as f:
                subprocess.run([mk, kind, str(a.mib)], stdout=f, check=True)
            files[kind] = path
            seven = path + ".7bit"
            with open(path, "rb") as f, open(seven, "wb") as out:
                subprocess.run([q, "-b7" if kind.startswith("big5") else "-gh"], stdin=f,
                               stdout=out, check=True)
            files[kind + ".7bit"] = seven

        rows = []
        cat_speed = {}
        for kind, path in files.items():
            size = os.path.getsize(path) / (1 << 20)
            cat_speed[kind] = size / timed_runs(["cat"], path, a.runs)
        jobs = []
        for opt in ("-b7", "-bh", "-bo", "-gh", "-g7", "-go"):
            src = "big5" if opt[1] == "b" else "gb"
            for text in ("dense", "mail"):
                jobs.append((f"qorvin {opt}", f"{src}-{text}", [q, opt]))
        for out in ("-b", "-g"):
            for src, enc in (("big5", "-b7"), ("gb", "-gh")):
                for text in ("dense", "mail"):
                    jobs.append((f"mirtal {out}", f"{src}-{text}.7bit ({enc})",
                                 [m, out], f"{src}-{text}.7bit"))
        for job in jobs:
            name, label, cmd = job[:3]
            key = job[3] if len(job) > 3 else label
            path = files[key]
            size = os.path.getsize(path) / (1 << 20)
            speed = size / timed_runs(cmd, path, a.runs)
            rows.append((name, label, speed, speed / cat_speed[key], peak_rss_kib(cmd, path)))

        print(f"corpora of {a.mib} MiB; input MiB/s, median of {a.runs} runs; "
              f"file in, /dev/null out")
        print(f"{'program':14} {'input':26} {'MiB/s':>8} {'x cat':>7} {'peak RSS':>9}")
        for name, label, speed, ratio, rss in rows:
            print(f"{name:14} {label:26} {speed:8.0f} {ratio:7.3f} {rss/1024:7.1f} MiB")
        print("cat: " + ", ".join(f"{k} {v:.0f} MiB/s" for k, v in cat_speed.items()))
    finally:
        shutil.rmtree(tmp)


if __name__ == "__main__":
    main()
