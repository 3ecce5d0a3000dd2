"""Runs one test file of the Python package with pytest:

    run_pytest.py TEST_FILE package=DIR module=PATH [PYTEST-ARGS...]

DIR (the build tree's python/, which holds qorvin_mirtal/) goes first on
sys.path; PATH is the extension module.  Exits with 77, a skip, when pytest
is missing (a failure when CI asks for every peer, QM_REQUIRE_PEERS=1); a
file that runs no test fails.  A module built with AddressSanitizer (the
sanitizer build) runs with its runtime preloaded, as an uninstrumented
interpreter needs it, and without leak checks, which the interpreter's own
allocations would fail."""
import os
import subprocess
import sys

SKIP = 77


def needs_asan(module):
    """The libraries to preload for module when it links the AddressSanitizer
    runtime (the runtime, then the C++ runtime, whose exceptions the
    sanitizer's interceptors must find at start), else None."""
    try:
        out = subprocess.run(["ldd", module], capture_output=True, text=True).stdout
    except OSError:
        return None
    found = {}
    for line in out.splitlines():
        name, _, rest = line.strip().partition(" => ")
        for lib in ("libasan.so", "libstdc++.so"):
            if name.startswith(lib):
                found[lib] = rest.split(" (")[0]
    if "libasan.so" not in found:
        return None
    return " ".join(found[lib] for lib in ("libasan.so", "libstdc++.so") if lib in found)


def main():
    args = dict(a.split("=", 1) for a in sys.argv[2:] if "=" in a and not a.startswith("-"))
    rest = [a for a in sys.argv[2:] if not ("=" in a and not a.startswith("-"))]
    test_file = sys.argv[1]
    asan = needs_asan(args["module"])
    if asan and asan.split()[0] not in os.environ.get("LD_PRELOAD", ""):
        # The last setting of an option wins.
        options = os.environ.get("ASAN_OPTIONS", "")
        env = dict(os.environ, LD_PRELOAD=asan,
                   ASAN_OPTIONS=(options + ":" if options else "") + "detect_leaks=0")
        os.execve(sys.executable, [sys.executable] + sys.argv, env)
    try:
        import pytest
    except ImportError:
        msg = "pytest is missing (tools/install-deps.sh installs python3-pytest)"
        if os.environ.get("QM_REQUIRE_PEERS") == "1":
            sys.exit(msg)
        print("SKIP:", msg)
        sys.exit(SKIP)
    sys.path.insert(0, args["package"])
    os.environ["PYTHONPATH"] = os.pathsep.join(
        [args["package"]] + [p for p in os.environ.get("PYTHONPATH", "").split(os.pathsep) if p])
    here = os.path.dirname(os.path.abspath(__file__))
    status = pytest.main(["-q", "-p", "no:cacheprovider", "--rootdir", here, test_file] + rest)
    # 5: no test ran, which is no pass.
    sys.exit(1 if status == 5 else int(status))


if __name__ == "__main__":
    main()
