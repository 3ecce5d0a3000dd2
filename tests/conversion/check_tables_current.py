#!/usr/bin/env python3
"""Regenerate the tables into the build tree and compare with the committed file.

The line naming the versions of the sources is left out of the comparison:
it records what made the committed tables.  When the tables differ, the
recorded and the installed versions are printed, so that a change of the
data shows as one.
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

if shutil.which("opencc_dict") is None or not os.path.exists(G.UNIHAN):
    print("opencc_dict or the Unihan data is missing (tools/install-deps.sh)")
    sys.exit(77)


def body(path):
    with open(path, encoding="ascii") as f:
        return [ln for ln in f.read().splitlines(True) if not ln.startswith(G.VERSIONS_PREFIX)]


committed = os.path.join(src, "conversion", "b2g_tabl.cpp")
fresh = os.path.join(build, "b2g_tabl.regenerated.cpp")
subprocess.run([sys.executable, os.path.join(src, "tools", "gen_tables.py"), "-o", fresh],
               check=True)
recorded = G.recorded_versions(committed)
installed = G.recorded_versions(fresh)
if body(committed) != body(fresh):
    sys.stdout.writelines(difflib.unified_diff(body(committed), body(fresh), committed, fresh))
    print("conversion/b2g_tabl.cpp is stale: run python3 tools/gen_tables.py "
          "-o conversion/b2g_tabl.cpp")
    print("  made from:     %s" % recorded)
    print("  installed now: %s" % installed)
    if recorded != installed:
        print("  the sources changed since the tables were made")
    sys.exit(1)
print("tables are current")
if recorded != installed:
    print("(made from %s; installed now: %s)" % (recorded, installed))
