# GNOME Shell, headless, for the GNOME tests. Source it; do not run it.
#
#   gnome_start    starts it; exports WAYLAND_DISPLAY, DISPLAY (its
#                  Xwayland), XAUTHORITY, DBUS_SESSION_BUS_ADDRESS,
#                  XDG_RUNTIME_DIR; sets GNOME_PID, GNOME_LOG, WL_UID, WL_GID
#   gnome_stop     stops it and everything started here, removes its folders
#   wl_as_user     runs a command as the session's user, in its environment
#
# The shell runs as an unprivileged user (`nobody` unless QUENDEL_WL_USER
# names another) with a private HOME and XDG_RUNTIME_DIR, on a session bus
# and a system bus of its own (the shell needs a system bus; a bus daemon
# with the session configuration stands in for it). The session bus lets
# only that user connect: the tool, gdbus and the clients run as the user
# too (wl_as_user).
#
# The window bridge extension is installed and enabled before the shell
# starts (the shell loads extensions at its start): by `$QUENDEL
# gnome-extension install` (QUENDEL: the tool), or copied from
# QUENDEL_GNOME_EXTENSION_SRC (a folder with extension.js and metadata.json,
# for a tool that cannot run here) when that is set. GNOME_NO_EXTENSION=1
# leaves it out (what a user without it has).

source "$(dirname "${BASH_SOURCE[0]}")/../wayland/session.sh"

_gnome_bus() {  # _gnome_bus NAME CONFIG-ARGS...: a bus daemon as the user; sets _GNOME_BUS
  local name=$1
  shift
  wl_as_user dbus-daemon "$@" --nofork --address="unix:path=$WL_RUNTIME/$name" \
    >"$WL_DIR/$name.log" 2>&1 &
  _GNOME_BUS=$!
  local i
  for i in $(seq 1 50); do
    [ -S "$WL_RUNTIME/$name" ] && return 0
    sleep 0.1
  done
  echo "the $name bus did not start: $(tail -n 2 "$WL_DIR/$name.log")" >&2
  return 1
}

# GNOME Shell 43 starts ibus-daemon through a JavaScript callback that runs
# in the forked child before exec. When another of the shell's threads holds
# GLib's type lock at the fork, the child waits on that lock for ever, and
# the shell, waiting for the exec, with it. A child that still runs the
# shell's own program after two seconds is that one: ending it lets the
# shell go on, as if ibus-daemon had started and left.
_gnome_unstick() {
  local child age
  for child in $(pgrep -P "$GNOME_PID" -x gnome-shell 2>/dev/null); do
    age=$(ps -o etimes= -p "$child" 2>/dev/null | tr -d ' ')
    if [ -n "$age" ] && [ "$age" -ge 2 ]; then
      echo "-- GNOME Shell's child $child hung between fork and exec; ended it" >&2
      kill -KILL "$child" 2>/dev/null || true
    fi
  done
}

gnome_start() {
  wl_prepare
  # checks.sh runs the tool and the clients as this user.
  export WL_UID WL_GID WL_HOME
  GNOME_LOG="$WL_DIR/gnome-shell.log"
  _gnome_bus system_bus --config-file=/usr/share/dbus-1/session.conf || return 1
  GNOME_SYSTEM_BUS_PID=$_GNOME_BUS
  _gnome_bus session_bus --session || return 1
  GNOME_SESSION_BUS_PID=$_GNOME_BUS
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$WL_RUNTIME/session_bus"
  export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$WL_RUNTIME/system_bus"
  export XDG_RUNTIME_DIR="$WL_RUNTIME"
  if [ "${GNOME_NO_EXTENSION:-0}" != 1 ]; then
    if [ -n "${QUENDEL_GNOME_EXTENSION_SRC:-}" ]; then
      local dir="$WL_HOME/.local/share/gnome-shell/extensions/quendel@halvory.org"
      mkdir -p "$dir"
      cp "$QUENDEL_GNOME_EXTENSION_SRC"/extension.js "$QUENDEL_GNOME_EXTENSION_SRC"/metadata.json "$dir"/
      chown -R "$WL_UID:$WL_GID" "$WL_HOME/.local"
      (wl_as_user gsettings set org.gnome.shell enabled-extensions "['quendel@halvory.org']")
    else
      (wl_as_user "$QUENDEL" gnome-extension install) >"$WL_DIR/install.log" 2>&1 || {
        echo "quendel gnome-extension install failed: $(cat "$WL_DIR/install.log")" >&2
        return 1
      }
    fi
  fi
  wl_as_user gnome-shell --headless --wayland --virtual-monitor 1280x800 --wayland-display wayland-gnome \
    >"$GNOME_LOG" 2>&1 &
  GNOME_PID=$!
  export WAYLAND_DISPLAY=wayland-gnome
  # A minute at most, each question to the shell five seconds at most:
  # gdbus's own limit does not cover connecting to a bus that does not answer.
  local display="" end=$((SECONDS + 60))
  while [ "$SECONDS" -lt "$end" ]; do
    # "Using public X11 display :2, (using :3 for managed services)"
    display=$(sed -n 's/.*Using public X11 display \(:[0-9]*\).*/\1/p' "$GNOME_LOG" | head -n 1)
    if [ -n "$display" ] && (wl_as_user timeout -k 1 5 gdbus call --session --timeout 4 -d org.gnome.Shell \
      -o /org/gnome/Shell -m org.freedesktop.DBus.Properties.Get org.gnome.Shell ShellVersion) >/dev/null 2>&1 &&
      grep -q 'GNOME Shell started' "$GNOME_LOG"; then
      export DISPLAY="$display"
      local auth
      for auth in "$WL_RUNTIME"/.mutter-Xwaylandauth.*; do [ -f "$auth" ] && export XAUTHORITY="$auth"; done
      return 0
    fi
    kill -0 "$GNOME_PID" 2>/dev/null || break
    _gnome_unstick
    sleep 0.1
  done
  echo "GNOME Shell did not start: $(tail -n 3 "$GNOME_LOG" | tr '\n' ' ')" >&2
  return 1
}

gnome_stop() {
  local pid
  for pid in "${GNOME_PID:-}" "${GNOME_SESSION_BUS_PID:-}" "${GNOME_SYSTEM_BUS_PID:-}"; do
    end_process "$pid"
  done
  GNOME_PID="" GNOME_SESSION_BUS_PID="" GNOME_SYSTEM_BUS_PID=""
  # What the shell started on its bus (dconf, at-spi, Xwayland) runs as the
  # user, in its runtime folder: end those processes by their folder.
  if [ -n "${WL_UID:-}" ] && [ "$WL_UID" != "$(id -u)" ]; then
    for pid in $(pgrep -u "$WL_UID" 2>/dev/null); do
      if tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qx "XDG_RUNTIME_DIR=$WL_RUNTIME"; then
        kill "$pid" 2>/dev/null || true
      fi
    done
  fi
  wl_stop
}
