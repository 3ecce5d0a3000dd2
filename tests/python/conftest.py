"""What the Python package's tests share: the programs of the build tree as
the reference (their bytes, their status and the counts of their summary
line), real text, and the package itself (run_pytest.py puts the build
tree's copy first on sys.path)."""
import os
import re
import sys

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from qmtools import MIRTAL, QORVIN, run  # noqa: E402

import qorvin_mirtal  # noqa: E402,F401

FORTUNES = "/usr/share/games/fortunes/chinese"
MODES = ["-b7", "-bh", "-bo", "-gh", "-g7", "-go", "-uh", "-u7", "-uo"]
# The modes that take --phrases, and those that take --phrases=tw.
PHRASE_MODES = ["-bh", "-bo", "-g7", "-go", "-uh", "-u7"]
TW_MODES = ["-bh", "-g7", "-uh", "-u7"]


def phrase_options(phrases):
    """The programs' option for phrases=False, True or "tw"."""
    return ["--phrases=tw"] if phrases == "tw" else ["--phrases"] if phrases else []
TARGETS = {"big5": "-b", "gb": "-g", "utf-8": "-u"}

# The parts of the programs' summary line, by the count each gives.
KRV_SUMMARY = {
    "raw": r"(\d+) bytes? (?:was|were) (?:no (?:GB|Big5) character|not UTF-8) and",
    "box_missing": r"(\d+) characters? became the box: (?:GB|Big5|GB and Big5) lacks? (?:it|them)",
    "box_escape": r"(\d+) characters? became the box: (?:its pair|their pairs) would read",
}
MTL_SUMMARY = {
    "bad_pairs": r"(\d+) pairs? names? no character of (?:its|their) code",
    "box_missing": r"(\d+) characters? became the box: (?:GB|Big5) lacks (?:it|them)",
    "cut_lines": r"(\d+) lines? ended inside a section",
    "raw": r"(\d+) bytes? (?:was|were) 8-bit and",
}


class Result:
    """A program's run: its output, its status and the counts of its summary."""

    def __init__(self, r, summary):
        self.out, self.status = r.stdout, r.returncode
        err = r.stderr.decode()
        self.counts = {k: int(m.group(1)) if (m := re.search(p, err)) else 0
                       for k, p in summary.items()}
        assert self.status in (0, 3), err


def qorvin(data, mode, wrap=None, phrases=False):
    args = [mode] + ([f"--wrap={wrap}"] if wrap else []) + phrase_options(phrases)
    return Result(run(QORVIN, args, data), KRV_SUMMARY)


def mirtal(data, to, unfold=False, phrases=False):
    args = [TARGETS[to]] + (["--unfold"] if unfold else []) + phrase_options(phrases)
    return Result(run(MIRTAL, args, data), MTL_SUMMARY)


def counts(stream, summary):
    """The counts of an Encoder or Decoder, by the summary's names."""
    return {k: getattr(stream, k) for k in summary}


def source_code(mode):
    return {"b": "big5", "g": "gb", "u": "utf-8"}[mode.lstrip("-")[0]]


@pytest.fixture(scope="session")
def fortunes():
    """The fortunes of fortunes-zh as str (simplified Chinese)."""
    if not os.path.exists(FORTUNES):
        pytest.skip(f"{FORTUNES} is missing (tools/install-deps.sh installs fortunes-zh)")
    with open(FORTUNES, encoding="utf-8", errors="replace") as f:
        return f.read()


@pytest.fixture(scope="session")
def real_text(fortunes):
    """The fortunes in each source code: GB2312 and UTF-8 as they are, Big5
    as their traditional form (the package's own to_traditional), each
    character that a code lacks written "?" by Python's codecs."""
    trad = qorvin_mirtal.to_traditional(fortunes, phrases=True)
    return {"gb": fortunes.encode("gb2312", "replace"),
            "big5": trad.encode("cp950", "replace"),
            "utf-8": fortunes.encode("utf-8")}
