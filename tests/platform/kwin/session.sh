# A headless KWin (Plasma's compositor) for the KWin backend's checks.
# Source it; do not run it.
#
# KWin runs as an unprivileged user (`nobody` unless QUENDEL_WL_USER names
# another) with a private HOME and XDG_RUNTIME_DIR (tests/platform/wayland/
# session.sh makes them) on a session bus of its own, with Xwayland. A
# session bus takes no one but its user (root included): the checks run
# quendel and the clients as that user, through kwin_as_user.
#
#   kwin_start   starts it; exports WAYLAND_DISPLAY, DISPLAY (its Xwayland),
#                DBUS_SESSION_BUS_ADDRESS, XDG_RUNTIME_DIR, KWIN_USER (the
#                user to run clients as) and KWIN_PID
#   kwin_stop    stops it and removes its folders
#   kwin_as_user CMD...  runs CMD as KWin's user, on its bus and display
#
# Notes. kwin_wayland 5.27 has no --headless: the virtual backend is the
# headless one. Its binary carries a file capability (cap_sys_resource)
# that containers cannot grant, so exec fails even as root: a copy (cp
# drops the capability) is run instead. foot does not survive KWin's
# virtual output; weston-terminal does.

_kwin_session_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=../wayland/session.sh
source "$_kwin_session_dir/../wayland/session.sh"

kwin_start() {
  wl_prepare
  KWIN_USER="$(id -un "$WL_UID")"
  cp "$(command -v kwin_wayland)" "$WL_DIR/kwin_wayland"
  chmod 755 "$WL_DIR/kwin_wayland"
  # A session bus of its own; its address is written where we read it.
  wl_as_user dbus-daemon --session --nofork --nopidfile --print-address=3 \
    3>"$WL_DIR/bus-address" >/dev/null 2>&1 &
  KWIN_BUS_PID=$!
  local i
  for i in $(seq 1 100); do
    [ -s "$WL_DIR/bus-address" ] && break
    sleep 0.05
  done
  local bus
  bus="$(head -n 1 "$WL_DIR/bus-address")"
  # KWin hands its Xwayland's display to the programs it starts.
  printf '#!/bin/sh\necho "$DISPLAY" >"%s/x-display"\n' "$WL_RUNTIME" >"$WL_DIR/x-display.sh"
  chmod 755 "$WL_DIR/x-display.sh"
  [ -n "$bus" ] || { echo "the session bus did not start" >&2; return 1; }
  DBUS_SESSION_BUS_ADDRESS="$bus" QT_QPA_PLATFORM=wayland KWIN_XKB_DEFAULT_KEYMAP=1 \
    wl_as_user "$WL_DIR/kwin_wayland" --virtual --xwayland --socket wayland-kwin --width 1280 --height 800 \
    --no-lockscreen --no-global-shortcuts --no-kactivities "$WL_DIR/x-display.sh" >"$WL_DIR/kwin.log" 2>&1 &
  KWIN_PID=$!
  for i in $(seq 1 200); do
    if [ -S "$WL_RUNTIME/wayland-kwin" ] &&
      DBUS_SESSION_BUS_ADDRESS="$bus" wl_run_as_user busctl --user status org.kde.KWin >/dev/null 2>&1; then
      local x="" j
      for j in $(seq 1 100); do
        x="$(cat "$WL_RUNTIME/x-display" 2>/dev/null || true)"
        [ -n "$x" ] && break
        sleep 0.05
      done
      export WAYLAND_DISPLAY=wayland-kwin XDG_RUNTIME_DIR="$WL_RUNTIME" DBUS_SESSION_BUS_ADDRESS="$bus"
      export DISPLAY="$x" KWIN_USER KWIN_PID
      return 0
    fi
    kill -0 "$KWIN_PID" 2>/dev/null || break
    sleep 0.1
  done
  echo "kwin_wayland did not start: $(tail -n 3 "$WL_DIR/kwin.log" | tr '\n' ' ')" >&2
  return 1
}

# wl_as_user in a subshell: returns instead of replacing the caller.
wl_run_as_user() { (wl_as_user "$@"); }

kwin_as_user() {
  (wl_as_user env WAYLAND_DISPLAY="$WAYLAND_DISPLAY" DISPLAY="$DISPLAY" \
    DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" "$@")
}

kwin_stop() {
  end_process "${KWIN_PID:-}"
  end_process "${KWIN_BUS_PID:-}"
  KWIN_PID="" KWIN_BUS_PID=""
  wl_stop
}
