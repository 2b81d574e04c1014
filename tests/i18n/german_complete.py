#!/usr/bin/python3
"""Every text domain of the suite has a complete German catalogue: each text the sources mark for
translation has a German translation, none is fuzzy, and msgfmt accepts the catalogue.

The domains are found in the sources, so a new program or library is covered as soon as it binds
its domain: a program's domain is the constant it passes to QELFrame::BindTextDomain (its texts:
its top folder and common/), a library's is the constant it passes to dgettext (its texts: its
folder), a package's is the TEXT_DOMAIN constant a header of it declares (its texts: that header's
folder and those below it).

    german_complete.py SOURCE_DIR
"""
import os
import re
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.path.abspath(sys.argv.pop(1))
SOURCES = (".cc", ".cpp", ".h")


def source_files(folder):
    for top, dirs, files in os.walk(folder):
        dirs[:] = [d for d in dirs if d != "tests"]
        for name in sorted(files):
            if name.endswith(SOURCES):
                yield os.path.join(top, name)


def constants():
    with open(os.path.join(SOURCE, "outside", "include", "LibQELDataCommon.h")) as f:
        return dict(re.findall(r'const std::string (\w+) = "([^"]*)";', f.read()))


def domains():
    """Text domain -> the folders whose texts belong to it."""
    values = constants()
    found = {}
    for top in sorted(os.listdir(SOURCE)):
        folder = os.path.join(SOURCE, top)
        if not os.path.isdir(folder) or top.startswith((".", "build")) or top in ("tests", "bench"):
            continue
        for path in source_files(folder):
            with open(path, encoding="utf-8") as f:
                text = f.read()
            for name in re.findall(r"BindTextDomain\(\s*(?:LibQELData::)?(\w+)\s*\)", text):
                found.setdefault(values[name], set()).update({folder, SOURCE + "/common"})
            for name in re.findall(r"dgettext\(\s*(?:LibQELData::)?(\w+)\.c_str\(\)", text):
                found.setdefault(values[name], set()).add(os.path.dirname(path))
            for domain in re.findall(r'constexpr const char\* TEXT_DOMAIN = "([^"]+)";', text):
                found.setdefault(domain, set()).add(os.path.dirname(path))
    return found


def run(*argv):
    return subprocess.run(argv, capture_output=True, text=True)


class GermanCatalogues(unittest.TestCase):
    def test_every_domain_is_found(self):
        # The programs that exist today bind their domains; the data library uses its own.
        self.assertTrue({"Lumadeck", "Datewell", "libQELData", "qelvane-teacher"} <= set(domains()),
                        domains())

    def test_every_text_of_every_domain_is_translated(self):
        for domain, folders in sorted(domains().items()):
            with self.subTest(domain=domain):
                po = os.path.join(SOURCE, "po", domain, "de.po")
                self.assertTrue(os.path.exists(po), "no German catalogue for " + domain)
                with tempfile.TemporaryDirectory() as tmp:
                    pot = os.path.join(tmp, domain + ".pot")
                    files = sorted(f for folder in folders for f in source_files(folder))
                    xgettext = run("xgettext", "--language=C++", "--from-code=UTF-8",
                                   "--keyword=_", "--keyword=N_", "--keyword=gettext",
                                   "--keyword=dgettext:2", "--force-po", "-o", pot, *files)
                    self.assertEqual(0, xgettext.returncode, xgettext.stderr)
                    merged = os.path.join(tmp, "de.po")
                    merge = run("msgmerge", "--quiet", "--no-fuzzy-matching", "-o", merged, po,
                                pot)
                    self.assertEqual(0, merge.returncode, merge.stderr)
                    stats = run("msgfmt", "--check", "--statistics", "-o", os.devnull, merged)
                    self.assertEqual(0, stats.returncode, stats.stderr)
                    self.assertRegex(stats.stderr.strip(), r"^\d+ translated messages?\.$",
                                     "untranslated or fuzzy texts in %s" % po)


if __name__ == "__main__":
    unittest.main(verbosity=2)
