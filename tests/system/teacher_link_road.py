#!/usr/bin/python3
"""A teacher's class seen from a student's screen: the real teacher service on loopback with a
school authority made for the test, the student daemon with that authority and the teacher's
address, and the student's X session. The teacher's lock covers the screen and goes when the
teacher's service dies without a word; the categories the teacher sends rebuild the shell; the
teacher's message is a balloon in the student's session, as plain text.

Run inside scripts/session:
    teacher_link_road.py STAGED_ROOT
"""
import os
import re
import shutil
import signal
import subprocess
import tempfile
import unittest

from qel_system import (ROOT, CONF, SBIN, StockBus, UNLOCKED_SCHEDULE, end_session, park_pointer,
                        wait_for, write)
from lock_screen import Screen, STUDENT_INFO, pids_of, settled_screen, BIN

TEACHER_BIN = ROOT + "/usr/bin/"
SAVED = ("StudentInfo.xml", "LockSchedule.xml", "TeacherInfo.xml", "TeacherCA.pem",
         "Lumadeck.xml")


def balloons():
    """The calls the session's notification server recorded so far."""
    return subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.Notifications",
                           "--object-path", "/org/freedesktop/Notifications", "--method",
                           "org.freedesktop.DBus.Mock.GetCalls"],
                          capture_output=True, text=True).stdout


class TeacherLinkRoad(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="teacher-road-")
        self.saved = {}
        for name in SAVED:
            if os.path.exists(CONF + name):
                with open(CONF + name) as f:
                    self.saved[name] = f.read()
        self.runtime = os.path.join(self.tmp, "run")
        os.mkdir(self.runtime, 0o700)
        self.env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime)
        ca = os.path.join(self.tmp, "ca")
        self.console("ca", "init", ca)
        self.console("ca", "issue", ca, "Ms Rowan")
        self.cert, self.key = ca + "/Ms Rowan.pem", ca + "/Ms Rowan.key"
        with open(ca + "/ca.pem") as f:
            write(CONF + "TeacherCA.pem", f.read())
        write(CONF + "StudentInfo.xml", STUDENT_INFO)
        write(CONF + "LockSchedule.xml", UNLOCKED_SCHEDULE)
        # A policy of its own: an earlier test may have left the staged one changed or removed.
        write(CONF + "Lumadeck.xml", '<?xml version="1.0" encoding="UTF-8"?>\n<Lumadeck>'
                                     '<Category Name="Tools"><Application Name="Calendar" '
                                     'Path="%sDatewell" Enable="1"/></Category></Lumadeck>\n' % BIN)
        self.teacher = None
        self.start_teacher("127.0.0.1:0")
        self.address = "127.0.0.1:%d" % self.port
        write(CONF + "TeacherInfo.xml", '<TeacherInfo><Teacher Name="Ms Rowan" Address="%s"/>'
                                        '</TeacherInfo>\n' % self.address)
        self.bus = StockBus()
        self.daemon = subprocess.Popen([SBIN + "qel-studentd", "--config-dir", CONF],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for("the daemon", lambda: subprocess.run([SBIN + "qel-studentctl", "lock-state"],
                                                      capture_output=True).returncode == 0)
        self.session = None
        park_pointer()

    def tearDown(self):
        end_session(self.session)
        for program in ("Lumadeck", "Lockveil", "Tutorseek"):
            for pid in pids_of(BIN + program):
                os.kill(pid, signal.SIGKILL)
        self.daemon.terminate()
        self.daemon.wait()
        self.bus.stop()
        if self.teacher and self.teacher.poll() is None:
            self.teacher.kill()
            self.teacher.wait()
        for name in SAVED:
            if name in self.saved:
                write(CONF + name, self.saved[name])
            elif os.path.exists(CONF + name):
                os.remove(CONF + name)
        shutil.rmtree(self.tmp)

    def console(self, *args, check=True):
        result = subprocess.run([TEACHER_BIN + "qel-teacher"] + list(args), env=self.env,
                                capture_output=True, text=True, timeout=60)
        if check and result.returncode != 0:
            raise AssertionError("qel-teacher %s: %s" % (" ".join(args), result.stderr))
        return result

    def start_teacher(self, listen):
        self.teacher = subprocess.Popen(
            [TEACHER_BIN + "qel-teacherd", "--name", "Ms Rowan", "--cert", self.cert, "--key",
             self.key, "--listen", listen],
            env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = self.teacher.stdout.readline()
        self.teacher.stdout.close()  # it prints that one line only
        self.port = int(re.match(r"listening on port (\d+)", line).group(1))

    def connect_like_a_program(self):
        subprocess.run(["gdbus", "call", "--system", "--dest", "net.qelvane.QEL.Student",
                        "--object-path", "/net/qelvane/QEL/Student", "--method",
                        "net.qelvane.QEL.Student.ConnectTeacher", "Ms Rowan"],
                       check=True, capture_output=True)

    def in_class(self):
        return "S-1\tAda\t" in self.console("students").stdout

    def test_the_teachers_lock_and_categories_reach_the_screen(self):
        from lock_screen import LockScreen
        self.session = subprocess.Popen([BIN + "qelvane-student-session"],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        LockScreen.answer_teacher_selection(self)
        wait_for("the lock screen", lambda: pids_of(BIN + "Lockveil"))
        self.connect_like_a_program()
        wait_for("the student in the teacher's class", self.in_class)
        before = settled_screen()
        self.assertFalse(before.covered())

        # The teacher locks the class: the lock screen covers the shell.
        self.console("lock", "on")
        wait_for("the teacher's lock on the screen", lambda: Screen().covered())

        # The teacher's machine dies: no class stays locked.
        self.teacher.kill()
        self.teacher.wait()
        wait_for("the screen uncovered", lambda: not Screen().covered())

        # The service comes back at its address; the student's machine links again by itself.
        self.start_teacher(self.address)
        wait_for("the student back in the class", self.in_class, 60)

        # New categories from the teacher: the shell is rebuilt with them.
        shown = settled_screen()
        with open(CONF + "Lumadeck.xml") as f:
            categories = re.sub(r'Category Name="[^"]*"', 'Category Name="Chemistry"', f.read(),
                                count=1)
        policy = os.path.join(self.tmp, "Lumadeck.xml")
        with open(policy, "w") as f:
            f.write(categories)
        self.console("policy", policy)
        wait_for("the shell rebuilt with the new tab",
                 lambda: Screen().differing(shown) > 0, 20)
        with open(CONF + "Lumadeck.xml") as f:
            self.assertIn('Name="Chemistry"', f.read())
        self.assertFalse(settled_screen().covered())

        # A message from the teacher: a balloon in the student's session, as plain text.
        self.console("message", "Pens down <b>now</b>")
        calls = wait_for("the teacher's balloon", lambda: (lambda out: "Message from your teacher"
                                                           in out and out)(balloons()))
        self.assertIn("Pens down &lt;b&gt;now&lt;/b&gt;", calls)


if __name__ == "__main__":
    unittest.main(verbosity=2)
