# A private session bus with its own accessibility bus, for the AT-SPI
# tests and benchmarks. Source it; do not run it.
#
# at_start_session starts dbus-daemon for the session, asks for
# accessibility (org.a11y.Status.IsEnabled) before any application starts
# (Qt 6.4 started before that never registers), and starts the
# accessibility bus and its registry at once. Exports
# DBUS_SESSION_BUS_ADDRESS, QT_LINUX_ACCESSIBILITY_ALWAYS_ON, NO_AT_BRIDGE=0
# and GTK_A11Y=atspi; sets AT_DIR (a folder for the callers' logs). at_stop
# ends what it started.

# The system's Python, where pyatspi is (not a virtual environment's).
AT_PYTHON=/usr/bin/python3

at_start_session() {
  AT_DIR="$(mktemp -d /tmp/quendel-atspi.XXXXXX)"
  local address
  address="$(dbus-daemon --session --fork --print-address=1 --print-pid=3 3>"$AT_DIR/dbus.pid" | head -n 1)"
  if [ -z "$address" ]; then
    echo "no private session bus" >&2
    return 1
  fi
  export DBUS_SESSION_BUS_ADDRESS="$address"
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 NO_AT_BRIDGE=0 GTK_A11Y=atspi QT_ACCESSIBILITY=1
  /usr/libexec/at-spi-bus-launcher --launch-immediately >"$AT_DIR/launcher.log" 2>&1 &
  AT_LAUNCHER_PID=$!
  local i
  for i in $(seq 1 100); do
    if dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1; then
      break
    fi
    sleep 0.1
  done
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
    string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null || return 1
  # The registry (at-spi2-registryd) is started by the accessibility bus on
  # first use: wait until it answers.
  for i in $(seq 1 100); do
    "$AT_PYTHON" - <<'PY' >/dev/null 2>&1 && return 0
import pyatspi
pyatspi.Registry.getDesktop(0).childCount
PY
    sleep 0.1
  done
  echo "the accessibility registry did not start" >&2
  return 1
}

# Starts a program in the session and waits until the registry lists an
# application of its process with a top-level element. Sets AT_APP_PID.
at_start_app() {
  local log=$1
  shift
  "$@" >"$log" 2>&1 &
  AT_APP_PID=$!
  local i
  for i in $(seq 1 200); do
    if "$AT_PYTHON" "$QUENDEL_ROOT/tests/platform/atspi/dump.py" --pid "$AT_APP_PID" --ready 2>/dev/null; then
      return 0
    fi
    kill -0 "$AT_APP_PID" 2>/dev/null || break
    sleep 0.1
  done
  echo "$* did not appear on the accessibility bus: $(tail -n 2 "$log" | tr '\n' ' ')" >&2
  return 1
}

# Stops the buses and removes AT_DIR (with the logs the callers kept there).
at_stop() {
  [ -n "${AT_LAUNCHER_PID:-}" ] && kill "$AT_LAUNCHER_PID" 2>/dev/null || true
  if [ -s "${AT_DIR:-/nonexistent}/dbus.pid" ]; then
    kill "$(cat "$AT_DIR/dbus.pid")" 2>/dev/null || true
  fi
  [ -n "${AT_DIR:-}" ] && rm -rf "$AT_DIR"
  AT_LAUNCHER_PID="" AT_DIR=""
}
