"""Shared helpers of the command-line tests: where the programs are, how to
run them, and how a test reports a missing peer tool."""
import fcntl
import itertools
import os
import shlex
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import time

BUILD = os.environ.get("QM_BUILD_DIR", os.path.join(os.path.dirname(__file__), "..", "build"))
QORVIN = os.path.join(BUILD, "encoder", "qorvin")
MIRTAL = os.path.join(BUILD, "decoder", "mirtal")
SKIP = 77
# A wrapper for every program run, such as valgrind (tools/memcheck.sh sets it).
WRAP = shlex.split(os.environ.get("QM_WRAP", ""))


def run(prog, args=(), data=b"", **kw):
    return subprocess.run([*WRAP, prog, *args], input=data, capture_output=True, **kw)


def run_in_pieces(prog, args, data, sizes):
    """prog run with data through a pipe in pieces of the sizes given (cycled),
    each written when the program has read the one before, so that every
    read of the program gets one piece: a slow pipe."""
    r_fd, w_fd = os.pipe()
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        p = subprocess.Popen([*WRAP, prog, *args], stdin=r_fd, stdout=out, stderr=err)
        pos = 0
        for size in itertools.cycle(sizes):
            if pos >= len(data):
                break
            os.write(w_fd, data[pos:pos + size])
            pos += size
            # The bytes still in the pipe (FIONREAD on its read end).
            while struct.unpack("i", fcntl.ioctl(r_fd, termios.FIONREAD, b"\0" * 4))[0] and \
                    p.poll() is None:
                time.sleep(0.0002)
        os.close(w_fd)
        os.close(r_fd)
        p.wait()
        out.seek(0)
        err.seek(0)
        return subprocess.CompletedProcess(p.args, p.returncode, out.read(), err.read())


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
