#!/usr/bin/python3
"""The lock screen in the student's X session, read from the screen: the real session script
from the staged files, the daemon stand-in and the shell.

Locked through the daemon, the lock screen covers the shell and everything else; no other client
can take the keyboard; Alt+F4 and Escape leave it up; killed, the session brings it back at once;
unlocked, the shell's pixels are back as they were. A session that starts while the machine is
locked shows the lock screen first, and the shell only after the unlock. A keyboard that another
client holds (an open menu) is taken as soon as it is free, with a level-2 line meanwhile.

Run inside scripts/session:
    lock_screen.py STAGED_ROOT
"""
import ctypes
import os
import signal
import subprocess
import tempfile
import unittest

from qel_system import (BIN, CONF, ROOT, SBIN, SHELL_CLASS, StockBus, UNLOCKED_SCHEDULE,
                        end_session, wait_for, write)

COVER = (0x1F, 0x4A, 0x7A)  # the Blue theme's lock-screen colour
CTL = SBIN + "qel-studentctl"
# Root's programs log under the staged root, everyone else's in their own state folder.
SHELL_LOG = (ROOT + "/var/log/QEL/" if os.geteuid() == 0 else
             os.path.expanduser("~/.local/state/QEL/")) + "Lumadeck.%d.log" % os.geteuid()
STUDENT_INFO = ('<?xml version="1.0" encoding="UTF-8"?>\n<StudentInfo><StudentID>S-1</StudentID>'
                '<StudentName>Ada</StudentName></StudentInfo>\n')


class Screen:
    """The whole screen as the X server shows it now."""

    def __init__(self):
        size = subprocess.run(["xdotool", "getdisplaygeometry"], capture_output=True, text=True,
                              check=True).stdout.split()
        self.width, self.height = int(size[0]), int(size[1])
        self.rgb = subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:-"],
                                  capture_output=True, check=True).stdout

    def at(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

    def covered(self):
        """The cover's colour everywhere outside the middle, and something drawn in it."""
        middle = set()
        for y in range(4, self.height, 16):
            for x in range(4, self.width, 16):
                inside = (self.width // 4 < x < 3 * self.width // 4 and
                          self.height // 4 < y < 3 * self.height // 4)
                if inside:
                    middle.add(self.at(x, y))
                elif self.at(x, y) != COVER:
                    return False
        return len(middle) > 1

    def differing(self, other):
        return sum(1 for i in range(0, len(self.rgb), 3) if self.rgb[i:i + 3] != other.rgb[i:i + 3])


def settled_screen():
    """The screen once two pictures in a row are the same (everything drawn)."""
    last = [Screen()]

    def same():
        now = Screen()
        if now.rgb == last[0].rgb:
            return now
        last[0] = now
        return None
    return wait_for("the screen to settle", same)


def xlib():
    """The few Xlib calls the tests make, through ctypes."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XGrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                  ctypes.c_int, ctypes.c_ulong]
    x11.XUngrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return x11


def grab_keyboard(x11):
    """A new client's XGrabKeyboard: (its display, 0 GrabSuccess or 1 AlreadyGrabbed ...)."""
    display = x11.XOpenDisplay(None)
    if not display:
        raise AssertionError("cannot open the display")
    # Asynchronous modes, the current time: what any program, a menu or a locker asks for.
    return display, x11.XGrabKeyboard(display, x11.XDefaultRootWindow(display), 0, 1, 1, 0)


def keyboard_grab_status():
    """What XGrabKeyboard answers another client now; a grab it got is released at once."""
    x11 = xlib()
    display, status = grab_keyboard(x11)
    x11.XCloseDisplay(display)
    return status


class KeyboardHolder:
    """Another client holding the keyboard, as an open menu does."""

    def __init__(self):
        self.x11 = xlib()
        self.display, status = grab_keyboard(self.x11)
        if status != 0:
            self.release()
            raise AssertionError("could not take the keyboard (%d)" % status)

    def release(self):
        if self.display:
            self.x11.XCloseDisplay(self.display)  # ends the grab
            self.display = None


def log_after(path, offset):
    if not os.path.exists(path):
        return ""
    with open(path, errors="replace") as f:
        f.seek(offset)
        return f.read()


def pids_of(program):
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if os.readlink("/proc/%s/exe" % entry) == program:
                found.append(int(entry))
        except OSError:
            pass
    return found


def visible(window_class):
    return subprocess.run(["xdotool", "search", "--onlyvisible", "--class", window_class],
                          capture_output=True, text=True).stdout.split()


def ctl(*args):
    return subprocess.run([CTL] + list(args), capture_output=True, text=True, check=True).stdout


class LockScreen(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="lock-screen-")
        self.saved = {}
        for name in ("StudentInfo.xml", "LockSchedule.xml"):
            if os.path.exists(CONF + name):
                with open(CONF + name) as f:
                    self.saved[name] = f.read()
        write(CONF + "StudentInfo.xml", STUDENT_INFO)
        write(CONF + "LockSchedule.xml", UNLOCKED_SCHEDULE)
        self.errors = open(os.path.join(self.tmp, "xsession-errors"), "w+")
        self.session = None
        self.bus = StockBus()
        self.daemon = subprocess.Popen([SBIN + "qel-studentd", "--config-dir", CONF],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for("the daemon", lambda: subprocess.run([CTL, "lock-state"],
                                                      capture_output=True).returncode == 0)

    def tearDown(self):
        end_session(self.session)
        for program in ("Lumadeck", "Lockveil", "Tutorseek"):
            for pid in pids_of(BIN + program):
                os.kill(pid, signal.SIGKILL)
        self.daemon.terminate()
        self.daemon.wait()
        self.bus.stop()
        for name, text in self.saved.items():
            write(CONF + name, text)
        self.errors.close()

    def log(self):
        self.errors.seek(0)
        return self.errors.read()

    def start_session(self):
        self.session = subprocess.Popen([BIN + "qelvane-student-session"],
                                        stdout=subprocess.DEVNULL, stderr=self.errors)

    def answer_teacher_selection(self):
        """The shell runs the teacher selection at each start and waits for it: close it."""
        tutorseek = wait_for("the teacher selection", lambda: pids_of(BIN + "Tutorseek"))[0]
        window = wait_for("its window", lambda: subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--pid", str(tutorseek)],
            capture_output=True, text=True).stdout.split())[0]
        subprocess.run(["xdotool", "windowactivate", "--sync", window], check=True)
        subprocess.run(["xdotool", "key", "--clearmodifiers", "alt+F4"], check=True)
        return wait_for("the shell's window", lambda: visible("^%s$" % SHELL_CLASS))

    def lock_screen_pid(self):
        pids = pids_of(BIN + "Lockveil")
        return pids[0] if len(pids) == 1 else None

    def logout(self):
        self.session.send_signal(signal.SIGTERM)
        self.assertEqual(0, self.session.wait(20))
        wait_for("the lock screen to end with the session", lambda: not pids_of(BIN + "Lockveil"),
                 10)

    def test_lock_covers_the_shell_holds_the_keyboard_and_unlock_restores_it(self):
        self.start_session()
        self.answer_teacher_selection()
        first = wait_for("the lock screen", self.lock_screen_pid)
        subprocess.run(["xdotool", "mousemove", "640", "500"], check=True)
        before = settled_screen()
        self.assertFalse(before.covered())

        ctl("lock", "on")
        wait_for("the lock screen over the shell", lambda: Screen().covered())
        self.assertEqual(1, keyboard_grab_status(), "another client took the keyboard")

        # The keys that close or leave a window reach neither the window manager nor the shell.
        for key in ("alt+F4", "Escape", "alt+Tab"):
            subprocess.run(["xdotool", "key", key], check=True)
        self.assertTrue(Screen().covered(), "a key uncovered the screen")
        self.assertEqual(first, self.lock_screen_pid())
        self.assertTrue(visible("^%s$" % SHELL_CLASS), "the shell was closed under the cover")

        # Killed while locked, it is started again at once, without a pause.
        os.kill(first, signal.SIGKILL)
        second = wait_for("the lock screen again",
                          lambda: self.lock_screen_pid() not in (None, first) and
                          self.lock_screen_pid())
        wait_for("the lock screen over the shell again", lambda: Screen().covered())
        self.assertIn("the lock screen ended (status 137) while locked; starting it again at once",
                      self.log())
        self.assertEqual(1, keyboard_grab_status())

        # Another client taking the cover off the screen uncovers it only for a moment.
        lock_log = os.path.dirname(SHELL_LOG) + "/Lockveil.%d.log" % os.geteuid()
        logged = os.path.getsize(lock_log) if os.path.exists(lock_log) else 0
        for window in subprocess.run(["xdotool", "search", "--classname", "^Lockveil$"],
                                     capture_output=True, text=True).stdout.split():
            subprocess.run(["xdotool", "windowunmap", window])
        wait_for("the cover back after an unmap", lambda: Screen().covered(), 5)
        wait_for("the keyboard held again", lambda: keyboard_grab_status() == 1, 5)
        wait_for("a level-2 line about the unmap", lambda: any(
            "level=2" in line and "another client took the cover off the screen" in line
            for line in log_after(lock_log, logged).splitlines()), 5)

        ctl("lock", "off")
        after = wait_for("the shell's pixels back", lambda: (lambda s: s.rgb == before.rgb and s)(
            Screen()), 10)
        self.assertEqual(0, after.differing(before))
        self.assertEqual(0, keyboard_grab_status(), "the keyboard is still held")
        self.assertEqual(second, self.lock_screen_pid())
        self.logout()

    def test_a_session_started_while_locked_shows_the_lock_first(self):
        ctl("lock", "on")
        logged = os.path.getsize(SHELL_LOG) if os.path.exists(SHELL_LOG) else 0
        self.start_session()
        wait_for("the lock screen", lambda: Screen().covered())

        def shell_log():
            with open(SHELL_LOG, errors="replace") as f:
                f.seek(logged)
                return f.read()
        wait_for("the shell to wait for the unlock",
                 lambda: os.path.exists(SHELL_LOG) and "the shell waits for the unlock" in shell_log())
        # Nothing of the shell yet, not even the first-login windows.
        self.assertEqual([], visible("^%s$" % SHELL_CLASS))
        self.assertEqual([], pids_of(BIN + "Tutorseek"))
        self.assertEqual([], pids_of(BIN + "Pupilcard"))
        self.assertEqual(1, keyboard_grab_status())

        ctl("lock", "off")
        self.answer_teacher_selection()
        wait_for("the shell, uncovered", lambda: not Screen().covered())
        self.logout()


    def test_a_grab_held_elsewhere_is_taken_once_it_is_free(self):
        lock_log = os.path.dirname(SHELL_LOG) + "/Lockveil.%d.log" % os.geteuid()
        logged = os.path.getsize(lock_log) if os.path.exists(lock_log) else 0
        lock_screen = subprocess.Popen([BIN + "Lockveil"], stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
        try:
            wait_for("the lock screen's registration", lambda: ctl("clients").strip())
            holder = KeyboardHolder()
            try:
                ctl("lock", "on")
                wait_for("the cover", lambda: Screen().covered())
                wait_for("a level-2 line about the keyboard", lambda: any(
                    "level=2" in line and "cannot grab the keyboard" in line
                    for line in log_after(lock_log, logged).splitlines()))
            finally:
                holder.release()
            wait_for("the lock screen to take the keyboard",
                     lambda: keyboard_grab_status() == 1)
            self.assertIn("keyboard and pointer held after", log_after(lock_log, logged))
            ctl("lock", "off")
            wait_for("the keyboard free again", lambda: keyboard_grab_status() == 0)
        finally:
            lock_screen.terminate()
            self.assertEqual(0, lock_screen.wait(10))


if __name__ == "__main__":
    unittest.main(verbosity=2)
