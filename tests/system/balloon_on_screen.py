#!/usr/bin/python3
"""A teacher-status balloon as the student sees it: the real shell, the daemon stand-in and the
notification server of the student's session on a bus of their own; the daemon reports a
connected teacher and the balloon is drawn on the screen. Each server the package accepts is
tried: notification-daemon, which it prefers and the session starts first, and dunst.

Run inside scripts/session:
    balloon_on_screen.py STAGED_ROOT
"""
import os
import shutil
import signal
import subprocess
import tempfile
import unittest

from qel_system import (BIN, CONF, park_pointer, SBIN, SHELL_CLASS, StockBus, system_bus_has,
                        UNLOCKED_SCHEDULE, TeacherSelectionCloser, wait_for, write)


def screen_area(x, y, width, height):
    """The screen's pixels in the rectangle, as (r, g, b) tuples row by row."""
    ppm = subprocess.run(["import", "-window", "root", "-crop",
                          "%dx%d+%d+%d" % (width, height, x, y), "ppm:-"],
                         capture_output=True, timeout=30).stdout
    # P6, width, height, maxval, then the pixels.
    fields, at = [], 0
    while len(fields) < 4:
        while ppm[at:at + 1].isspace():
            at += 1
        start = at
        while not ppm[at:at + 1].isspace():
            at += 1
        fields.append(ppm[start:at])
    data = ppm[at + 1:]
    return [tuple(data[i:i + 3]) for i in range(0, len(data) - 2, 3)]


class BalloonOnScreen(unittest.TestCase):
    def setUp(self):
        self.children = []
        self.bus = StockBus()
        self.tmp = tempfile.mkdtemp(prefix="balloon-")
        write(CONF + "StudentInfo.xml",
              '<?xml version="1.0" encoding="UTF-8"?>\n<StudentInfo><StudentID>S-1</StudentID>'
              '<StudentName>Ada</StudentName></StudentInfo>\n')
        write(CONF + "LockSchedule.xml", UNLOCKED_SCHEDULE)
        # The teacher selection runs at each start of the shell; close it as a student does.
        park_pointer()
        self.closer = TeacherSelectionCloser()
        # A session bus of our own, so the session's recording mock does not take the balloons.
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                               stdout=subprocess.PIPE, text=True)
        self.children.append(bus)
        self.env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=bus.stdout.readline().strip())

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
        os.remove(CONF + "StudentInfo.xml")
        os.remove(CONF + "LockSchedule.xml")
        shutil.rmtree(self.tmp, ignore_errors=True)

    def run_here(self, *argv):
        return subprocess.run(argv, capture_output=True, text=True, timeout=30, env=self.env)

    def start(self, argv):
        child = subprocess.Popen(argv, env=self.env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        self.children.append(child)
        return child

    def bus_has(self, name):
        out = self.run_here("gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                            "--object-path", "/org/freedesktop/DBus", "--method",
                            "org.freedesktop.DBus.NameHasOwner", name)
        return "true" in out.stdout

    def visible(self, *search):
        out = self.run_here("xdotool", "search", "--onlyvisible", *search)
        return out.stdout.split()

    def test_balloon_of_notification_daemon(self):
        self.balloon_is_drawn(["/usr/lib/notification-daemon/notification-daemon"],
                              "^notification-daemon$")

    def test_balloon_of_dunst(self):
        # dunst draws every balloon into one window; it counts them itself.
        self.balloon_is_drawn(["dunst"], "^Dunst$", lambda: int(
            self.run_here("dunstctl", "count", "displayed").stdout.strip()))

    def balloon_is_drawn(self, server, balloon_class, displayed=None):
        """One balloon drawn by SERVER, whose balloon windows have the class name BALLOON_CLASS;
        DISPLAYED, when given, asks the server how many balloons it shows."""
        self.start(server)
        wait_for("the notification server", lambda: self.bus_has("org.freedesktop.Notifications"))
        self.start([SBIN + "qel-studentd", "--config-dir", CONF])
        wait_for("the daemon", lambda: system_bus_has("net.qelvane.QEL.Student"))
        shell = self.start([BIN + "Lumadeck"])
        wait_for("the shell's window", lambda: self.visible("--class", "^%s$" % SHELL_CLASS))
        self.assertEqual(0, self.run_here(SBIN + "qel-studentctl", "wait-clients", "1",
                                          "20").returncode)
        self.assertEqual([], self.visible("--classname", balloon_class))

        self.assertEqual(0, self.run_here(SBIN + "qel-studentctl", "teacher-status",
                                          "Ms Rowan", "2").returncode)
        balloons = wait_for("the balloon", lambda: self.visible("--classname", balloon_class))
        self.assertEqual(1, len(balloons))
        if displayed:
            self.assertEqual(1, displayed())
        balloon = balloons[0]

        geometry = dict(line.split("=", 1) for line in self.run_here(
            "xdotool", "getwindowgeometry", "--shell", balloon).stdout.split())
        width, height = int(geometry["WIDTH"]), int(geometry["HEIGHT"])
        self.assertGreater(width, 100)
        self.assertGreater(height, 20)
        # Drawn: a frame, a background and the text's letters, not one plain colour.
        def drawn():
            pixels = screen_area(int(geometry["X"]), int(geometry["Y"]), width, height)
            common = max(set(pixels), key=pixels.count)
            unlike = sum(1 for p in pixels if p != common)
            return len(set(pixels)) > 2 and unlike > len(pixels) // 50
        wait_for("the balloon's pixels", drawn, timeout=10)
        self.assertIsNone(shell.poll(), "the shell ended")


if __name__ == "__main__":
    unittest.main(verbosity=2)
