"""Shared helpers of the command-line tests: where the programs are, how to
run them, and how a test reports a missing peer tool."""
import os
import shlex
import shutil
import subprocess
import sys

BUILD = os.environ.get("QM_BUILD_DIR", os.path.join(os.path.dirname(__file__), "..", "build"))
QORVIN = os.path.join(BUILD, "encoder", "qorvin")
MIRTAL = os.path.join(BUILD, "decoder", "mirtal")
SKIP = 77
# A wrapper for every program run, such as valgrind (tools/memcheck.sh sets it).
WRAP = shlex.split(os.environ.get("QM_WRAP", ""))


def run(prog, args=(), data=b"", **kw):
    return subprocess.run([*WRAP, prog, *args], input=data, capture_output=True, **kw)


def require_tool(name):
    """The path of a peer tool; a missing one skips the test unless CI asks
    for every peer (QM_REQUIRE_PEERS=1), where it fails."""
    path = shutil.which(name)
    if path:
        return path
    msg = f"peer tool {name!r} is missing (tools/install-deps.sh installs it)"
    if os.environ.get("QM_REQUIRE_PEERS") == "1":
        sys.exit(msg)
    print("SKIP:", msg)
    sys.exit(SKIP)
