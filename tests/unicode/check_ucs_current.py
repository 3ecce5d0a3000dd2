#!/usr/bin/env python3
"""Regenerate the Unicode tables into the build tree and compare with the
committed file.

The line naming the versions of the sources is left out of the comparison:
it records what made the committed tables.  When the tables differ, the
recorded and the installed versions are printed, so that a change of the
data (or of the GB/Big5 tables' rules, which give the converted forms) shows
as one.
"""
import difflib
import os
import shutil
import subprocess
import sys

src = os.environ.get("QM_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
build = os.environ.get("QM_BUILD_DIR", ".")
sys.path.insert(0, os.path.join(src, "tools"))
import gen_tables as G  # noqa: E402
import gen_unicode as U  # noqa: E402

if shutil.which("opencc_dict") is None or not os.path.exists(G.UNIHAN):
    print("opencc_dict or the Unihan data is missing (tools/install-deps.sh)")
    sys.exit(77)


def body(path):
    with open(path, encoding="ascii") as f:
        return [ln for ln in f.read().splitlines(True) if not ln.startswith(U.VERSIONS_PREFIX)]


committed = os.path.join(src, "conversion", "ucs_tabl.cpp")
fresh = os.path.join(build, "ucs_tabl.regenerated.cpp")
subprocess.run([sys.executable, os.path.join(src, "tools", "gen_unicode.py"), "-o", fresh],
               check=True)
recorded = U.recorded_versions(committed)
installed = U.recorded_versions(fresh)
if body(committed) != body(fresh):
    sys.stdout.writelines(difflib.unified_diff(body(committed), body(fresh), committed, fresh))
    print("conversion/ucs_tabl.cpp is stale: run " + U.CMD)
    print("  made from:     %s" % recorded)
    print("  installed now: %s" % installed)
    if recorded != installed:
        print("  the sources changed since the tables were made")
    else:
        print("  same sources: the generator or the GB/Big5 tables' rules changed")
    sys.exit(1)
print("tables are current")
if recorded != installed:
    print("(made from %s; installed now: %s)" % (recorded, installed))
