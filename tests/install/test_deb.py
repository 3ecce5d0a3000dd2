"""The Debian package that cpack -G DEB makes from the build tree: its control
fields, its file list, its control files, what its files hold, and that dpkg
unpacks it into a separate root (never into the system)."""
import glob
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

from installtools import (BUILD, EXPORT_PER_CONFIG, LIB, SOURCE, SOVERSION, cache_value, expected_files,
                          lib_version, python_files, require_tool, run, take_args)

ARGS = take_args()
VERSION = ARGS["version"]
DPKG_DEB = require_tool("dpkg-deb")
ARCH = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True,
                      check=True).stdout.strip()

tmp = deb = None


def debian_fields(paragraph):
    """The fields of a paragraph of Debian's copyright format, each value
    with its continuation lines ("." for an empty line) as lines."""
    fields, name = {}, None
    for line in paragraph.strip("\n").split("\n"):
        if line.startswith((" ", "\t")):
            fields[name] += "\n" + ("" if line == " ." else line[1:].rstrip())
        else:
            name, _, value = line.partition(":")
            fields[name] = value.strip()
    return fields


def generated_sources():
    """The source files whose first line marks them generated: the tables."""
    found = []
    for top, dirs, names in os.walk(SOURCE):
        dirs[:] = [d for d in dirs if not d.startswith((".", "build"))]
        for name in names:
            if name.endswith((".cpp", ".h")):
                with open(os.path.join(top, name), encoding="utf-8", errors="replace") as f:
                    if f.readline().startswith("// GENERATED"):
                        found.append(os.path.relpath(os.path.join(top, name), SOURCE))
    return sorted(found)


def setUpModule():
    global tmp, deb
    tmp = tempfile.mkdtemp(prefix="qm-deb-")
    unittest.addModuleCleanup(shutil.rmtree, tmp, ignore_errors=True)
    config = os.path.join(BUILD, "CPackConfig.cmake")
    subprocess.run([ARGS["cpack"], "-G", "DEB", "--config", config, "-B", os.path.join(tmp, "out")],
                   check=True, capture_output=True)
    deb = os.path.join(tmp, "out", f"{LIB}_{VERSION}_{ARCH}.deb")


def listing():
    """path -> (mode string, link target or None), for files and links only."""
    out = subprocess.run([DPKG_DEB, "-c", deb], capture_output=True, text=True, check=True).stdout
    entries = {}
    for line in out.splitlines():
        mode, owner, _size, _date, _time, rest = line.split(None, 5)
        path, _, target = rest.partition(" -> ")
        if not path.endswith("/"):
            entries[path.removeprefix("./")] = (mode, owner, target or None)
    return entries


class Package(unittest.TestCase):
    def test_control_fields(self):
        def field(name):
            return subprocess.run([DPKG_DEB, "-f", deb, name], capture_output=True, text=True,
                                  check=True).stdout.strip()
        self.assertEqual(field("Package"), LIB)
        self.assertEqual(field("Version"), VERSION)
        self.assertEqual(field("Architecture"), ARCH)
        self.assertEqual(field("Section"), "text")
        self.assertRegex(field("Maintainer"), r"^.+ <[^@ ]+@[^@ ]+>$")
        self.assertEqual(field("Maintainer"), cache_value(BUILD, "QM_PACKAGE_MAINTAINER"))
        self.assertNotRegex(field("Maintainer"), r"@example\.(org|com|net)>")
        self.assertRegex(field("Depends"), r"\blibc6\b")
        summary, *body = field("Description").splitlines()
        self.assertTrue(summary and body, "a summary line and a long description")
        # The Python package's extension module is for one Python version.
        if "python_module" in ARGS:
            self.assertRegex(field("Suggests"), r"^python3 \(>= 3\.\d+\), python3 \(<< 3\.\d+\)$")
        else:
            self.assertEqual(field("Suggests"), "")

    def test_file_list(self):
        entries = listing()
        # The library directory: lib, or a multiarch one below it.
        real = f"lib{LIB}.so.{lib_version(VERSION)}"
        shared = re.compile(rf"usr/(lib(?:/[\w-]+)?)/{re.escape(real)}")
        libs = [m.group(1) for p in entries if (m := shared.fullmatch(p))]
        self.assertEqual(len(libs), 1, entries.keys())
        per_config = {p for p in entries if EXPORT_PER_CONFIG.search(p)}
        self.assertEqual(len(per_config), 1, per_config)
        expected = {"usr/" + p for p in expected_files(libs[0], VERSION, package=True,
                                                       python=python_files(ARGS, package=True))}
        self.assertEqual(set(entries) - per_config, expected)
        for path, (mode, owner, target) in entries.items():
            with self.subTest(path):
                self.assertEqual(owner, "root/root")
                if path.startswith("usr/bin/"):
                    self.assertEqual(mode, "-rwxr-xr-x")
                elif target is None:
                    self.assertIn(mode, ["-rw-r--r--", "-rwxr-xr-x"])
        lib = f"usr/{libs[0]}/lib{LIB}"
        self.assertEqual(entries[f"{lib}.so"][2], f"lib{LIB}.so.{SOVERSION}")
        self.assertEqual(entries[f"{lib}.so.{SOVERSION}"][2], real)

    def test_control_files(self):
        control = os.path.join(tmp, "control")
        subprocess.run([DPKG_DEB, "-e", deb, control], check=True)
        with open(os.path.join(control, "shlibs")) as f:
            self.assertEqual(f.read().strip(), f"lib{LIB} {SOVERSION} {LIB} (>= {VERSION})")
        for script in ["postinst", "postrm"]:
            with open(os.path.join(control, script)) as f:
                self.assertIn("ldconfig", f.read())

    def test_contents(self):
        root = os.path.join(tmp, "x")
        subprocess.run([DPKG_DEB, "-x", deb, root], check=True)
        (pc,) = glob.glob(os.path.join(root, "usr", "lib*", "**", f"{LIB}.pc"), recursive=True)
        with open(pc) as f:
            self.assertIn("prefix=/usr\n", f.read())
        for name in ["qorvin", "mirtal"]:
            with gzip.open(os.path.join(root, "usr/share/man/man1", f"{name}.1.gz")) as z, \
                    open(os.path.join(SOURCE, "docs", f"{name}.1"), "rb") as f:
                self.assertEqual(z.read(), f.read(), name)
        # No file refers to the tree it was built from.
        for path in glob.glob(os.path.join(root, "usr", "**", "*"), recursive=True):
            if re.search(r"\.(cmake|pc|h)$", path):
                with open(path) as f:
                    text = f.read()
                for tree in {os.path.realpath(BUILD), os.path.realpath(SOURCE), BUILD, SOURCE}:
                    self.assertNotIn(tree, text, path)
        gb = "中文 a~b\n".encode("gb2312")
        seven = run(os.path.join(root, "usr/bin/qorvin"), ["-gh"], gb)
        self.assertEqual(seven.stdout, b"~{VPND~} a~~b\n")
        self.assertEqual(run(os.path.join(root, "usr/bin/mirtal"), ["-g"], seven.stdout).stdout, gb)

    @unittest.skipUnless("python_module" in ARGS, "the build left the Python package out")
    def test_python_package_imports_from_the_package_and_converts(self):
        root = os.path.join(tmp, "py")
        subprocess.run([DPKG_DEB, "-x", deb, root], check=True)
        site = os.path.join(root, "usr", ARGS["python_deb_dir"])
        code = ("import sys, qorvin_mirtal as q; print(q.__file__); "
                "print(q.decode(q.encode('中文 a~b', '-uo'), 'utf-8'))")
        env = dict(os.environ, PYTHONPATH=site)
        # The sanitizer build's module needs its runtime loaded first, as the
        # Python tests do (tests/python/run_pytest.py).
        sys.path.insert(0, os.path.join(SOURCE, "tests", "python"))
        from run_pytest import needs_asan  # noqa: E402
        (module,) = glob.glob(os.path.join(site, "qorvin_mirtal", "_native*.so"))
        if asan := needs_asan(module):
            env.update(LD_PRELOAD=asan, ASAN_OPTIONS=env.get("ASAN_OPTIONS", "") + ":detect_leaks=0")
        r = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env,
                           cwd=root)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.splitlines(),
                         [os.path.join(site, "qorvin_mirtal", "__init__.py"), "中文 a~b"])

    def test_copyright_file_holds_the_licences(self):
        root = os.path.join(tmp, "c")
        subprocess.run([DPKG_DEB, "-x", deb, root], check=True)
        with open(os.path.join(root, f"usr/share/doc/{LIB}/copyright")) as f:
            header, *paragraphs = f.read().split("\n\n")
        with open(os.path.join(SOURCE, "LICENSE")) as f:
            licence = f.read()
        self.assertIn("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/",
                      header.splitlines())
        self.assertIn(f"Upstream-Name: {LIB}", header.splitlines())
        files, tables, *licences = [debian_fields(p) for p in paragraphs]
        # Every file under the one licence, but the generated tables.
        self.assertEqual(files["Files"], "*")
        holder = re.search(r"^Copyright \(c\) (.+)$", licence, re.M).group(1)
        self.assertEqual(files["Copyright"], holder)
        first, *terms = files["License"].split("\n")
        self.assertEqual(first, "Expat")  # Debian's name of the MIT licence
        # The terms, as LICENSE words them.
        self.assertEqual("\n".join(terms), licence[licence.index("Permission"):].strip())
        # The tables derived from Unihan and OpenCC: under their licences too,
        # with the notice that they are changed.
        # (A generated file made from the codecs alone, such as the
        # decoder's rows with gaps, derives from neither.)
        derived = []
        for rel in generated_sources():
            with open(os.path.join(SOURCE, rel), encoding="utf-8") as f:
                head = "".join(f.readline() for _ in range(12))
            made_from = re.search(r"^// Made from: (.*)$", head, re.M).group(1)
            if re.search(r"unicode-data|opencc", made_from):
                derived.append(rel)
                self.assertRegex(head, r"(?s)Derived from .*(Unihan|OpenCC).*changed: see NOTICE",
                                 rel)
        self.assertEqual(tables["Files"].split(), derived)
        self.assertTrue(tables["Copyright"].startswith(holder + "\n"))
        self.assertIn("Unicode, Inc.", tables["Copyright"])
        self.assertIn("BYVoid", tables["Copyright"])
        self.assertEqual(tables["License"], "Expat and Unicode and Apache-2.0")
        self.assertRegex(tables["Comment"], r"(?s)derived.*Unihan.*OpenCC.*changed")
        self.assertIn(f"/usr/share/doc/{LIB}/NOTICE", tables["Comment"])
        texts = {p["License"].split("\n", 1)[0]: p["License"] for p in licences}
        self.assertEqual(set(texts), {"Unicode", "Apache-2.0"})
        with open(os.path.join(SOURCE, "LICENSES", "Unicode.txt")) as f:
            unicode_terms = "\n".join(line.rstrip() for line in f.read().strip().split("\n"))
        self.assertEqual(texts["Unicode"], "Unicode\n" + unicode_terms)
        # Apache-2.0 by reference, as Debian has its text.
        self.assertIn("Licensed under the Apache License, Version 2.0", texts["Apache-2.0"])
        self.assertIn("/usr/share/common-licenses/Apache-2.0", texts["Apache-2.0"])
        with open(os.path.join(root, f"usr/share/doc/{LIB}/NOTICE")) as f, \
                open(os.path.join(SOURCE, "NOTICE")) as g:
            self.assertEqual(f.read(), g.read())

    @unittest.skipUnless(os.geteuid() == 0 and shutil.which("dpkg"), "dpkg needs root to unpack")
    def test_a_c_project_links_the_static_target(self):
        # project(... C) with QorvinMirtal::qorvin_mirtal_static from the
        # package's files: the target brings the C++ runtime.
        root = os.path.join(tmp, "c-consumer-root")
        subprocess.run([DPKG_DEB, "-x", deb, root], check=True)
        build = os.path.join(tmp, "c-consumer")
        subprocess.run([ARGS["cmake"], "-S", os.path.join(SOURCE, "tests", "install", "consumer_c"),
                        "-B", build, f"-DCMAKE_C_COMPILER={ARGS['cc']}",
                        f"-DCMAKE_C_FLAGS={ARGS.get('cflags', '')}",
                        f"-DCMAKE_EXE_LINKER_FLAGS={ARGS.get('ldflags', '')}",
                        f"-DCMAKE_PREFIX_PATH={os.path.join(root, 'usr')}",
                        f"-DQM_EXPECT_VERSION={VERSION}"], check=True, capture_output=True)
        r = subprocess.run([ARGS["cmake"], "--build", build], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        gb = "中文 a~b\n".encode("gb2312")
        out = run(os.path.join(build, "consumer_c_static"), ["enc", "gb", "hz"], gb)
        self.assertEqual((out.returncode, out.stdout), (0, b"~{VPND~} a~~b\n"))

    def test_dpkg_unpacks_it_into_a_separate_root(self):
        root = os.path.join(tmp, "root")
        admin = os.path.join(root, "var/lib/dpkg")
        for d in ["info", "updates", "triggers"]:
            os.makedirs(os.path.join(admin, d))
        for f in ["status", "available"]:
            open(os.path.join(admin, f), "w").close()
        # --unpack runs no maintainer script (the package has no preinst), so
        # nothing outside the separate root is touched.
        r = subprocess.run(["dpkg", f"--root={root}", "--unpack", deb], capture_output=True,
                           text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        status = subprocess.run(["dpkg", f"--root={root}", "-s", LIB], capture_output=True,
                                text=True, check=True).stdout
        self.assertIn(f"Version: {VERSION}", status)
        files = subprocess.run(["dpkg", f"--root={root}", "-L", LIB], capture_output=True,
                               text=True, check=True).stdout.split()
        for path in ["/usr/bin/qorvin", "/usr/share/man/man1/mirtal.1.gz",
                     f"/usr/include/{LIB}/qorvin.h"]:
            self.assertIn(path, files)
            self.assertTrue(os.path.exists(root + path), path)


if __name__ == "__main__":
    unittest.main()
