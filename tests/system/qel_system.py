"""What the whole-system tests share: the staged root's folders (the first argument), the shell's
window class, waiting for a condition, writing a settings file whole, and the screen's state
(the pointer, the teacher selection at the shell's start), and the bus the daemon and the
programs meet on, set up like the machine's system bus."""
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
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


class StockBus:
    """A bus set up like the machine's system bus: Debian's own system.conf with only its socket
    moved into a folder of its own, the machine's other policy files and the staged policy file of
    the daemon. The bus drops to its own user, as the system bus does, so the tests run as root.
    Started, it is the system bus of this process and of every program it starts after; stop()
    ends it."""
    STOCK_CONFIG = "/usr/share/dbus-1/system.conf"
    STOCK_POLICIES = "/usr/share/dbus-1/system.d"
    POLICY = "net.qelvane.QEL.Student.conf"

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="stock-bus-")
        os.chmod(self.folder, 0o755)  # the bus's own user and the students reach the socket
        path = os.path.join(self.folder, "bus")
        with open(self.STOCK_CONFIG) as f:
            config = f.read()
        start, end = config.index("<listen>"), config.index("</listen>") + len("</listen>")
        # The stock file includes "system.d" next to itself.
        with open(os.path.join(self.folder, "system.conf"), "w") as f:
            f.write(config[:start] + "<listen>unix:path=%s</listen>" % path + config[end:])
        policies = os.path.join(self.folder, "system.d")
        os.mkdir(policies)
        for name in os.listdir(self.STOCK_POLICIES):
            if name.endswith(".conf") and name != self.POLICY:
                shutil.copy(os.path.join(self.STOCK_POLICIES, name), policies)
        shutil.copy(os.path.join(ROOT + "/usr/share/dbus-1/system.d", self.POLICY), policies)
        self.log = open(os.path.join(self.folder, "bus.log"), "w+")
        self.bus = subprocess.Popen(
            ["dbus-daemon", "--config-file=" + os.path.join(self.folder, "system.conf"),
             "--nofork", "--nopidfile", "--nosyslog"], stderr=self.log)

        def listens():
            with socket.socket(socket.AF_UNIX) as s:
                return s.connect_ex(path) == 0
        wait_for("the bus like the system bus", lambda: self.bus.poll() is not None or listens())
        if self.bus.poll() is not None:
            raise AssertionError("the bus like the system bus ended: " + self.messages())
        os.environ["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=" + path

    def messages(self):
        """What the bus said so far: what it refused, and why."""
        self.log.seek(0)
        return self.log.read()

    def stop(self):
        os.environ.pop("DBUS_SYSTEM_BUS_ADDRESS", None)
        self.bus.terminate()
        self.bus.wait()
        self.log.close()
        shutil.rmtree(self.folder, ignore_errors=True)


def system_bus_has(name):
    """Whether the name has an owner on the process's system bus."""
    out = subprocess.run(["gdbus", "call", "--system", "--dest", "org.freedesktop.DBus",
                          "--object-path", "/org/freedesktop/DBus", "--method",
                          "org.freedesktop.DBus.NameHasOwner", name],
                         capture_output=True, text=True, timeout=30)
    return "true" in out.stdout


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
