#!/usr/bin/env python3
"""Whole-process throughput of every mode, file in, /dev/null out.

Builds its corpora: real text from Debian's fortunes-zh and manpages-zh
(simplified in GB2312, traditional in Big5, both also in UTF-8), and the
generated ones of make_corpus (CJK-dense and mostly-ASCII mail, Big5 and GB,
in UTF-8 too), each repeated up to --mib, and their seven-bit forms.  Times
each program with hyperfine (or repeated runs when it is missing) beside cat
on the same file in the same run (every encoder mode also with --wrap, the
row after its unwrapped one, and a table of the two's ratios at the end),
measures peak RSS, counts instructions per byte with callgrind on a slice of
each input (where valgrind is installed), and times what a user would run
instead: uconv's HZ converter, Python's hz codec, iconv between the Chinese
codes and UTF-8.  Prints one table; draws
a chart of the real-text rows with --chart.  --parallel measures GNU
parallel over a big file with 1, 2, 4 and 8 jobs instead.

    bench/run.py [--build BUILD] [--mib N] [--runs N] [--no-callgrind]
                 [--callgrind-mib N] [--no-peers] [--only REGEX] [--chart SVG]
                 [--json OUT]
    bench/run.py --parallel [--build BUILD] [--parallel-mib N] [--runs N]
"""
import argparse
import glob
import gzip
import json
import os
import re
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

FORTUNES = "/usr/share/games/fortunes"
MANPAGES = "/usr/share/man"

# A streaming converter through Python's codecs, as a user would write one.
PY_FILTER = """import codecs, sys
src, dst = sys.argv[1], sys.argv[2]
d = codecs.getincrementaldecoder(src)("replace")
e = codecs.getincrementalencoder(dst)("replace")
r, w = sys.stdin.buffer, sys.stdout.buffer
while b := r.read(1 << 16):
    w.write(e.encode(d.decode(b)))
w.write(e.encode(d.decode(b"", True), True))
"""


# taskset and its processor when --cpu is given: on a shared machine a
# program that the scheduler moves between processors ran up to twice as
# long from one run to the next; pinned, its runs agree within a few percent.
PIN = []


# Our programs end with status 3 when the output lost anything (a box, a
# byte written as itself), which the texts have a few of: a run that ends so
# counts, one that ends otherwise stops the bench.
LOST = 3


def timed_runs(cmd, stdin_path, runs, may_fail=False):
    """Median wall seconds of running cmd with stdin from a file."""
    cmd = PIN + list(cmd)
    hf = shutil.which("hyperfine")
    if hf:
        with tempfile.NamedTemporaryFile(suffix=".json") as out:
            quoted = " ".join(shlex.quote(c) for c in cmd) + f" < {shlex.quote(stdin_path)} > /dev/null"
            subprocess.run([hf, "--warmup", "1", "--runs", str(runs), "--export-json", out.name,
                            "--style", "none", "--shell=sh", "-i", quoted],
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            result = json.load(open(out.name))["results"][0]
            codes = set(result.get("exit_codes", [0]))
            if not may_fail and not codes <= {0, LOST}:
                raise subprocess.CalledProcessError(max(codes), quoted)
            return statistics.median(result["times"])
    times = []
    for _ in range(runs):
        with open(stdin_path, "rb") as f, open(os.devnull, "wb") as null:
            t0 = time.perf_counter()
            r = subprocess.run(cmd, stdin=f, stdout=null, stderr=subprocess.DEVNULL)
            times.append(time.perf_counter() - t0)
            if not may_fail and r.returncode not in (0, LOST):
                raise subprocess.CalledProcessError(r.returncode, cmd)
    return statistics.median(times)


def peak_rss_kib(cmd, stdin_path):
    """Peak resident set of one run, as /usr/bin/time reports it (the rusage
    of a child forked from here would count this interpreter's pages)."""
    with open(stdin_path, "rb") as f, open(os.devnull, "wb") as null:
        r = subprocess.run(["/usr/bin/time", "-f", "%M", *cmd], stdin=f, stdout=null,
                           stderr=subprocess.PIPE)
    return int(r.stderr.split()[-1])


def instructions(cmd, stdin_path):
    """Instructions that callgrind counts for one run."""
    with open(stdin_path, "rb") as f:
        r = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", *cmd],
                           stdin=f, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    m = re.search(r"Collected : (\d+)", r.stderr)
    return int(m.group(1)) if m else None


def run_to(cmd, src, dst):
    with open(src, "rb") as f, open(dst, "wb") as out:
        r = subprocess.run(cmd, stdin=f, stdout=out)
    if r.returncode not in (0, LOST):
        raise subprocess.CalledProcessError(r.returncode, cmd)


def repeat_to(data, size):
    """data repeated, cut after a line feed, to about size bytes."""
    if not data:
        return data
    out = data * (size // len(data) + 1)
    cut = out.rfind(b"\n", 0, size)
    return out[:cut + 1 if cut > 0 else size]


def accepts(cmd):
    """Whether the program takes these options (a tiny run succeeds)."""
    r = subprocess.run(cmd, input=b"a\n", stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return r.returncode == 0


COLOUR = re.compile(r"\x1b\[[0-9;]*m")


def fortune_text(names=("chinese", "tang300", "song100")):
    """The fortunes-zh files named, as str, without their terminal colour
    escapes; "" for those not installed."""
    text = ""
    for name in names:
        p = os.path.join(FORTUNES, name)
        if os.path.exists(p):
            text += COLOUR.sub("", open(p, encoding="utf-8", errors="replace").read())
    return text


def manpage_text(lang):
    """The manpages-zh pages of lang (zh_CN, zh_TW), as str."""
    text = []
    for p in sorted(glob.glob(os.path.join(MANPAGES, lang, "man*", "*.gz"))):
        with gzip.open(p) as f:
            text.append(f.read().decode("utf-8", errors="replace"))
    return "".join(text)


def real_texts():
    """Simplified and traditional text, as str, from fortunes-zh and
    manpages-zh; None for what is not installed.  Traditional fortunes are
    OpenCC's s2t of the simplified ones (fortunes-zh has simplified text
    only)."""
    fortunes = fortune_text()
    simp = fortunes + manpage_text("zh_CN")
    trad_fortunes = ""
    if fortunes and shutil.which("opencc"):
        trad_fortunes = subprocess.run(["opencc", "-c", "s2t.json"], input=fortunes.encode(),
                                       stdout=subprocess.PIPE, check=True).stdout.decode()
    trad = trad_fortunes + manpage_text("zh_TW")
    return simp or None, trad or None


def encode_real(text, codec):
    """text in codec, characters it lacks replaced by '?', and how many."""
    lost = 0

    def count(e):
        nonlocal lost
        lost += e.end - e.start
        return ("?" * (e.end - e.start), e.end)

    import codecs
    codecs.register_error("qm_count", count)
    return text.encode(codec, errors="qm_count"), lost


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    ap.add_argument("--mib", type=int, default=32)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--rounds", type=int, default=1,
                    help="time every job this many times over, the median of the rounds")
    ap.add_argument("--no-callgrind", action="store_true", help="skip the instruction counts")
    ap.add_argument("--callgrind-mib", type=float, default=2, help="slice that callgrind reads")
    ap.add_argument("--no-peers", action="store_true", help="skip uconv, Python and iconv")
    ap.add_argument("--only", help="the rows whose program matches this regular expression")
    ap.add_argument("--chart", help="SVG of the real-text rows (needs matplotlib)")
    ap.add_argument("--json", help="write the rows here")
    ap.add_argument("--parallel", action="store_true", help="GNU parallel speed-up instead")
    ap.add_argument("--parallel-mib", type=int, default=256)
    ap.add_argument("--cpu", type=int, help="time every run on this processor (taskset)")
    ap.add_argument("--chart-from", help=argparse.SUPPRESS)  # rows JSON, for --chart alone
    a = ap.parse_args()
    if a.cpu is not None and not a.parallel:
        if not shutil.which("taskset"):
            sys.exit("--cpu needs taskset (util-linux)")
        PIN[:] = ["taskset", "-c", str(a.cpu)]
    if a.chart_from:
        return draw_chart(json.load(open(a.chart_from)), a.chart)
    q = os.path.join(a.build, "encoder", "qorvin")
    m = os.path.join(a.build, "decoder", "mirtal")
    mk = os.path.join(a.build, "bench", "make_corpus")
    for p in (q, m, mk):
        if not os.access(p, os.X_OK):
            sys.exit(f"{p} is missing: build first (cmake --build {a.build})")
    q, m = os.path.abspath(q), os.path.abspath(m)

    tmp = tempfile.mkdtemp(prefix="qm-bench-")
    try:
        if a.parallel:
            return parallel_speedup(a, q, m, mk, tmp)
        whole(a, q, m, mk, tmp)
    finally:
        shutil.rmtree(tmp)


def whole(a, q, m, mk, tmp):
    utf8_in = accepts([q, "-uh"])
    utf8_out = accepts([m, "-u"])
    wrap = accepts([q, "-b7", "--wrap"])
    size = a.mib << 20

    files = {}  # input name -> path
    notes = []
    for kind in ("big5-dense", "big5-mail", "gb-dense", "gb-mail"):
        path = os.path.join(tmp, kind)
        with open(path, "wb") as f:
            subprocess.run([mk, kind, str(a.mib)], stdout=f, check=True)
        files[kind] = path
        with open(path + ".utf8", "wb") as f:  # the same text in UTF-8
            subprocess.run([mk, "utf8-" + kind, str(a.mib)], stdout=f, check=True)
        files["utf8-" + kind] = path + ".utf8"

    simp, trad = real_texts()
    text_bytes = {}  # a real text's length in its file's code
    for name, text, codec in (("real-gb", simp, "gb2312"), ("real-big5", trad, "big5")):
        if text is None:
            notes.append(f"{name}: fortunes-zh / manpages-zh not installed, left out")
            continue
        coded, lost = encode_real(text, codec)
        text_bytes[name], text_bytes["utf8-" + name] = len(coded), len(coded.decode(codec).encode())
        notes.append(f"{name}: {len(text)} characters, {lost} that {codec} lacks written as '?'")
        path = os.path.join(tmp, name)
        open(path, "wb").write(repeat_to(coded, size))
        files[name] = path
        # The UTF-8 rows read the same characters as the coded text.
        open(path + ".utf8", "wb").write(repeat_to(coded.decode(codec).encode(), size))
        files["utf8-" + name] = path + ".utf8"

    for key in [k for k in files if not k.startswith("utf8-")]:
        enc = "-b7" if "big5" in key else "-gh"
        run_to([q, enc], files[key], files[key] + ".7bit")
        files[key + ".7bit"] = files[key] + ".7bit"

    # (program, options, input)
    jobs = []
    inputs = lambda src: [k for k in files if not k.endswith(".7bit") and
                          k.startswith("utf8-") == (src == "u") and
                          (src == "u" or ("big5" in k) == (src == "b"))]
    for opt in ("-b7", "-bh", "-bo", "-gh", "-g7", "-go") + (("-uh", "-u7", "-uo") if utf8_in else ()):
        for key in inputs(opt[1]):
            jobs.append(("qorvin", f"qorvin {opt}", key, [q, opt]))
    if wrap:  # every mode again, wrapped for mail, each row beside its unwrapped one
        wrapped = []
        for group, name, key, cmd in jobs:
            wrapped += [(group, name, key, cmd), (group, name + " --wrap", key, cmd + ["--wrap"])]
        jobs = wrapped
    for out in ("-b", "-g") + (("-u",) if utf8_out else ()):
        for key in [k for k in files if k.endswith(".7bit")]:
            jobs.append(("mirtal", f"mirtal {out}", key, [m, out]))
    if accepts([m, "-g", "--unfold"]):  # the same text, each line feed looked at again
        for out in ("-b", "-g"):
            for key in [k for k in files if k.endswith(".7bit")]:
                jobs.append(("mirtal", f"mirtal {out} --unfold", key, [m, out, "--unfold"]))
    # Phrase-aware conversion on the real texts (the seven-bit ones are -gh's
    # and -b7's): beside OpenCC's s2tw and tw2s on the same text in UTF-8.
    phrase_jobs = []
    if accepts([q, "-g7", "--phrases"]):
        phrase_jobs = [("qorvin", "qorvin -g7 --phrases", "real-gb", [q, "-g7", "--phrases"]),
                       ("qorvin", "qorvin -bh --phrases", "real-big5", [q, "-bh", "--phrases"]),
                       ("mirtal", "mirtal -b --phrases", "real-gb.7bit", [m, "-b", "--phrases"]),
                       ("mirtal", "mirtal -g --phrases", "real-big5.7bit", [m, "-g", "--phrases"])]
        if accepts([q, "-g7", "--phrases=tw"]):  # the Taiwan vocabulary, beside s2twp and tw2sp
            phrase_jobs += [(p, n + "=tw", k, c[:-1] + ["--phrases=tw"]) for p, n, k, c in phrase_jobs]
        jobs += [j for j in phrase_jobs if j[2] in files]
    if not a.no_peers:
        py = os.path.join(tmp, "codec_filter.py")
        open(py, "w").write(PY_FILTER)
        # (name, command, inputs: the real text and the generated CJK-dense)
        gb, gb7, big5 = ["real-gb", "gb-dense"], ["real-gb.7bit", "gb-dense.7bit"], ["real-big5", "big5-dense"]
        u8 = lambda keys: ["utf8-" + k for k in keys]
        peers = []
        # Substituting, as iconv -c skips: uconv stops at the first character
        # it cannot write otherwise (GB 0xA1A4 reads as U+30FB, which its HZ lacks).
        uconv = ["uconv", "--from-callback", "substitute", "--to-callback", "substitute"]
        if shutil.which("uconv"):
            peers += [("uconv -f gb2312 -t hz", uconv + ["-f", "gb2312", "-t", "hz"], gb),
                      ("uconv -f hz -t gb2312", uconv + ["-f", "hz", "-t", "gb2312"], gb7)]
        peers += [("python hz encode", [sys.executable, py, "gb2312", "hz"], gb),
                  ("python hz decode", [sys.executable, py, "hz", "gb2312"], gb7)]
        if shutil.which("iconv"):
            for code, keys in (("GB2312", gb), ("BIG5", big5)):
                peers += [(f"iconv -f {code} -t UTF-8", ["iconv", "-c", "-f", code, "-t", "UTF-8"], keys),
                          (f"iconv -f UTF-8 -t {code}", ["iconv", "-c", "-f", "UTF-8", "-t", code],
                           u8(keys))]
        if shutil.which("opencc"):
            peers += [("opencc -c s2tw.json", ["opencc", "-c", "s2tw.json"], ["utf8-real-gb"]),
                      ("opencc -c tw2s.json", ["opencc", "-c", "tw2s.json"], ["utf8-real-big5"]),
                      ("opencc -c s2twp.json", ["opencc", "-c", "s2twp.json"], ["utf8-real-gb"]),
                      ("opencc -c tw2sp.json", ["opencc", "-c", "tw2sp.json"], ["utf8-real-big5"])]
        for name, cmd, keys in peers:
            jobs += [("peer", name, k, cmd) for k in keys if k in files]

    if a.only:
        jobs = [j for j in jobs if re.search(a.only, j[1])]
    # Each job's runs with cat's on the same file right after them, so that
    # the ratio compares runs a moment apart; with --rounds, every job again
    # in each round and the median of the rounds, which spreads a shared
    # machine's slow minutes over all rows.
    prog_times = [[] for _ in jobs]
    ratios = [[] for _ in jobs]
    cat_times = {key: [] for key in files}
    for _ in range(a.rounds):
        for i, (group, name, key, cmd) in enumerate(jobs):
            runs = a.runs if group != "peer" else max(1, min(a.runs, 3))
            may_fail = group == "peer"
            t = timed_runs(cmd, files[key], runs, may_fail)
            c = timed_runs(["cat"], files[key], a.runs)
            prog_times[i].append(t)
            ratios[i].append(t / c)
            cat_times[key].append(c)
    for key, path in files.items():  # the UTF-8 inputs when the programs take no UTF-8
        if not cat_times[key]:
            cat_times[key].append(timed_runs(["cat"], path, a.runs))
    cat_speed = {key: os.path.getsize(files[key]) / (1 << 20) / statistics.median(t)
                 for key, t in cat_times.items()}

    grind = not a.no_callgrind and shutil.which("valgrind")
    slices = {}
    if grind:
        empty = os.path.join(tmp, "empty")
        open(empty, "wb").close()
        for key, path in files.items():
            data = open(path, "rb").read(int(a.callgrind_mib * (1 << 20)))
            data = data[:data.rfind(b"\n") + 1] or data
            open(path + ".slice", "wb").write(data)
            slices[key] = (path + ".slice", len(data))

    rows = []
    for i, (group, name, key, cmd) in enumerate(jobs):
        path = files[key]
        speed = os.path.getsize(path) / (1 << 20) / statistics.median(prog_times[i])
        ipb = None
        if grind and group != "peer":
            # Start-up cost taken out: an empty run's count is subtracted.
            full, base = instructions(cmd, slices[key][0]), instructions(cmd, empty)
            if full is not None and base is not None:
                ipb = (full - base) / slices[key][1]
        rows.append({"group": group, "program": name, "input": key, "mib_s": speed,
                     "seconds": prog_times[i], "cat_mib_s": cat_speed[key],
                     "x_cat": statistics.median(ratios[i]),
                     "rss_mib": peak_rss_kib(cmd, path) / 1024, "instr_per_byte": ipb})

    print(f"corpora of {a.mib} MiB; input MiB/s, median of {a.runs} runs "
          f"({min(a.runs, 3)} for peers)"
          + (f", median of {a.rounds} rounds" if a.rounds > 1 else "")
          + "; file in, /dev/null out; x cat: the program's time "
          f"over cat's on the same file, timed right after it"
          + (f"; instructions per input byte by callgrind over {a.callgrind_mib:g} MiB, "
             f"start-up taken out" if grind else ""))
    print(f"{'program':24} {'input':22} {'MiB/s':>8} {'x cat':>7} {'peak RSS':>10} {'instr/B':>8}")
    for r in rows:
        ipb = f"{r['instr_per_byte']:8.2f}" if r["instr_per_byte"] is not None else f"{'':8}"
        print(f"{r['program']:24} {r['input']:22} {r['mib_s']:8.0f} {r['x_cat']:7.2f} "
              f"{r['rss_mib']:6.1f} MiB {ipb}")
    print("cat: " + ", ".join(f"{k} {v:.0f} MiB/s" for k, v in cat_speed.items()))
    # What --wrap costs: each wrapped row's time and instructions over its
    # unwrapped row's on the same file.  The two run one after the other in
    # each round, so the time is the median of the rounds' ratios of their
    # times (not of their ratios to cat, which adds the noise of two more
    # timings).
    plain = {(r["program"], r["input"]): r for r in rows}
    pairs = [(plain[(r["program"].removesuffix(" --wrap"), r["input"])], r) for r in rows
             if r["program"].endswith(" --wrap")]
    if pairs:
        print(f"\n{'--wrap over unwrapped':24} {'input':22} {'time':>7} {'instr':>7}")
        for u, r in pairs:
            ins = (f"{r['instr_per_byte'] / u['instr_per_byte']:7.2f}"
                   if r["instr_per_byte"] and u["instr_per_byte"] else f"{'':7}")
            time_ratio = statistics.median(w / t for w, t in zip(r["seconds"], u["seconds"]))
            print(f"{r['program']:24} {r['input']:22} {time_ratio:7.2f} {ins}")
    # The phrase rows against OpenCC on the same text, which it reads in
    # UTF-8: the ratio of the times that each takes for one copy of the text
    # (a seven-bit input holds as many copies as the file it was made of).
    opencc = {r["program"]: r for r in rows if r["program"].startswith("opencc")}

    def seconds_a_copy(r):
        src = r["input"].removesuffix(".7bit")
        copies = os.path.getsize(files[src]) / text_bytes[src]
        return os.path.getsize(files[r["input"]]) / (r["mib_s"] * (1 << 20)) / copies

    for r in rows:
        if "--phrases" not in r["program"]:
            continue
        tw = "p" if r["program"].endswith("=tw") else ""
        peer = opencc.get(("opencc -c s2tw%s.json" if "real-gb" in r["input"]
                           else "opencc -c tw2s%s.json") % tw)
        if peer:
            print(f"{r['program']} on {r['input']}: {seconds_a_copy(peer) / seconds_a_copy(r):.0f} "
                  f"times as fast as {peer['program']} on the same text in UTF-8")
    for n in notes:
        print(n)
    if not utf8_in or not utf8_out or not wrap:
        print("left out (the programs do not take them yet): " + ", ".join(
            n for n, ok in (("-uh -u7 -uo", utf8_in), ("mirtal -u", utf8_out), ("--wrap", wrap))
            if not ok))
    if a.json:
        json.dump({"mib": a.mib, "runs": a.runs, "rounds": a.rounds, "rows": rows,
                   "cat": cat_speed, "notes": notes}, open(a.json, "w"), indent=1)
    if a.chart:
        chart(rows, cat_speed, a.chart, tmp)


def chart(rows, cat_speed, path, tmp):
    """The chart, drawn here or, when this interpreter lacks matplotlib, by
    the system's Python (Debian's python3-matplotlib)."""
    data = {"rows": [r for r in rows if "real" in r["input"]],
            "cat": {k: v for k, v in cat_speed.items() if "real" in k}}
    try:
        import matplotlib  # noqa: F401
    except ImportError:
        sysp = "/usr/bin/python3"
        if not os.path.exists(sysp) or os.path.realpath(sysp) == os.path.realpath(sys.executable):
            print("chart left out: matplotlib is missing (python3-matplotlib)")
            return
        j = os.path.join(tmp, "chart.json")
        json.dump(data, open(j, "w"))
        subprocess.run([sysp, os.path.abspath(__file__), "--chart-from", j, "--chart", path],
                       check=True)
        return
    draw_chart(data, path)


def draw_chart(data, path):
    import matplotlib
    matplotlib.use("svg")
    import matplotlib.pyplot as plt
    matplotlib.rcParams["svg.hashsalt"] = "qm-bench"  # the same file for the same figures
    matplotlib.rcParams["svg.fonttype"] = "none"
    rows = data["rows"]
    labels, speeds, colours = [], [], []
    for key, v in sorted(data["cat"].items(), key=lambda kv: -kv[1]):
        if not key.endswith(".7bit") and not key.startswith("utf8-"):
            labels.append(f"cat  [{key}]")
            speeds.append(v)
            colours.append("#999999")
    colour = {"qorvin": "#1f77b4", "mirtal": "#2ca02c", "peer": "#d62728"}
    for r in rows:
        labels.append(f"{r['program']}  [{r['input']}]")
        speeds.append(r["mib_s"])
        colours.append(colour[r["group"]])
    fig, ax = plt.subplots(figsize=(9, 0.22 * len(labels) + 1.2))
    y = range(len(labels))
    ax.barh(y, speeds, color=colours)
    ax.set_yticks(list(y), labels, fontsize=7)
    ax.invert_yaxis()
    ax.set_xscale("log")
    ax.set_xlabel("MiB/s of input, file in, /dev/null out (log scale)")
    ax.set_title("Real text (fortunes-zh, manpages-zh): qorvin, mirtal, cat and peers", fontsize=9)
    for i, s in enumerate(speeds):
        ax.text(s, i, f" {s:.0f}", va="center", fontsize=6)
    ax.grid(axis="x", which="both", alpha=0.3)
    fig.tight_layout()
    fig.savefig(path, metadata={"Date": None})
    print(f"chart: {path}")


def parallel_speedup(a, q, m, mk, tmp):
    """GNU parallel over one big file: the single process, then 1, 2, 4 and 8
    jobs, for -gh and mirtal -g on its output."""
    if not shutil.which("parallel"):
        sys.exit("GNU parallel is missing (Debian's parallel)")
    size = a.parallel_mib << 20
    simp, _ = real_texts()
    src = os.path.join(tmp, "big.gb")
    if simp:
        open(src, "wb").write(repeat_to(encode_real(simp, "gb2312")[0], size))
        what = "real GB text (fortunes-zh, manpages-zh)"
    else:
        with open(src, "wb") as f:
            subprocess.run([mk, "gb-dense", str(a.parallel_mib)], stdout=f, check=True)
        what = "generated gb-dense"
    seven = src + ".7bit"
    run_to([q, "-gh"], src, seven)
    runs = max(1, min(a.runs, 3))
    print(f"GNU parallel --pipepart --block -1 -k over {os.path.getsize(src) >> 20} MiB of {what}; "
          f"wall seconds, median of {runs}; {os.cpu_count()} processors")
    print(f"{'program':12} {'jobs':>6} {'seconds':>8} {'MiB/s':>7} {'speed-up':>9}")
    for name, cmd, path in (("qorvin -gh", [q, "-gh"], src), ("mirtal -g", [m, "-g"], seven)):
        mib = os.path.getsize(path) / (1 << 20)
        one = timed_runs(cmd, path, runs)
        print(f"{name:12} {'single':>6} {one:8.3f} {mib / one:7.0f} {1:9.2f}")
        for j in (1, 2, 4, 8):
            pcmd = ["parallel", "--pipepart", "-a", path, "--block", "-1", "-k", "-j", str(j), *cmd]
            empty = os.path.join(tmp, "empty")
            open(empty, "wb").close()
            t = timed_runs(pcmd, empty, runs, may_fail=True)  # a job's status 3 is a failure to parallel
            print(f"{name:12} {j:6} {t:8.3f} {mib / t:7.0f} {one / t:9.2f}")


if __name__ == "__main__":
    main()
