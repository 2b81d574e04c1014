#!/usr/bin/python3
"""The typical road of a student's favorites, with real processes: the shell runs with the
daemon stand-in, a favorite is saved and the message posted, and the shell's Favorites page
shows it; pressing it there starts the application.

Reads the shell as a screen reader does (AT-SPI). Run inside scripts/session:
    favorites_road.py STAGED_ROOT
"""
import os
import shutil
import signal
import subprocess
import tempfile
import unittest

import pyatspi
from gi.repository import GLib

from qel_system import (BIN, CONF, park_pointer, SBIN, SHELL_CLASS, StockBus, system_bus_has,
                        UNLOCKED_SCHEDULE, TeacherSelectionCloser, wait_for, write)


def run(*argv):
    return subprocess.run(argv, capture_output=True, text=True, timeout=30)


def bus_has(name):
    out = run("gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
              "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner", name)
    return "true" in out.stdout


class FavoritesRoad(unittest.TestCase):
    def setUp(self):
        self.children = []
        self.bus = StockBus()
        self.tmp = tempfile.mkdtemp(prefix="favorites-road-")
        self.record = os.path.join(self.tmp, "notepad-ran")
        self.notepad = os.path.join(self.tmp, "notepad")
        write(self.notepad, "#!/bin/sh\necho ran >> '%s'\n" % self.record)
        os.chmod(self.notepad, 0o755)
        write(CONF + "Lumadeck.xml",
              '<?xml version="1.0" encoding="UTF-8"?>\n<Lumadeck>\n'
              '<Category Name="Tools" CategoryIcon="">\n'
              '<Application Name="Notepad" Path="%s" CustomIcon="" Enable="1"/>\n'
              '<Application Name="Clock" Path="/bin/true" CustomIcon="" Enable="1"/>\n'
              '</Category>\n</Lumadeck>\n' % self.notepad)
        write(CONF + "Favorite.xml", '<?xml version="1.0" encoding="UTF-8"?>\n<Favorite/>\n')
        write(CONF + "StudentInfo.xml",
              '<?xml version="1.0" encoding="UTF-8"?>\n<StudentInfo><StudentID>S-1</StudentID>'
              '<StudentName>Ada</StudentName></StudentInfo>\n')
        write(CONF + "LockSchedule.xml", UNLOCKED_SCHEDULE)
        # The teacher selection runs at each start of the shell; close it as a student does.
        park_pointer()
        self.closer = TeacherSelectionCloser()

    def tearDown(self):
        for child in reversed(self.children):
            if child.poll() is None:
                child.send_signal(signal.SIGTERM)
                try:
                    child.wait(10)
                except subprocess.TimeoutExpired:
                    child.kill()
                    child.wait()
        self.closer.stop()
        self.bus.stop()
        for name in ("Lumadeck.xml", "Favorite.xml", "StudentInfo.xml", "LockSchedule.xml"):
            if os.path.exists(CONF + name):
                os.remove(CONF + name)
        shutil.rmtree(self.tmp, ignore_errors=True)

    def start(self, argv, env=None):
        child = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        self.children.append(child)
        return child

    def shell_buttons(self):
        """The shell's buttons by name; none while a rebuild replaces the tree under the walk
        (a button asked about after it went), so a wait asks again."""
        desktop = pyatspi.Registry.getDesktop(0)
        try:
            for app in desktop:
                if app is not None and app.name == "Lumadeck":
                    return {b.name: b for b in pyatspi.findAllDescendants(
                        app, lambda a: a.getRoleName() == "push button")}
        except GLib.GError:
            pass
        return {}

    def test_saved_favorite_appears_on_the_favorites_page(self):
        self.start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
        wait_for("the accessibility bus", lambda: bus_has("org.a11y.Bus"))
        self.start([SBIN + "qel-studentd", "--config-dir", CONF])
        wait_for("the daemon", lambda: system_bus_has("net.qelvane.QEL.Student"))

        env = dict(os.environ, GTK_MODULES="gail:atk-bridge")
        env.pop("NO_AT_BRIDGE", None)
        shell = self.start([BIN + "Lumadeck"], env)
        wait_for("the shell's window", lambda: run(
            "xdotool", "search", "--onlyvisible", "--class", "^%s$" % SHELL_CLASS).stdout.strip())
        self.assertEqual(0, run(SBIN + "qel-studentctl", "wait-clients", "1", "20").returncode)
        buttons = wait_for("the shell's buttons", lambda: self.shell_buttons().get("Notepad")
                           and self.shell_buttons())
        self.assertIn("Favorites", buttons)
        self.assertNotIn("My Notepad", buttons)

        # What Pinwell does: write the file, then post its message.
        write(CONF + "Favorite.xml",
              '<?xml version="1.0" encoding="UTF-8"?>\n<Favorite>\n'
              '<Application Name="My Notepad" Path="%s" CustomIcon=""/>\n</Favorite>\n'
              % self.notepad)
        self.assertEqual(0, run(SBIN + "qel-studentctl", "message", "0", "Pinwell").returncode)

        wait_for("the favorite on the Favorites page",
                 lambda: self.shell_buttons().get("My Notepad"))
        self.assertIsNone(shell.poll(), "the shell ended")
        # As the student does: the Favorites tab, then the favorite.
        self.shell_buttons()["Favorites"].queryAction().doAction(0)
        wait_for("the Favorites page", lambda: self.shell_buttons()["My Notepad"].getState()
                 .contains(pyatspi.STATE_SHOWING))
        self.shell_buttons()["My Notepad"].queryAction().doAction(0)
        wait_for("the favorite's program to run", lambda: os.path.exists(self.record))


if __name__ == "__main__":
    unittest.main(verbosity=2)
