"""The man pages: groff finds nothing to warn about, each option of a
program's usage text is documented in the OPTIONS section of its page, the
sections a reader looks for are there, and the version is the project's."""
import os
import re
import subprocess
import unittest

from installtools import BUILD, SOURCE, require_tool, run, take_args

ARGS = take_args()
VERSION = ARGS["version"]
GROFF = require_tool("groff")

PROGRAMS = {
    "qorvin": (os.path.join(BUILD, "encoder", "qorvin"), "mirtal"),
    "mirtal": (os.path.join(BUILD, "decoder", "mirtal"), "qorvin"),
}
SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "EXAMPLES", "LIMITS",
            "SEE ALSO"]


def page_path(name):
    return os.path.join(SOURCE, "docs", f"{name}.1")


def rendered(name):
    """The page as plain text: section name -> list of its lines."""
    out = subprocess.run([GROFF, "-man", "-Tascii", "-P-cbou", page_path(name)],
                         capture_output=True, text=True, check=True).stdout
    sections, current = {}, None
    for line in out.splitlines():
        if re.match(r"^[A-Z][A-Z ]+$", line):
            current = line
            sections[current] = []
        elif current:
            sections[current].append(line)
    return sections


def usage_options(program):
    """The options that the program's usage text names, as "-x" strings."""
    r = run(program, ["-h"])
    assert r.returncode == 1, r
    return set(re.findall(r"(?<![\w-])-[a-z0-9]+", r.stdout.decode()))


class ManPages(unittest.TestCase):
    def test_groff_reports_nothing(self):
        for name in PROGRAMS:
            with self.subTest(name):
                r = subprocess.run([GROFF, "-man", "-ww", "-z", page_path(name)],
                                   capture_output=True, text=True)
                self.assertEqual((r.returncode, r.stderr), (0, ""))

    def test_every_usage_option_is_documented(self):
        for name, (program, _) in PROGRAMS.items():
            options = usage_options(program)
            self.assertIn("-h", options)
            labels = {line.split()[0] for line in rendered(name)["OPTIONS"]
                      if re.match(r"^ {7}-", line)}
            for opt in sorted(options):
                with self.subTest(name=name, option=opt):
                    self.assertIn(opt, labels)

    def test_sections_and_see_also(self):
        for name, (_, other) in PROGRAMS.items():
            with self.subTest(name):
                sections = rendered(name)
                for s in SECTIONS:
                    self.assertIn(s, sections)
                self.assertIn(f"{other}(1)", " ".join(sections["SEE ALSO"]))
                status = " ".join(sections["EXIT STATUS"]).split()
                for code in ["0", "1", "2"]:
                    self.assertIn(code, status)

    def test_library_section_names_the_stream_functions(self):
        # The functions for callers that cannot see the structs, as the
        # program's header declares them in its section of them.
        for name, header in [("qorvin", "qorvin.h"), ("mirtal", "mirtal.h")]:
            with self.subTest(name):
                with open(os.path.join(SOURCE, "include", header)) as f:
                    text = f.read()
                part = text[text.rindex("/*", 0, text.index("---- Streams without the struct")):]
                part = re.sub(r"/\*.*?\*/", "", part[:part.index("#ifdef __cplusplus")], flags=re.S)
                functions = re.findall(r"\b(\w+)\s*\(", part)
                self.assertGreater(len(functions), 10)
                with open(page_path(name)) as f:
                    page = f.read()
                library = re.search(r"^\.SH LIBRARY\n(.*?)^\.SH ", page, re.M | re.S).group(1)
                for fn in functions:
                    self.assertRegex(library, rf"(?m)^[\w\s*]*\b{fn}\(", fn)

    def test_version_is_the_projects(self):
        for name in PROGRAMS:
            with self.subTest(name):
                with open(page_path(name)) as f:
                    text = f.read()
                th = re.search(r'^\.TH \S+ 1 "[^"]*" "([^"]*)"', text, re.M)
                self.assertEqual(th.group(1), f"qorvin-mirtal {VERSION}")
                for found in re.findall(r"qorvin-mirtal (\d+\.\d+\.\d+)", text):
                    self.assertEqual(found, VERSION)


if __name__ == "__main__":
    unittest.main()
