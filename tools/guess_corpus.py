"""The installed real Chinese text on which the guess of the input's code is
judged (tools/guess_eval.py): every fortunes-zh file (simplified, with its
terminal colour codes), OpenCC's traditional form of each, every manpages-zh
page (zh_CN simplified, zh_TW traditional) and every zh_CN and zh_TW message
catalogue (as msgunfmt writes it).  These serve as referees only: nothing of
them is shipped."""
import glob
import gzip
import os
import shutil
import subprocess

FORTUNES = "/usr/share/games/fortunes"
MANPAGES = "/usr/share/man"
LOCALE = "/usr/share/locale"


def files():
    """[(name, kind, text)]: kind is "simp" or "trad"; empty when nothing is
    installed."""
    out = []
    opencc = shutil.which("opencc")
    for name in ("chinese", "tang300", "song100"):
        p = os.path.join(FORTUNES, name)
        if not os.path.exists(p):
            continue
        text = open(p, encoding="utf-8", errors="replace").read()
        out.append(("fortunes/" + name, "simp", text))
        if opencc:
            trad = subprocess.run([opencc, "-c", "s2t.json"], input=text.encode(),
                                  stdout=subprocess.PIPE, check=True).stdout.decode()
            out.append(("fortunes/" + name + " (s2t)", "trad", trad))
    for lang, kind in (("zh_CN", "simp"), ("zh_TW", "trad")):
        for p in sorted(glob.glob(os.path.join(MANPAGES, lang, "man*", "*.gz"))):
            with gzip.open(p) as f:
                text = f.read().decode("utf-8", errors="replace")
            out.append((os.path.relpath(p, MANPAGES), kind, text))
    msgunfmt = shutil.which("msgunfmt")
    for lang, kind in (("zh_CN", "simp"), ("zh_TW", "trad")):
        for p in sorted(glob.glob(os.path.join(LOCALE, lang, "LC_MESSAGES", "*.mo"))):
            if not msgunfmt:
                break
            r = subprocess.run([msgunfmt, p], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            if r.returncode == 0:
                out.append((os.path.relpath(p, LOCALE), kind,
                            r.stdout.decode("utf-8", errors="replace")))
    return out


def encode(text, codec):
    """text in codec, each character it lacks as '?'."""
    return text.encode(codec, errors="replace")


def in_gb2312(data):
    """Whether every 8-bit pair of data (GBK) stands where GB2312's codes
    do, leads 0xA1..0xF7 and seconds 0xA1..0xFE, which the GB modes carry
    as they are (GBK's few symbols there, such as 0xA8BD, too)."""
    i = 0
    while i < len(data):
        if data[i] < 0x80:
            i += 1
            continue
        if not (0xA1 <= data[i] <= 0xF7 and i + 1 < len(data) and 0xA1 <= data[i + 1] <= 0xFE):
            return False
        i += 2
    return True


def pieces(data, size=4096):
    """data cut into pieces of at most size bytes, each ending at a line
    feed where the piece has one (a piece of a file, as a reader cuts it)."""
    out = []
    pos = 0
    while pos < len(data):
        end = min(len(data), pos + size)
        if end < len(data):
            lf = data.rfind(b"\n", pos, end)
            if lf >= pos:
                end = lf + 1
        out.append(data[pos:end])
        pos = end
    return out
