"""The README's Python examples run as it shows them, on files made here:
a mailbox with HZ and plain messages, a Big5 letter, a folded archive."""
import email.message
import mailbox
import os
import re
import subprocess
import sys

import qorvin_mirtal as qm
from conftest import mirtal, qorvin

SOURCE = os.environ.get("QM_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))


def examples():
    with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
        section = re.search(r"^## Python\n(.*?)^## ", f.read(), re.M | re.S).group(1)
    return re.findall(r"^```python\n(.*?)^```", section, re.M | re.S)


def run(code, cwd):
    r = subprocess.run([sys.executable, "-c", code], cwd=cwd, capture_output=True, text=True)
    assert r.returncode == 0, r.stderr
    return r.stdout


def test_three_examples():
    assert len(examples()) == 3


def test_mailbox_example(tmp_path):
    box = mailbox.mbox(os.fspath(tmp_path / "saved.mbox"))
    for subject, body, charset in [("hz", "中文信\n第二行\n", "HZ-GB-2312"),
                                   ("planes", "傳統 中文\n", "us-ascii"),
                                   ("other", "not for us\n", "utf-8")]:
        m = email.message.EmailMessage()
        m["Subject"] = subject
        m.set_content(qm.encode(body, "-uo") if charset != "utf-8" else body.encode(),
                      "text", "plain", cte="7bit", params={"charset": charset})
        box.add(m)
    box.flush()
    assert run(examples()[0], tmp_path) == "hz: 中文信\nplanes: 傳統 中文\n"


def test_file_example(tmp_path):
    big5 = "親愛的朋友 頭髮 乾淨\n".encode("big5") * 20
    (tmp_path / "letter.big5").write_bytes(big5)
    run(examples()[1], tmp_path)
    assert (tmp_path / "letter.7bit").read_bytes() == qorvin(big5, "-b7", 76).out
    assert (tmp_path / "letter.gb").read_bytes().decode("gb2312") == \
        "亲爱的朋友 头发 干净\n" * 20


def test_stream_example(tmp_path):
    seven = qorvin(("很长的一行" * 30 + "\n").encode() * 3000, "-uo").out
    folded = b"\n".join(seven[i:i + 76] for i in range(0, len(seven), 76))
    (tmp_path / "archive.7bit").write_bytes(folded)
    out = run(examples()[2], tmp_path)
    want = mirtal(folded, "utf-8", unfold=True)
    assert (tmp_path / "archive.txt").read_bytes() == want.out
    assert out == ("" if want.status == 0 else
                   f"{want.counts['bad_pairs']} pairs of no character, "
                   f"{want.counts['cut_lines']} lines ended inside a section\n")
