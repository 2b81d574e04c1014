#!/usr/bin/python3
"""The student's X session as the display manager runs it, from the staged files: it starts the
shell, starts it again each time it dies (pausing longer while it keeps dying, with a log line
each time), and at logout ends the shell with SIGTERM and ends itself.

Run inside scripts/session:
    session_restart.py STAGED_ROOT
"""
import os
import re
import signal
import subprocess
import tempfile
import unittest

from qel_system import (BIN, CONF, end_session, park_pointer, SHELL_CLASS, TeacherSelectionCloser,
                        UNLOCKED_SCHEDULE, wait_for, write, xdotool)


def shell_pid():
    """The pid of the shell whose window is on the screen, or None."""
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "^%s$" % SHELL_CLASS],
                         capture_output=True, text=True).stdout.split()
    for window in out:
        pid = subprocess.run(["xdotool", "getwindowpid", window], capture_output=True,
                             text=True).stdout.strip()
        if pid and os.path.exists("/proc/" + pid):
            return int(pid)
    return None


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().split(") ")[1][0] != "Z"
    except OSError:
        return False


def group_members(group):
    """The names and pids of the living processes in the process group."""
    members = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        state, _, pgrp = stat[stat.rindex(")") + 2:].split()[:3]
        if int(pgrp) == group and state != "Z":
            members.append((name, int(entry)))
    return members


def first_login_window(classname):
    """The pid of the program whose window of that WM class name is on the screen, or None."""
    out = xdotool("search", "--onlyvisible", "--classname", "^%s$" % classname).stdout.split()
    for window in out:
        pid = xdotool("getwindowpid", window).stdout.strip()
        if pid and os.path.exists("/proc/" + pid):
            return int(pid)
    return None


def parent_of(pid):
    with open("/proc/%d/stat" % pid) as f:
        return int(f.read().rsplit(") ", 1)[1].split()[1])


class StudentSession(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="session-restart-")
        self.saved = {}
        for name in ("StudentInfo.xml", "LockSchedule.xml"):
            if os.path.exists(CONF + name):
                with open(CONF + name) as f:
                    self.saved[name] = f.read()
        write(CONF + "StudentInfo.xml",
              '<?xml version="1.0" encoding="UTF-8"?>\n<StudentInfo><StudentID>S-1</StudentID>'
              '<StudentName>Ada</StudentName></StudentInfo>\n')
        write(CONF + "LockSchedule.xml", UNLOCKED_SCHEDULE)
        # The teacher selection runs at each start of the shell; close it as a student does.
        park_pointer()
        self.closer = TeacherSelectionCloser()
        self.errors = open(os.path.join(self.tmp, "xsession-errors"), "w+")
        self.session = None

    def tearDown(self):
        end_session(self.session)
        pid = shell_pid()
        if pid:
            os.kill(pid, signal.SIGKILL)
        self.closer.stop()
        for name, text in self.saved.items():
            write(CONF + name, text)
        self.errors.close()

    def log(self):
        self.errors.seek(0)
        return self.errors.read()

    def start_session(self, env=None, wait_for_shell=True):
        self.session = subprocess.Popen([BIN + "qelvane-student-session"], env=env,
                                        stdout=subprocess.DEVNULL, stderr=self.errors)
        return wait_for("the shell's window", shell_pid) if wait_for_shell else None

    def logout(self, shell):
        """The display manager ends the session with SIGTERM; the shell gets it and ends."""
        self.session.send_signal(signal.SIGTERM)
        self.assertEqual(0, self.session.wait(20))
        self.assertFalse(alive(shell), "the shell outlived the session")
        self.assertIn("logout: ending the shell (pid %d) with SIGTERM" % shell, self.log())
        self.assertRegex(self.log(), r"logout: the shell ended \(status 0\)")

    def test_killed_shell_comes_back_and_logout_ends_it(self):
        first = self.start_session()

        # Killed twice in a row: each time it comes back, after a longer pause the second time.
        os.kill(first, signal.SIGKILL)
        second = wait_for("the shell again", lambda: (shell_pid() or first) != first and shell_pid())
        os.kill(second, signal.SIGKILL)
        third = wait_for("the shell a third time",
                         lambda: shell_pid() not in (None, first, second) and shell_pid())
        restarts = re.findall(r"the shell ended \(status (\d+)\) after \d+ s; "
                              r"starting it again in (\d+) s", self.log())
        self.assertEqual([("137", "1"), ("137", "2")], restarts, self.log())
        self.assertIsNone(self.session.poll())
        # The session already has a notification server: the script starts none of its own.
        names = [name for name, _ in group_members(self.session.pid)]
        self.assertNotIn("dunst", names)
        self.assertNotIn("Cannot acquire", self.log())

        self.logout(third)
        self.assertEqual([], group_members(self.session.pid), "outlived the session")

    def test_logout_with_a_first_login_window_open_ends_it_and_the_shell(self):
        # The student information is missing, so the shell first runs Pupilcard; with it given,
        # the teacher selection. Logout comes while the window is on the screen.
        self.closer.stop()
        for classname, info in (("Student Information", ""),
                                ("Teacher Selection",
                                 "<StudentID>S-1</StudentID><StudentName>Ada</StudentName>")):
            with self.subTest(classname):
                write(CONF + "StudentInfo.xml", '<?xml version="1.0" encoding="UTF-8"?>\n'
                      "<StudentInfo>%s</StudentInfo>\n" % info)
                self.errors.seek(0)
                self.errors.truncate()
                self.start_session(wait_for_shell=False)
                program = wait_for(classname, lambda: first_login_window(classname))
                shell = parent_of(program)
                self.assertIn(shell, [pid for _, pid in group_members(self.session.pid)])

                self.session.send_signal(signal.SIGTERM)
                self.assertEqual(0, self.session.wait(20))
                # The shell ended by itself within its grace time, and the window with it.
                self.assertRegex(self.log(), r"logout: the shell ended \(status 0\)")
                self.assertFalse(alive(program), classname + " outlived the session")
                self.assertIsNone(first_login_window(classname))
                self.assertIsNone(shell_pid())
                self.assertEqual([], group_members(self.session.pid), "outlived the session")

    def test_without_a_session_bus_the_session_brings_its_own(self):
        env = {k: v for k, v in os.environ.items() if k != "DBUS_SESSION_BUS_ADDRESS"}
        shell = self.start_session(env)
        bus = int(wait_for("the session's bus", lambda: re.findall(
            r"started a session bus \(pid (\d+)\)", self.log()))[0])
        self.assertTrue(alive(bus))
        self.logout(shell)
        wait_for("the session's bus to end", lambda: not alive(bus), 10)


if __name__ == "__main__":
    unittest.main(verbosity=2)
