"""What the whole-system tests share: the staged root's folders (the first argument), the shell's
window class, waiting for a condition, writing a settings file whole, and the screen's state
(the pointer, the teacher selection at the shell's start)."""
import os
import signal
import subprocess
import sys
import threading
import time

ROOT = sys.argv.pop(1) if len(sys.argv) > 1 else ""
CONF = ROOT + "/etc/QEL/"
BIN = ROOT + "/usr/bin/QEL/"
SBIN = ROOT + "/usr/sbin/"
SHELL_CLASS = "B5DBFE5B-B484-4454-9D2B-902ACBBC5B9A"
# A schedule that keeps the machine unlocked: a locked one keeps the shell waiting at its start.
UNLOCKED_SCHEDULE = ('<?xml version="1.0" encoding="UTF-8"?>\n<LockSchedule><AutoLock>0</AutoLock>'
                     '<LockStatus>5</LockStatus><ManualLock>0</ManualLock>'
                     '<ManualLockOption>0</ManualLockOption></LockSchedule>\n')


def wait_for(what, condition, timeout=30.0):
    deadline = time.monotonic() + timeout
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.1)


def write(path, text):
    """Writes through a temporary file, so the programs never read half a file."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path + ".tmp", "w") as f:
        f.write(text)
    os.replace(path + ".tmp", path)


def end_session(session, timeout=20):
    """Ends a student session (qelvane-student-session, which leads a process group of its own)
    as at a logout, then whatever of its group is left (the window manager, the tray, programs it
    started), so nothing of it stays on the display for the tests after this one. session is its
    Popen, or None."""
    if session is None:
        return
    if session.poll() is None:
        session.send_signal(signal.SIGTERM)
        try:
            session.wait(timeout)
        except subprocess.TimeoutExpired:
            pass
    try:
        os.killpg(session.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    session.wait()


def xdotool(*args):
    return subprocess.run(("xdotool",) + args, capture_output=True, text=True, timeout=30)


def park_pointer():
    """Puts the pointer in the screen's bottom-right corner, as the GUI tests start, so no test
    depends on where an earlier one left it."""
    width, height = xdotool("getdisplaygeometry").stdout.split()
    xdotool("mousemove", str(int(width) - 1), str(int(height) - 1))


def focus_window(window, timeout=10.0):
    """Gives the X window the keyboard focus through the window manager and waits until the X
    server says it has it (the root's _NET_ACTIVE_WINDOW can still name an earlier test's window
    whose id the server has handed on)."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if xdotool("getwindowfocus").stdout.strip() == window:
            return True
        xdotool("windowactivate", window)
        time.sleep(0.1)
    return False


class TeacherSelectionCloser:
    """Closes the teacher selection each time the shell starts it, as a student does who wants
    no teacher now (Escape in its window), so that the road goes on to the shell. The programs
    stay where they are installed; nothing in the staged root is moved."""

    def __init__(self):
        self.closed = 0
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def stop(self):
        self._stop.set()
        self._thread.join(30)

    def _run(self):
        tried = {}
        while not self._stop.wait(0.1):
            found = xdotool("search", "--onlyvisible", "--classname", "^Teacher Selection$")
            for window in found.stdout.split():
                # Once per window, again if it is still there after a while (the key may have
                # arrived before the window manager gave it the focus).
                if time.monotonic() - tried.get(window, 0) < 2:
                    continue
                tried[window] = time.monotonic()
                if focus_window(window):
                    xdotool("key", "--clearmodifiers", "Escape")
                self.closed += 1
