"""The project on a machine with only a compiler and CMake: with GoogleTest,
Google Benchmark and pybind11 hidden, it configures with a note for each part
left out, and the programs build and convert."""
import os
import shutil
import subprocess
import tempfile
import unittest

from installtools import SOURCE, run, take_args

ARGS = take_args()


class BareBuild(unittest.TestCase):
    def test_programs_build_without_test_and_benchmark_libraries(self):
        build = tempfile.mkdtemp(prefix="qm-bare-")
        self.addCleanup(shutil.rmtree, build, ignore_errors=True)
        r = subprocess.run([ARGS["cmake"], "-S", SOURCE, "-B", build,
                            f"-DCMAKE_C_COMPILER={ARGS['cc']}", f"-DCMAKE_CXX_COMPILER={ARGS['cxx']}",
                            "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON",
                            "-DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON",
                            "-DCMAKE_DISABLE_FIND_PACKAGE_pybind11=ON"],
                           capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        notes = [line for line in r.stdout.splitlines() if "left out" in line]
        self.assertEqual(len(notes), 3, r.stdout)
        self.assertTrue(any("GoogleTest" in n and "tests" in n for n in notes), notes)
        self.assertTrue(any("Benchmark" in n and "benchmarks" in n for n in notes), notes)
        self.assertTrue(any("Python module left out" in n for n in notes), notes)

        r = subprocess.run([ARGS["cmake"], "--build", build, "-j8", "--target", "qorvin", "mirtal"],
                           capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        gb = "中文 a~b\n".encode("gb2312")
        seven = run(os.path.join(build, "encoder", "qorvin"), ["-gh"], gb)
        self.assertEqual((seven.returncode, seven.stdout), (0, b"~{VPND~} a~~b\n"))
        back = run(os.path.join(build, "decoder", "mirtal"), ["-g"], seven.stdout)
        self.assertEqual((back.returncode, back.stdout), (0, gb))


if __name__ == "__main__":
    unittest.main()
