"""Helpers of the install tests: the key=value arguments that CMake passes,
the files every installation holds, and the symbols the headers declare."""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from qmtools import BUILD, SKIP, require_tool, run  # noqa: E402,F401

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.environ.get("QM_SOURCE_DIR", os.path.join(HERE, "..", ".."))
LIB = "qorvin-mirtal"
# The shared library's soname number (QM_SOVERSION in cmake/install.cmake).
SOVERSION = "1"


def lib_version(version):
    """The shared object's file version for project version "X.Y.Z": the
    soname's number, then Y.Z, so that the file name begins with the soname."""
    return ".".join([SOVERSION] + version.split(".")[1:])
HEADERS = ["b2g.h", "mirtal.h", "qm_codes.h", "qm_version.h", "qorvin.h"]
# The licences of the data that the generated tables are derived from.
DATA_LICENCES = ["LICENSES/Unicode.txt", "LICENSES/Apache-2.0.txt"]


def take_args():
    """Removes the key=value arguments from sys.argv (unittest reads the rest)
    and returns them as a dict."""
    args = dict(a.split("=", 1) for a in sys.argv[1:] if "=" in a and not a.startswith("-"))
    sys.argv[1:] = [a for a in sys.argv[1:] if not ("=" in a and not a.startswith("-"))]
    return args


# The files of the Python package beside its extension module.
PYTHON_PACKAGE = "qorvin_mirtal"
PYTHON_FILES = ["__init__.py", "__init__.pyi", "py.typed"]


def python_files(args, package=False):
    """The files of the Python package, relative to the prefix, from the
    key=value arguments (python_dir, python_deb_dir, python_module: none when
    the build left the package out)."""
    if "python_module" not in args:
        return set()
    top = args["python_deb_dir" if package else "python_dir"] + "/" + PYTHON_PACKAGE
    return {f"{top}/{f}" for f in PYTHON_FILES + [args["python_module"]]}


def expected_files(libdir, version, package=False, python=frozenset()):
    """Every regular file and symbolic link an installation holds, relative to
    its prefix, except the CMake export file per build type (matched apart).
    The licences are LICENSE and those of the data (DATA_LICENCES) from
    source, Debian's copyright file in the package; NOTICE in both; python
    the Python package's files (python_files)."""
    licences = ["copyright"] if package else ["LICENSE"] + DATA_LICENCES
    return set(python) | {
        "bin/qorvin", "bin/mirtal",
        "share/man/man1/qorvin.1.gz", "share/man/man1/mirtal.1.gz",
        f"share/doc/{LIB}/README.md", f"share/doc/{LIB}/NOTICE",
        f"{libdir}/lib{LIB}.a", f"{libdir}/lib{LIB}.so",
        f"{libdir}/lib{LIB}.so.{SOVERSION}", f"{libdir}/lib{LIB}.so.{lib_version(version)}",
        f"{libdir}/pkgconfig/{LIB}.pc",
        f"{libdir}/cmake/QorvinMirtal/QorvinMirtalConfig.cmake",
        f"{libdir}/cmake/QorvinMirtal/QorvinMirtalConfigVersion.cmake",
        f"{libdir}/cmake/QorvinMirtal/QorvinMirtalTargets.cmake",
    } | {f"include/{LIB}/{h}" for h in HEADERS} | {f"share/doc/{LIB}/{f}" for f in licences}


def cache_value(build, key):
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        for line in f:
            if line.startswith(key + ":"):
                return line.split("=", 1)[1].strip()
    raise KeyError(key)


EXPORT_PER_CONFIG = re.compile(r"/cmake/QorvinMirtal/QorvinMirtalTargets-\w+\.cmake$")


def declared_symbols(include_dir):
    """The functions and objects that the installed headers declare with C
    linkage (static inline helpers excluded)."""
    names = set()
    for h in HEADERS:
        with open(os.path.join(include_dir, h)) as f:
            text = re.sub(r"/\*.*?\*/|//[^\n]*", "", f.read(), flags=re.S)
        text = re.sub(r"#[^\n]*", "", text)
        # A declaration: type words, the name, the parameters, ";" (a
        # statement in an inline helper's body has "=" or "return" before).
        for m in re.finditer(r"(?:^|(?<=[;{}]))\s*([\w\s*]+?)\b(\w+)\s*\([^;{}()]*\)\s*;", text):
            if not re.search(r"\breturn\b", m.group(1)):
                names.add(m.group(2))
        for m in re.finditer(r"\bextern\s+const\s+[\w\s]+?\b(\w+)\s*(\[\w*\])?\s*;", text):
            names.add(m.group(1))
    return names


def exported_symbols(shared_object):
    out = subprocess.run(["nm", "-D", "--defined-only", shared_object], capture_output=True,
                         text=True, check=True).stdout
    names = set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[1] != "A":  # "A": the version node itself
            names.add(parts[2].split("@")[0])
    return names
