#!/usr/bin/env python3
"""Regenerate the tables into the build tree and compare with the committed file."""
import filecmp
import os
import shutil
import subprocess
import sys

src = os.environ.get("QM_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
build = os.environ.get("QM_BUILD_DIR", ".")
if shutil.which("opencc_dict") is None or not os.path.exists(
        "/usr/share/unicode/Unihan_Variants.txt.bz2"):
    print("opencc_dict or the Unihan data is missing (tools/install-deps.sh)")
    sys.exit(77)

committed = os.path.join(src, "conversion", "b2g_tabl.cpp")
fresh = os.path.join(build, "b2g_tabl.regenerated.cpp")
subprocess.run([sys.executable, os.path.join(src, "tools", "gen_tables.py"), "-o", fresh],
               check=True)
if not filecmp.cmp(committed, fresh, shallow=False):
    subprocess.run(["diff", "-u", committed, fresh])
    print("conversion/b2g_tabl.cpp is stale: run python3 tools/gen_tables.py "
          "-o conversion/b2g_tabl.cpp")
    sys.exit(1)
print("tables are current")
