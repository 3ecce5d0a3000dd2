#!/usr/bin/env python3
"""Regenerate a generated source into the build tree and compare it with the
committed file:

    check_generated.py GENERATOR COMMITTED    (e.g. gen_tables conversion/b2g_tabl.cpp)

GENERATOR is a module of tools/ whose command line takes -o FILE.  The line
naming the versions of the sources is left out of the comparison: it records
what made the committed file.  When the files differ, the recorded and the
installed versions are printed, so that a change of the data shows as one.
"""
import difflib
import importlib
import os
import shutil
import subprocess
import sys

src = os.environ.get("QM_SOURCE_DIR", os.path.join(os.path.dirname(__file__), ".."))
build = os.environ.get("QM_BUILD_DIR", ".")
sys.path.insert(0, os.path.join(src, "tools"))
import gen_tables as G  # noqa: E402  (the data both generators read)

name, rel = sys.argv[1], sys.argv[2]
gen = importlib.import_module(name)

if shutil.which("opencc_dict") is None or not os.path.exists(G.UNIHAN):
    print("opencc_dict or the Unihan data is missing (tools/install-deps.sh)")
    sys.exit(77)


def body(path):
    with open(path, encoding="utf-8") as f:
        return [ln for ln in f.read().splitlines(True) if not ln.startswith(G.VERSIONS_PREFIX)]


committed = os.path.join(src, rel)
fresh = os.path.join(build, os.path.basename(rel) + ".regenerated")
subprocess.run([sys.executable, os.path.join(src, "tools", name + ".py"), "-o", fresh], check=True)
recorded = G.recorded_versions(committed)
installed = G.recorded_versions(fresh)
if body(committed) != body(fresh):
    sys.stdout.writelines(difflib.unified_diff(body(committed), body(fresh), committed, fresh))
    print("%s is stale: run python3 tools/%s.py -o %s" % (rel, name, rel))
    print("  made from:     %s" % recorded)
    print("  installed now: %s" % installed)
    if recorded != installed:
        print("  the sources changed since the file was made")
    else:
        print("  same sources: the generator changed (or a table it reads, such as b2g_tabl.cpp)")
    sys.exit(1)
print("%s is current" % rel)
if recorded != installed:
    print("(made from %s; installed now: %s)" % (recorded, installed))
