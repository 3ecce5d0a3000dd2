"""cmake --install into a temporary prefix, then what a user and a programmer
meet there: the files, the shared library's soname and exports, the pkg-config
file and the CMake package, a C program built through pkg-config and a C++
program built through find_package (with the shared and the static library),
the installed programs, and the README's library example built and run as the
README says against a prefix of its own, which uninstall then empties."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

from installtools import (BUILD, DATA_LICENCES, EXPORT_PER_CONFIG, HERE, LIB, PYTHON_PACKAGE,
                          SOURCE, SOVERSION, cache_value, declared_symbols, expected_files,
                          exported_symbols, lib_version, python_files, run, take_args)

ARGS = take_args()
VERSION = ARGS["version"]
MAJOR, MINOR, PATCH = (int(x) for x in VERSION.split("."))

# GB and Big5 text longer than the consumers' pieces, with tildes.
TEXT = "中文 a~b 天\n第二行 人~~大\n"
GB_TEXT = TEXT.encode("gb2312")
BIG5_TEXT = TEXT.encode("big5")


def build_c_cmake_consumer(prefix, build):
    """The C project that links the static library's CMake target, built
    against the installation at prefix; returns its build tree."""
    subprocess.run([ARGS["cmake"], "-S", os.path.join(HERE, "consumer_c"), "-B", build,
                    f"-DCMAKE_C_COMPILER={ARGS['cc']}", f"-DCMAKE_PREFIX_PATH={prefix}",
                    f"-DQM_EXPECT_VERSION={VERSION}", "-DCMAKE_BUILD_TYPE=Release"],
                   check=True, capture_output=True)
    r = subprocess.run([ARGS["cmake"], "--build", build], capture_output=True, text=True)
    if r.returncode:
        raise AssertionError("the C consumer of the static target did not build:\n" + r.stdout + r.stderr)
    return build


class Installation:
    """One cmake --install of the build tree and the consumers built on it."""

    def __init__(self, tmp):
        self.tmp = tmp
        self.prefix = os.path.join(self.tmp, "prefix")
        subprocess.run([ARGS["cmake"], "--install", BUILD, "--prefix", self.prefix],
                       check=True, capture_output=True)
        self.libdir_rel = cache_value(BUILD, "CMAKE_INSTALL_LIBDIR")
        self.libdir = os.path.join(self.prefix, self.libdir_rel)
        self.pc_env = dict(os.environ, PKG_CONFIG_LIBDIR=os.path.join(self.libdir, "pkgconfig"))
        self.pc_env.pop("PKG_CONFIG_PATH", None)
        self._build_c()
        self._build_cxx()
        self.c_cmake_dir = build_c_cmake_consumer(self.prefix, os.path.join(self.tmp, "consumer_c_cmake"))
        run_env = dict(os.environ, LD_LIBRARY_PATH=self.libdir)
        self.consumers = [
            ("C through pkg-config", [self.c_consumer], run_env),
            ("C++ through find_package, shared", [self.cxx_dir + "/consumer_shared"], None),
            ("C++ through find_package, static", [self.cxx_dir + "/consumer_static"], None),
            ("C through find_package, static", [self.c_cmake_dir + "/consumer_c_static"], None),
        ]

    def pkg_config(self, *args):
        return subprocess.run(["pkg-config", *args, LIB], env=self.pc_env, check=True,
                              capture_output=True, text=True).stdout.split()

    def _build_c(self):
        self.c_consumer = os.path.join(self.tmp, "consumer_c")
        subprocess.run([ARGS["cc"], "-std=c11", "-Wall", "-Wextra", "-Wpedantic", "-Werror",
                        *self.pkg_config("--cflags"), os.path.join(HERE, "consumer.c"), "-o",
                        self.c_consumer, *self.pkg_config("--libs")], check=True)

    def _build_cxx(self):
        self.cxx_dir = os.path.join(self.tmp, "consumer_cxx")
        subprocess.run([ARGS["cmake"], "-S", os.path.join(HERE, "consumer"), "-B", self.cxx_dir,
                        f"-DCMAKE_CXX_COMPILER={ARGS['cxx']}", f"-DCMAKE_PREFIX_PATH={self.prefix}",
                        f"-DQM_EXPECT_VERSION={VERSION}", "-DCMAKE_BUILD_TYPE=Release"],
                       check=True, capture_output=True)
        subprocess.run([ARGS["cmake"], "--build", self.cxx_dir], check=True)


inst = None


def setUpModule():
    global inst
    tmp = tempfile.mkdtemp(prefix="qm-install-")
    unittest.addModuleCleanup(shutil.rmtree, tmp, ignore_errors=True)
    inst = Installation(tmp)


class Files(unittest.TestCase):
    def test_every_file_in_place_and_nothing_else(self):
        found = set()
        for root, dirs, files in os.walk(inst.prefix):
            for name in files + [d for d in dirs if os.path.islink(os.path.join(root, d))]:
                found.add(os.path.relpath(os.path.join(root, name), inst.prefix))
        per_config = {f for f in found if EXPORT_PER_CONFIG.search("/" + f)}
        self.assertEqual(len(per_config), 1, per_config)
        self.assertEqual(found - per_config,
                         expected_files(inst.libdir_rel, VERSION, python=python_files(ARGS)))

    def test_licences_and_notice_as_the_source_has_them(self):
        for name in ["LICENSE", "NOTICE"] + DATA_LICENCES:
            with self.subTest(name), open(os.path.join(SOURCE, name), "rb") as f:
                with open(os.path.join(inst.prefix, "share", "doc", LIB, name), "rb") as g:
                    self.assertEqual(g.read(), f.read())

    def test_shared_library_has_soname_and_links(self):
        real = f"lib{LIB}.so.{lib_version(VERSION)}"
        soname = f"lib{LIB}.so.{SOVERSION}"
        self.assertTrue(real.startswith(soname + "."), real)
        self.assertEqual(os.readlink(os.path.join(inst.libdir, f"lib{LIB}.so")), soname)
        self.assertEqual(os.readlink(os.path.join(inst.libdir, soname)), real)
        dyn = subprocess.run(["readelf", "-d", os.path.join(inst.libdir, real)],
                             capture_output=True, text=True, check=True).stdout
        self.assertIn(f"Library soname: [{soname}]", dyn)

    def test_shared_library_exports_exactly_what_the_headers_declare(self):
        declared = declared_symbols(os.path.join(inst.prefix, "include", LIB))
        self.assertTrue({"g2b", "b2g", "krv_feed", "mtl_feed", "GtoB"} <= declared)
        real = f"lib{LIB}.so.{lib_version(VERSION)}"
        exported = exported_symbols(os.path.join(inst.libdir, real))
        self.assertEqual(exported, declared)

    def test_static_library_holds_machine_code(self):
        # An archive of link-time-optimisation objects alone defines nothing
        # for a linker without the compiler's plugin.
        table = subprocess.run(["readelf", "-sW", os.path.join(inst.libdir, f"lib{LIB}.a")],
                               capture_output=True, text=True, check=True).stdout
        defined = {f[7] for f in (line.split() for line in table.splitlines())
                   if len(f) == 8 and f[3] in ("FUNC", "OBJECT") and f[6] != "UND"}
        declared = declared_symbols(os.path.join(inst.prefix, "include", LIB))
        self.assertEqual(declared - defined, set())

    def test_pkg_config_points_into_the_prefix(self):
        self.assertEqual(inst.pkg_config("--modversion"), [VERSION])
        self.assertEqual(inst.pkg_config("--cflags"),
                         [f"-I{inst.prefix}/include/{LIB}"])
        self.assertEqual(inst.pkg_config("--libs"), [f"-L{inst.libdir}", f"-l{LIB}"])

    def test_find_package_took_the_package_of_the_prefix(self):
        self.assertEqual(cache_value(inst.cxx_dir, "QorvinMirtal_DIR"),
                         os.path.join(inst.libdir, "cmake", "QorvinMirtal"))

    def test_c_consumer_uses_the_shared_library(self):
        dyn = subprocess.run(["readelf", "-d", inst.c_consumer], capture_output=True, text=True,
                             check=True).stdout
        self.assertIn(f"Shared library: [lib{LIB}.so.{SOVERSION}]", dyn)


class Programs(unittest.TestCase):
    def prog(self, name):
        return os.path.join(inst.prefix, "bin", name)

    def test_usage_text_and_status(self):
        for name in ["qorvin", "mirtal"]:
            with self.subTest(name):
                r = run(self.prog(name), ["-h"])
                self.assertEqual(r.returncode, 1)
                self.assertTrue(r.stdout.startswith(f"\n\nUsage: {self.prog(name)} [-".encode()))

    def test_programs_need_only_the_c_library(self):
        # Nothing in the programs allocates or guards a static object, so the
        # C++ runtime stays unloaded and about 1 MiB resident suffices.
        for name in ["qorvin", "mirtal"]:
            with self.subTest(name):
                dyn = subprocess.run(["readelf", "-d", self.prog(name)], capture_output=True,
                                     text=True, check=True).stdout
                needed = set(re.findall(r"Shared library: \[([^\]]+)\]", dyn))
                self.assertEqual({n.split(".so")[0] for n in needed}, {"libc"}, needed)

    def test_round_trips(self):
        for enc, dec, data in [("-gh", "-g", GB_TEXT), ("-b7", "-b", BIG5_TEXT)]:
            with self.subTest(enc):
                seven = run(self.prog("qorvin"), [enc], data)
                self.assertEqual(seven.returncode, 0)
                self.assertTrue(all(b < 0x80 for b in seven.stdout))
                back = run(self.prog("mirtal"), [dec], seven.stdout)
                self.assertEqual((back.returncode, back.stdout), (0, data))


@unittest.skipUnless("python_dir" in ARGS, "the build left the Python package out")
class PythonPackage(unittest.TestCase):
    def test_imports_from_the_prefix_and_converts_as_the_program(self):
        # This interpreter is the one the package was built for (CMake runs
        # the tests with it).
        env = dict(os.environ, PYTHONPATH=os.path.join(inst.prefix, ARGS["python_dir"]))
        code = ("import sys, qorvin_mirtal as q; sys.stdout.buffer.write(q.encode("
                "sys.stdin.buffer.read(), '-gh')); print(q.__file__, file=sys.stderr)")
        r = subprocess.run([sys.executable, "-c", code], input=GB_TEXT, capture_output=True,
                           env=env, cwd=inst.tmp)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout, run(os.path.join(inst.prefix, "bin", "qorvin"), ["-gh"],
                                       GB_TEXT).stdout)
        self.assertTrue(r.stderr.decode().startswith(inst.prefix), r.stderr)


class Consumers(unittest.TestCase):
    def each(self, args, data=b""):
        """Runs every consumer with args; yields the consumer's name and output."""
        for name, argv, env in inst.consumers:
            with self.subTest(name):
                r = subprocess.run(argv + args, input=data, capture_output=True, env=env)
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                yield name, r.stdout

    def test_version_macros(self):
        number = MAJOR * 10000 + MINOR * 100 + PATCH
        for _, out in self.each(["version"]):
            self.assertEqual(out, f"{VERSION} {number}\n".encode())

    def test_characters_convert(self):
        cases = [(conv, src.encode(code).hex().upper(), dst.encode(other).hex().upper(), 1)
                 for ch in "中文人天大"
                 for conv, src, code, dst, other in [("g2b", ch, "gb2312", ch, "big5"),
                                                     ("b2g", ch, "big5", ch, "gb2312")]]
        cases += [("g2b", "A1F5", "A1BC", 1), ("b2g", "A1BC", "A1F5", 1)]  # the box
        for conv, src, dst, flag in cases:
            for _, out in self.each([conv, src]):
                self.assertEqual(out, f"{dst} {flag}\n".encode(), (conv, src))

    def test_gb_line_encodes_to_hz_that_python_reads(self):
        program = run(os.path.join(inst.prefix, "bin", "qorvin"), ["-gh"], GB_TEXT).stdout
        for _, out in self.each(["enc", "gb", "hz"], GB_TEXT):
            self.assertEqual(out.decode("hz"), TEXT)
            self.assertEqual(out, program)

    def test_big5_line_encodes_as_the_program_does(self):
        program = run(os.path.join(inst.prefix, "bin", "qorvin"), ["-b7"], BIG5_TEXT).stdout
        self.assertIn(b"~1", program)
        for _, out in self.each(["enc", "big5", "krv3"], BIG5_TEXT):
            self.assertEqual(out, program)

    def test_lines_decode_back(self):
        for code, data, enc in [("gb", GB_TEXT, "-gh"), ("big5", BIG5_TEXT, "-b7")]:
            seven = run(os.path.join(inst.prefix, "bin", "qorvin"), [enc], data).stdout
            for _, out in self.each(["dec", code], seven):
                self.assertEqual(out, data, code)

    def test_c_consumer_on_streams_that_the_library_made(self):
        # The stream functions of the installed headers, linked from the
        # shared library: the bytes of the programs and of the consumer's
        # own streams.
        _, argv, env = inst.consumers[0]
        for args, program, data in [(["enc", "gb", "hz"], ["-gh"], GB_TEXT),
                                    (["enc", "big5", "krv3"], ["-b7"], BIG5_TEXT),
                                    (["dec", "gb"], None, GB_TEXT),
                                    (["dec", "big5"], None, BIG5_TEXT)]:
            with self.subTest(args):
                if program is None:  # the seven-bit text of data, to decode
                    data = run(os.path.join(inst.prefix, "bin", "qorvin"),
                               ["-gh" if args[1] == "gb" else "-b7"], data).stdout
                    want = run(os.path.join(inst.prefix, "bin", "mirtal"), ["-" + args[1][0]],
                               data).stdout
                else:
                    want = run(os.path.join(inst.prefix, "bin", "qorvin"), program, data).stdout
                r = subprocess.run(argv + args + ["made"], input=data, capture_output=True,
                                   env=env)
                self.assertEqual((r.returncode, r.stderr, r.stdout), (0, b"", want))
                own = subprocess.run(argv + args, input=data, capture_output=True, env=env)
                self.assertEqual(own.stdout, want)


def readme_library_example():
    """The C program of the README's Library section and its commands for a
    prefix of one's own (the block that records the library's directory)."""
    with open(os.path.join(SOURCE, "README.md")) as f:
        section = re.search(r"^## Library\n(.*?)^## ", f.read(), re.M | re.S).group(1)
    program = re.search(r"^```c\n(.*?)^```", section, re.M | re.S).group(1)
    blocks = re.findall(r"(?:^    \S.*\n)+", section, re.M)
    (commands,) = [b for b in blocks if "rpath" in b]
    return program, textwrap.dedent(commands)


class ReadmeLibraryExample(unittest.TestCase):
    def test_builds_and_runs_against_a_prefix_then_uninstalls(self):
        work = tempfile.mkdtemp(dir=inst.tmp)
        prefix = os.path.join(work, "prefix")
        subprocess.run([ARGS["cmake"], "--install", BUILD, "--prefix", prefix], check=True,
                       capture_output=True)
        # Another program's file in the same prefix, which uninstall leaves alone.
        other = os.path.join("share", "doc", "other", "README")
        os.makedirs(os.path.dirname(os.path.join(prefix, other)))
        open(os.path.join(prefix, other), "w").close()

        program, commands = readme_library_example()
        with open(os.path.join(work, "hello.c"), "w") as f:
            f.write(program)
        tools = os.path.join(work, "tools")  # cc as the README says it
        os.mkdir(tools)
        os.symlink(ARGS["cc"], os.path.join(tools, "cc"))
        env = {k: v for k, v in os.environ.items()
               if k not in ("LD_LIBRARY_PATH", "PKG_CONFIG_PATH", "PKG_CONFIG_LIBDIR")}
        env.update(PREFIX=prefix, PATH=tools + os.pathsep + env.get("PATH", ""))
        r = subprocess.run(["sh", "-ec", commands], cwd=work, env=env, capture_output=True)
        self.assertEqual((r.returncode, r.stderr.decode()), (0, ""), commands)
        self.assertEqual(r.stdout, f"{VERSION}: Big5 A4A4 1\n~{{VPND~}} a~~b\n".encode())

        r = subprocess.run([ARGS["cmake"], "--build", BUILD, "--target", "uninstall"],
                           capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        left, own_dirs = set(), []
        for root, dirs, files in os.walk(prefix):
            for name in files + [d for d in dirs if os.path.islink(os.path.join(root, d))]:
                left.add(os.path.relpath(os.path.join(root, name), prefix))
            own_dirs += [d for d in dirs if d in (LIB, "QorvinMirtal", PYTHON_PACKAGE)]
        self.assertEqual(left, {other})
        self.assertEqual(own_dirs, [])  # the project's directories go, with what they held


if __name__ == "__main__":
    unittest.main()
