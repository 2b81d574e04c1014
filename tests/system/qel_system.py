"""What the whole-system tests share: the staged root's folders (the first argument), the shell's
window class, waiting for a condition, and writing a settings file whole."""
import os
import sys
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
