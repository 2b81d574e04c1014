#!/usr/bin/python3
"""The Debian packages built by scripts/package: lintian finds no error or warning in them,
together they hold exactly what `cmake --install` lays out (plus Debian's copyright, changelog,
manual pages and lintian overrides), the teacher's package exactly the teacher's programs, every
file it ships under /etc is a conffile and no settings file is one, the default shell settings
offer only programs it ships, the unit is enabled at installation, and neither depends on
anything that only building or testing needs.

    package_contents.py SOURCE_DIR BUILD_DIR
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE, BUILD = sys.argv.pop(1), sys.argv.pop(1)
DEBIAN_EXTRAS = ({"usr/share/doc/%s/%s" % (package, name)
                  for package in ("qelvane", "qelvane-teacher")
                  for name in ("copyright", "changelog.gz")}
                 | {"usr/share/man/man8/qel-studentd.8.gz", "usr/share/man/man8/qel-studentctl.8.gz",
                    "usr/share/lintian/overrides/qelvane"}
                 | {"usr/share/man/man1/%s.1.gz" % name
                    for name in ("qel-teacher", "qel-teacherd", "qel-teacher-class")})
TEACHER_FILES = {"usr/bin/qel-teacher", "usr/bin/qel-teacherd", "usr/bin/qel-teacher-class",
                 "usr/share/applications/qelvane-teacher-class.desktop",
                 "usr/share/qelvane-teacher/padlock_closed.png",
                 "usr/share/qelvane-teacher/padlock_open.png",
                 "usr/share/qelvane-teacher/qel-teacher-class.png",
                 "usr/share/locale/de/LC_MESSAGES/qelvane-teacher.mo"}
# The settings files, which the daemon rewrites, are shipped as defaults that postinst puts in
# place only where none is.
SETTINGS_DEFAULTS = "usr/share/qelvane/defaults/"
# Packages only building or testing needs, by name.
BUILD_OR_TEST_ONLY = re.compile(r"^(.*-dev|gcc(-\d+)?|g\+\+(-\d+)?|build-essential|cmake|debhelper|"
                                r"googletest|python3-dbusmock|lib(nss|pam|uid)-wrapper|xvfb|xdotool|"
                                r"imagemagick|python3-pyatspi)$")


def run(*argv, **kw):
    result = subprocess.run(argv, capture_output=True, text=True, **kw)
    if result.returncode != 0:
        raise AssertionError(" ".join(argv) + " failed:\n" + result.stdout + result.stderr)
    return result.stdout


class PackageContents(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="package-")
        # The command fails on lintian's findings after it copied the packages; those are a test
        # of their own below, the other tests look at the packages anyway.
        cls.package = subprocess.run([SOURCE + "/scripts/package", cls.tmp + "/dist"],
                                     capture_output=True, text=True)
        built = cls.package.stdout + cls.package.stderr
        assert os.path.isdir(cls.tmp + "/dist"), built
        debs = sorted(f for f in os.listdir(cls.tmp + "/dist") if f.endswith(".deb"))
        teacher = [f for f in debs if f.startswith("qelvane-teacher_")]
        student = [f for f in debs if f.startswith("qelvane_")]
        assert len(debs) == 2 and len(teacher) == 1 and len(student) == 1, (debs, built)
        cls.deb = cls.tmp + "/dist/" + student[0]
        cls.teacher_deb = cls.tmp + "/dist/" + teacher[0]
        cls.root = cls.tmp + "/installed"
        run("cmake", "--install", BUILD, env=dict(os.environ, DESTDIR=cls.root))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp)

    def test_lintian_finds_nothing(self):
        with open(self.tmp + "/dist/lintian.log") as f:
            tags = [line for line in f if re.match(r"[EWIX]: ", line)]
        self.assertEqual([], [t for t in tags if t.startswith(("E: ", "W: "))])
        self.assertEqual(0, self.package.returncode, self.package.stdout + self.package.stderr)

    def package_entries(self, deb=None):
        """path -> mode string (drwxr-xr-x, lrwxrwxrwx, ...)."""
        entries = {}
        for line in run("dpkg-deb", "--contents", deb or self.deb).splitlines():
            fields = line.split()
            path = fields[5][2:] if fields[5].startswith("./") else fields[5]
            entries[path.rstrip("/")] = fields[0]
        return entries

    def package_files(self, kind="-l", deb=None):
        return {p for p, mode in self.package_entries(deb).items() if mode[0] in kind}

    def test_holds_exactly_the_installation(self):
        installed = set()
        for folder, dirs, names in os.walk(self.root):
            for name in names + [d for d in dirs if os.path.islink(os.path.join(folder, d))]:
                path = os.path.relpath(os.path.join(folder, name), self.root)
                if re.fullmatch(r"etc/QEL/[^/]+\.xml", path):
                    path = SETTINGS_DEFAULTS + os.path.basename(path)
                installed.add(path)
        student = self.package_files() - DEBIAN_EXTRAS
        teacher = self.package_files(deb=self.teacher_deb) - DEBIAN_EXTRAS
        self.assertEqual(TEACHER_FILES, teacher)
        self.assertEqual(sorted(installed), sorted(student | teacher))
        # No folder every user may write.
        for deb in (self.deb, self.teacher_deb):
            for path, mode in self.package_entries(deb).items():
                if mode[0] == "d":
                    self.assertEqual("-", mode[8], path)

    def test_conffiles_unit_and_run_time_dependencies(self):
        control = self.tmp + "/control"
        run("dpkg-deb", "--control", self.deb, control)
        with open(control + "/conffiles") as f:
            conffiles = {line.strip().lstrip("/") for line in f if line.strip()}
        etc = {p for p in self.package_files("-") if p.startswith("etc/")}
        self.assertEqual(etc, conffiles)
        self.assertEqual([], [p for p in conffiles if p.endswith(".xml")])
        with open(control + "/postinst") as f:
            postinst = f.read()
        self.assertIn("deb-systemd-helper enable 'qel-studentd.service'", postinst)
        # An upgrade moves an older installation's student files before the defaults go in.
        self.assertIn("/usr/lib/QEL/move-student-settings", postinst)
        self.assertNotIn("/var/lib/QEL/student", postinst)
        depends = run("dpkg-deb", "--field", self.deb, "Depends")
        teacher_depends = run("dpkg-deb", "--field", self.teacher_deb, "Depends")
        for field in (depends, teacher_depends):
            names = [re.split(r"[\s(]", alt.strip())[0]
                     for dep in field.split(",") for alt in dep.split("|")]
            self.assertEqual([], [n for n in names if BUILD_OR_TEST_ONLY.match(n)], field)
        for needed in ("libgtk2.0-0", "dbus", "openbox", "trayer", "notification-daemon",
                       "glib-networking"):
            self.assertIn(needed, depends)
        for needed in ("glib-networking", "libgnutls30", "libavahi-client3", "libgtk2.0-0"):
            self.assertIn(needed, teacher_depends)
        # The teacher's machine needs nothing of the student's package.
        self.assertNotIn("qelvane", [re.split(r"[\s(]", alt.strip())[0]
                                     for dep in teacher_depends.split(",")
                                     for alt in dep.split("|")])

    def test_default_settings_offer_only_what_the_package_ships(self):
        unpacked = self.tmp + "/unpacked"
        run("dpkg-deb", "--extract", self.deb, unpacked)
        files = self.package_files("-")
        for name in ("Lumadeck.xml", "Favorite.xml"):
            with open(unpacked + "/" + SETTINGS_DEFAULTS + name) as f:
                paths = re.findall(r'<Application [^>]*Path="/([^"]*)"', f.read())
            with self.subTest(name=name):
                self.assertTrue(paths)
                self.assertEqual([], [p for p in paths if p not in files])


if __name__ == "__main__":
    unittest.main(verbosity=2)
