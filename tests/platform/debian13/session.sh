# The newer desktops, headless, from the Debian 13 root that
# scripts/debian13-root makes: KWin of Plasma 6 and GNOME Shell 48.
# Source it; do not run it. Needs root (mounts and chroot).
#
#   d13_start_kwin               kwin_wayland, virtual output, with Xwayland
#   d13_start_gnome EXT_DIR...   gnome-shell --headless with the extension
#                                folders given installed system-wide and
#                                enabled before it starts
#   d13_stop                     stops everything started here
#
# Each start exports, as the Debian 12 sessions of tests/platform/kwin and
# tests/platform/gnome do, WAYLAND_DISPLAY, DISPLAY and XAUTHORITY (the
# compositor's Xwayland), DBUS_SESSION_BUS_ADDRESS, XDG_RUNTIME_DIR, the
# compositor's process id (KWIN_PID / GNOME_PID, and D13_PID), its log
# (KWIN_LOG / GNOME_LOG) and the user to run clients as (KWIN_USER /
# GNOME_USER, and D13_USER); and, from
# tests/platform/wayland/session.sh, WL_UID, WL_GID, WL_HOME, WL_RUNTIME for
# wl_as_user. The host's programs (the tool built here, xterm, weston-terminal)
# use these as they are.
#
# How. The compositor runs as an unprivileged user (`nobody` unless
# QUENDEL_WL_USER names another; the root is given a passwd naming the
# same user) with a private HOME and runtime folder under the host's /tmp.
# It is started in a mount namespace of its own (enter-root.sh) where the
# host's /tmp is bound into the root, so the Wayland socket, the X sockets
# with their lock files, Xwayland's cookie and the session bus's socket
# have the same paths on both sides; the network namespace is the host's,
# so the abstract X sockets are shared too. The mounts exist only in that
# namespace: they end with its last process, also when a test fails or the
# caller is killed; d13_stop ends every process of the namespace, and a
# watcher in the namespace does the same when the shell that started the
# session ($$) ends without stopping it.

_d13_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=../wayland/session.sh
source "$_d13_dir/../wayland/session.sh"

# The root: D13_ROOT, else where scripts/debian13-root makes it.
_d13_root() {
  [ -n "${D13_ROOT:-}" ] || D13_ROOT="$("$_d13_dir/../../../scripts/debian13-root" --path)"
  [ -f "$D13_ROOT/.quendel-root-stamp" ] || {
    echo "no Debian 13 root at $D13_ROOT: run scripts/debian13-root" >&2
    return 1
  }
}

# The private folders, the user in the root's passwd, and the two scripts
# that run inside the root.
_d13_prepare() {
  _d13_root || return 1
  wl_prepare
  D13_USER="$(id -un "$WL_UID")"
  local group
  group="$(id -gn "$WL_UID")"
  awk -F: -v u="$D13_USER" -v id="$WL_UID" '$1 != u && $3 != id' "$D13_ROOT/etc/passwd" >"$WL_DIR/passwd"
  echo "$D13_USER:x:$WL_UID:$WL_GID::$WL_HOME:/bin/sh" >>"$WL_DIR/passwd"
  awk -F: -v g="$group" -v id="$WL_GID" '$1 != g && $3 != id' "$D13_ROOT/etc/group" >"$WL_DIR/group"
  echo "$group:x:$WL_GID:" >>"$WL_DIR/group"
  cp "$_d13_dir/enter-root.sh" "$_d13_dir/compositor.sh" "$_d13_dir/session-bus.conf" "$WL_DIR/"
  D13_PID="" D13_X_DISPLAY=""
}

# Starts compositor.sh inside the root: _d13_launch [VAR=VALUE...] -- ARGS...
_d13_launch() {
  local vars=()
  while [ "$1" != -- ]; do vars+=("$1"); shift; done
  shift
  unshare --mount --propagation private -- sh "$WL_DIR/enter-root.sh" "$D13_ROOT" "$WL_DIR" "$WL_UID" "$WL_GID" "$$" \
    /usr/bin/env -i PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 HOME="$WL_HOME" \
    XDG_RUNTIME_DIR="$WL_RUNTIME" XDG_CONFIG_HOME="$WL_HOME/.config" XDG_CACHE_HOME="$WL_HOME/.cache" \
    "${vars[@]}" sh "$WL_DIR/compositor.sh" "$@" >"$WL_DIR/compositor.log" 2>&1 &
  D13_LAUNCH_PID=$!
}

# The process ids of the session: every process in its mount namespace
# (one stat for all of /proc: a readlink per process takes seconds).
_d13_pids() {
  local ns
  ns="$(cat "$WL_DIR/mount-namespace" 2>/dev/null | tr -dc 0-9)" || ns=""
  [ -n "$ns" ] || return 0
  stat -L -c '%i %n' /proc/[0-9]*/ns/mnt 2>/dev/null | awk -v ns="$ns" '$1 == ns { split($2, p, "/"); print p[3] }'
  return 0
}

# The session's process whose program is named NAME.
_d13_pid_of() {
  local p
  for p in $(_d13_pids); do
    [ "$(cat "/proc/$p/comm" 2>/dev/null)" = "$1" ] && { echo "$p"; return 0; }
  done
  return 1
}

_d13_bus_has() {
  dbus-send --bus="unix:path=$WL_RUNTIME/bus" --print-reply --reply-timeout=4000 --dest=org.freedesktop.DBus \
    /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q 'boolean true'
}

# Waits (two minutes at most: a cold start of GNOME Shell compiles its
# shaders) until the Wayland socket SOCKET is there and the command given
# (the compositor's own answer on the bus) succeeds.
_d13_wait_ready() {
  local socket=$1 what=$2 end=$((SECONDS + 120))
  shift 2
  while [ "$SECONDS" -lt "$end" ]; do
    if [ -S "$WL_RUNTIME/$socket" ] && "$@" >/dev/null 2>&1; then
      return 0
    fi
    kill -0 "$D13_LAUNCH_PID" 2>/dev/null || break
    sleep 0.1
  done
  echo "$what did not start: $(tail -n 5 "$WL_DIR/compositor.log" | tr '\n' ' ')" >&2
  return 1
}

# GNOME Shell owns its name early; its objects, and the extensions, come
# at the end of its start-up.
_d13_gnome_shell_answers() {
  dbus-send --bus="unix:path=$WL_RUNTIME/bus" --print-reply --reply-timeout=4000 --dest=org.gnome.Shell /org/gnome/Shell \
    org.freedesktop.DBus.Properties.Get string:org.gnome.Shell string:ShellVersion 2>/dev/null | grep -q 'string "'
}

# The X displays whose lock files name a process of the session (the
# compositor reserves them for its Xwayland), one a line, as ":N".
_d13_session_x_displays() {
  local f pid pids
  pids="$(_d13_pids)"
  for f in /tmp/.X*-lock; do
    [ -f "$f" ] || continue
    pid="$(cat "$f" 2>/dev/null | tr -dc 0-9)" || pid=""
    [ -n "$pid" ] && grep -qx "$pid" <<<"$pids" && { f="${f#/tmp/.X}"; echo ":${f%-lock}"; }
  done
  return 0
}

_d13_export() {
  export WAYLAND_DISPLAY="$1" XDG_RUNTIME_DIR="$WL_RUNTIME" \
    DBUS_SESSION_BUS_ADDRESS="unix:path=$WL_RUNTIME/bus" DISPLAY="$D13_X_DISPLAY" XAUTHORITY="$D13_XAUTHORITY"
  export D13_USER D13_PID D13_ROOT WL_UID WL_GID WL_HOME WL_RUNTIME
}

d13_start_kwin() {
  _d13_prepare || return 1
  _d13_launch KWIN_XKB_DEFAULT_KEYMAP=1 -- kwin wayland-kwin
  _d13_wait_ready wayland-kwin "kwin_wayland (Debian 13)" _d13_bus_has org.kde.KWin || return 1
  local i
  for i in $(seq 1 200); do
    [ -s "$WL_RUNTIME/x-env" ] && break
    sleep 0.05
  done
  D13_X_DISPLAY="$(sed -n 1p "$WL_RUNTIME/x-env" 2>/dev/null)"
  D13_XAUTHORITY="$(sed -n 2p "$WL_RUNTIME/x-env" 2>/dev/null)"
  [ -n "$D13_X_DISPLAY" ] || { echo "kwin_wayland (Debian 13) started no Xwayland" >&2; return 1; }
  # Plasma 6 starts Xwayland without a cookie: only the session's user may
  # connect (host-based access). The checks run as root; the user lets root in.
  if [ "$(id -u)" -eq 0 ] && [ "$WL_UID" -ne 0 ]; then
    (DISPLAY="$D13_X_DISPLAY" XAUTHORITY="$D13_XAUTHORITY" wl_as_user xhost +si:localuser:root >/dev/null) || {
      echo "xhost could not let root into $D13_X_DISPLAY" >&2
      return 1
    }
  fi
  D13_PID="$(_d13_pid_of kwin_wayland)"
  KWIN_PID=$D13_PID KWIN_USER=$D13_USER KWIN_LOG="$WL_DIR/compositor.log"
  _d13_export wayland-kwin
  export KWIN_PID KWIN_USER KWIN_LOG
}

d13_start_gnome() {
  _d13_prepare || return 1
  local ext uuid uuids=()
  mkdir -p "$WL_DIR/extensions"
  for ext in "$@"; do
    uuid="$(sed -n 's/.*"uuid"[[:space:]]*:[[:space:]]*"\([^"]*\)".*/\1/p' "$ext/metadata.json" | head -n 1)"
    [ -n "$uuid" ] || { echo "no uuid in $ext/metadata.json" >&2; return 1; }
    cp -r "$ext" "$WL_DIR/extensions/$uuid"
    uuids+=("$uuid")
  done
  chmod -R a+rX "$WL_DIR/extensions"
  _d13_launch XDG_SESSION_TYPE=wayland -- gnome wayland-gnome "${uuids[@]}"
  _d13_wait_ready wayland-gnome "gnome-shell (Debian 13)" _d13_gnome_shell_answers || return 1
  # Mutter reserves two X displays, one for the session's clients and one
  # for its own services, and names the first in its log.
  local i
  for i in $(seq 1 200); do
    D13_X_DISPLAY="$(sed -n 's/.*Using public X11 display \(:[0-9]*\).*/\1/p' "$WL_DIR/compositor.log" | tail -n 1)"
    [ -n "$D13_X_DISPLAY" ] && break
    sleep 0.05
  done
  [ -n "$D13_X_DISPLAY" ] || { echo "gnome-shell (Debian 13) reserved no X display" >&2; return 1; }
  D13_XAUTHORITY="$(ls "$WL_RUNTIME"/.mutter-Xwaylandauth.* 2>/dev/null | head -n 1)"
  D13_PID="$(_d13_pid_of gnome-shell)"
  GNOME_PID=$D13_PID GNOME_USER=$D13_USER GNOME_LOG="$WL_DIR/compositor.log"
  _d13_export wayland-gnome
  export GNOME_PID GNOME_USER GNOME_LOG
}

# Ends every process of the session (TERM, then KILL what is left after
# five seconds), which also ends its mounts, then removes its folders and
# the X lock files and sockets a killed Xwayland's compositor left in /tmp.
d13_stop() {
  [ -n "${WL_DIR:-}" ] || return 0
  local pids i displays d n pid
  displays="$(_d13_session_x_displays)"
  pids="$(_d13_pids)"
  [ -z "$pids" ] || kill $pids 2>/dev/null || true
  for i in $(seq 1 50); do
    pids="$(_d13_pids)"
    [ -z "$pids" ] && break
    sleep 0.1
  done
  [ -z "$pids" ] || kill -KILL $pids 2>/dev/null || true
  [ -z "${D13_LAUNCH_PID:-}" ] || wait "$D13_LAUNCH_PID" 2>/dev/null || true
  for d in $displays; do
    n=${d#:}
    pid="$(cat "/tmp/.X$n-lock" 2>/dev/null | tr -dc 0-9)" || pid=""
    [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null && continue
    rm -f "/tmp/.X$n-lock" "/tmp/.X11-unix/X$n"
  done
  D13_LAUNCH_PID="" D13_PID="" D13_X_DISPLAY="" D13_XAUTHORITY=""
  wl_stop
}
