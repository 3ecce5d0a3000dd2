"""The committed Unicode tables (conversion/ucs_tabl.cpp) as Python lists,
for the checks beside this file."""
import os
import re

src = os.environ.get("QM_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
EXACT = 0x8000  # the flag of an exact entry, as include/internal/qm_ucs.h has it
text = open(os.path.join(src, "conversion", "ucs_tabl.cpp"), encoding="ascii").read()


def array(name):
    """The values of the table called name."""
    body = re.search(r"\b%s\[\d+\] = \{(.*?)\};" % name, text, re.S).group(1)
    body = re.sub(r"//[^\n]*", "", body)
    return [int(v, 0) for v in re.findall(r"0x[0-9A-F]+|\d+", body)]
