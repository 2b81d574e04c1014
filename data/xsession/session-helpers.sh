# Shell helpers of the student's X session (installed as /usr/share/qelvane/session-helpers.sh)
# and of the developer's private desktops (scripts/session, scripts/run), which source this file.
# Plain POSIX sh: the X session runs under /bin/sh.

# bus_has_name [--session|--system] NAME: whether NAME has an owner on that bus (by default the
# session bus).
bus_has_name() {
  qel_bus=--session
  case "$1" in --session|--system) qel_bus=$1; shift ;; esac
  dbus-send "$qel_bus" --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q "boolean true"
}

# wait_until TENTHS COMMAND...: runs COMMAND (its output dropped) every tenth of a second until it
# succeeds; fails once it has failed TENTHS times.
wait_until() {
  qel_wait_limit=$1
  shift
  qel_wait_tries=0
  until "$@" >/dev/null 2>&1; do
    qel_wait_tries=$((qel_wait_tries + 1))
    [ "$qel_wait_tries" -lt "$qel_wait_limit" ] || return 1
    sleep 0.1
  done
}
