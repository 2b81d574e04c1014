#!/usr/bin/python3
"""What `cmake --install` lays out for a real machine, installed into a temporary folder: every
file at its place with its owner and mode, whatever programs the build holds, a second
installation that keeps the settings an administrator changed, and the move of an older
installation's student files out of the folder every user could write.

    install_tree.py BUILD_DIR
"""
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

BUILD = sys.argv.pop(1)

# Each file the system needs at a fixed place, whatever else the build adds.
REQUIRED = [
    "usr/bin/QEL/Lumadeck", "usr/bin/QEL/qelvane-student-session",
    "usr/sbin/qel-studentd", "usr/sbin/qel-studentctl",
    "usr/lib/QEL/libQELData.so", "usr/lib/QEL/libqel.so",
    "etc/QEL/theme/Blue/gtkrc", "etc/QEL/Lumadeck.xml", "etc/QEL/Favorite.xml",
    "etc/QEL/image/gui_default_app.png",
    "etc/pam.d/qel-studentd",
    "lib/systemd/system/qel-studentd.service",
    "usr/share/dbus-1/system.d/net.qelvane.QEL.Student.conf",
    "usr/share/dbus-1/system-services/net.qelvane.QEL.Student.service",
    "usr/share/xsessions/qelvane-student.desktop", "usr/share/qelvane/session-helpers.sh",
    "usr/share/doc/qelvane/README.md",
    "usr/bin/qel-teacher", "usr/bin/qel-teacherd",
]
EXECUTABLE_FOLDERS = ("usr/bin/", "usr/sbin/")
# Where an older installation kept the students' files, in a folder everyone could write.
OLD_STUDENT_FOLDER = "var/lib/QEL/student"
STUDENT_FILES = ("Favorite.xml", "QELTheme.xml")


def install(destdir):
    result = subprocess.run(["cmake", "--install", BUILD], env=dict(os.environ, DESTDIR=destdir),
                            capture_output=True, text=True)
    if result.returncode != 0:
        raise AssertionError("cmake --install failed:\n" + result.stdout + result.stderr)


def tree(root):
    """Every file and link below root: relative path -> lstat."""
    found = {}
    for folder, dirs, files in os.walk(root):
        for name in files + [d for d in dirs if os.path.islink(os.path.join(folder, d))]:
            path = os.path.join(folder, name)
            found[os.path.relpath(path, root)] = os.lstat(path)
    return found


def desktop_value(path, key):
    with open(path) as f:
        for line in f:
            if line.startswith(key + "="):
                return line.split("=", 1)[1].split()[0]
    return None


class InstallTree(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="install-tree-")
        install(self.root)

    def tearDown(self):
        shutil.rmtree(self.root)

    def test_every_file_at_its_place_with_owner_and_mode(self):
        files = tree(self.root)
        for path in REQUIRED:
            self.assertIn(path, files)
        for path, st in sorted(files.items()):
            with self.subTest(path=path):
                self.assertEqual((0, 0), (st.st_uid, st.st_gid))
                self.assertTrue(stat.S_ISREG(st.st_mode), "not a plain file")
                mode = stat.S_IMODE(st.st_mode)
                self.assertEqual(0, mode & 0o7022, "set-id or writable by others: %o" % mode)
                if path.startswith(EXECUTABLE_FOLDERS):
                    self.assertEqual(0o755, mode)
                elif path.startswith("usr/lib/QEL/"):
                    self.assertIn(mode, (0o644, 0o755))
                else:
                    self.assertEqual(0o644, mode)
        # Root's log folder and /etc/QEL are root's alone, and no folder is open to everyone.
        for folder in ("var/log/QEL", "etc/QEL"):
            self.assertEqual(0o755, stat.S_IMODE(os.lstat(self.root + "/" + folder).st_mode))
        for top, dirs, names in os.walk(self.root):
            for d in dirs:
                folder = os.path.relpath(os.path.join(top, d), self.root)
                mode = stat.S_IMODE(os.lstat(os.path.join(top, d)).st_mode)
                if folder == "tmp":  # a staged build's own /tmp, shared like the real one
                    self.assertEqual(0o1777, mode)
                else:
                    self.assertEqual(0, mode & 0o022, "writable by others: " + folder)
        for domain in os.listdir(os.path.join(os.path.dirname(__file__), "..", "..", "po")):
            if os.path.isdir(os.path.join(os.path.dirname(__file__), "..", "..", "po", domain)):
                self.assertIn("usr/share/locale/de/LC_MESSAGES/%s.mo" % domain, files)

    def test_menu_entries_and_session_start_installed_programs(self):
        folder = self.root + "/usr/share/applications/"
        entries = [folder + n for n in os.listdir(folder)] + [
            self.root + "/usr/share/xsessions/qelvane-student.desktop"]
        for entry in entries:
            for key in ("Exec", "TryExec"):
                program = desktop_value(entry, key)
                if program is None:
                    continue
                with self.subTest(entry=os.path.basename(entry), key=key):
                    self.assertTrue(os.access(self.root + program, os.X_OK), program)

    def test_second_installation_keeps_changed_settings(self):
        settings = self.root + "/etc/QEL/Lumadeck.xml"
        changed = '<?xml version="1.0" encoding="UTF-8"?>\n<Lumadeck/>\n'
        with open(settings, "w") as f:
            f.write(changed)
        os.remove(self.root + "/etc/QEL/image/gui_default_app.png")
        install(self.root)
        with open(settings) as f:
            self.assertEqual(changed, f.read())
        self.assertTrue(os.path.exists(self.root + "/etc/QEL/image/gui_default_app.png"))


    def test_older_installation_moves_student_files_without_following_links(self):
        """The layout of an older installation, where students had planted what they could: a
        link to a root-only file, a hard link to it, a folder, a FIFO."""
        old = self.root + "/" + OLD_STUDENT_FOLDER
        secret = self.root + "/etc/QEL/secret.xml"
        with open(secret, "w") as f:
            f.write("<Favorite><Application Name=\"root only\"/></Favorite>\n")
        os.chmod(secret, 0o600)
        student = 65534
        for kind in ("file", "symlink", "hardlink", "folder", "fifo"):
            with self.subTest(kind=kind):
                for name in STUDENT_FILES:
                    path = self.root + "/etc/QEL/" + name
                    os.remove(path)
                    os.symlink("../../" + OLD_STUDENT_FOLDER + "/" + name, path)
                os.makedirs(old, exist_ok=True)
                os.chmod(old, 0o777)
                chosen = "<Favorite><Application Name=\"chosen %s\"/></Favorite>\n" % kind
                for name in STUDENT_FILES:
                    planted = old + "/" + name
                    if kind == "file":
                        with open(planted, "w") as f:
                            f.write(chosen)
                        os.chown(planted, student, student)
                    elif kind == "symlink":
                        os.symlink(secret, planted)
                    elif kind == "hardlink":
                        os.link(secret, planted)
                    elif kind == "folder":
                        os.mkdir(planted)
                    else:
                        os.mkfifo(planted)
                install(self.root)
                self.assertFalse(os.path.lexists(old), "the open folder is gone")
                for name in STUDENT_FILES:
                    st = os.lstat(self.root + "/etc/QEL/" + name)
                    self.assertTrue(stat.S_ISREG(st.st_mode), name)
                    self.assertEqual((0, 0, 0o644), (st.st_uid, st.st_gid, stat.S_IMODE(st.st_mode)))
                    with open(self.root + "/etc/QEL/" + name) as f:
                        content = f.read()
                    self.assertNotIn("root only", content)
                    if kind == "file":
                        self.assertEqual(chosen, content, "the student's choice is kept")
                st = os.stat(secret)
                self.assertEqual((0, 0o600, 1), (st.st_uid, stat.S_IMODE(st.st_mode), st.st_nlink))


if __name__ == "__main__":
    unittest.main(verbosity=2)
