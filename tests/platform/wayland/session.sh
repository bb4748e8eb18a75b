# Headless compositors for the Wayland tests. Source it; do not run it.
#
# sway refuses to run as root, and CI runs as root: the compositor and its
# clients run as an unprivileged user (`nobody` unless QUENDEL_WL_USER names
# another) with a private HOME and XDG_RUNTIME_DIR that it owns. The tests
# themselves may run as root: root may connect to any user's sockets.

# Runs a command as the compositor's user, in its environment. The
# command replaces the process that runs this, so that `wl_as_user CMD &`
# gives CMD's own process id in $!.
wl_as_user() {
  local vars=(HOME="$WL_HOME" XDG_RUNTIME_DIR="$WL_RUNTIME" XDG_CACHE_HOME="$WL_HOME/.cache"
    XDG_CONFIG_HOME="$WL_HOME/.config")
  # A SWAYSOCK of the caller's names another sway's socket, which a new
  # sway would try to take as its own.
  if [ "$(id -u)" -eq 0 ]; then
    exec setpriv --reuid="$WL_UID" --regid="$WL_GID" --clear-groups env -u SWAYSOCK "${vars[@]}" "$@"
  else
    exec env -u SWAYSOCK "${vars[@]}" "$@"
  fi
}

# Makes the private folders. Sets WL_DIR, WL_HOME, WL_RUNTIME, WL_UID, WL_GID.
wl_prepare() {
  WL_DIR="$(mktemp -d /tmp/quendel-wayland.XXXXXX)"
  chmod 755 "$WL_DIR"
  WL_HOME="$WL_DIR/home"
  WL_RUNTIME="$WL_DIR/runtime"
  mkdir -p "$WL_HOME/.cache" "$WL_HOME/.config" "$WL_RUNTIME"
  chmod 700 "$WL_RUNTIME"
  if [ "$(id -u)" -eq 0 ]; then
    local user="${QUENDEL_WL_USER:-nobody}"
    WL_UID="$(id -u "$user")"
    WL_GID="$(id -g "$user")"
    chown -R "$WL_UID:$WL_GID" "$WL_HOME" "$WL_RUNTIME"
  else
    WL_UID="$(id -u)"
    WL_GID="$(id -g)"
  fi
}

# Starts headless sway 1.7 with a minimal configuration (no borders, a
# 1280x1024 output; app ids holding "float" float; Xwayland where installed,
# X classes holding "float" floating too). Sets SWAY_PID and exports
# WAYLAND_DISPLAY, SWAYSOCK and XDG_RUNTIME_DIR for the callers' clients,
# and WL_X_DISPLAY, the display of sway's Xwayland (empty without it).
# Fails with the log's tail when sway does not start.
wl_start_sway() {
  wl_prepare
  local xwayland=disable
  command -v Xwayland >/dev/null && xwayland=force
  cat >"$WL_HOME/sway.config" <<CONFIG
output * resolution 1280x1024 position 0 0
default_border none
default_floating_border none
focus_follows_mouse no
xwayland $xwayland
for_window [app_id="float"] floating enable
for_window [class="float"] floating enable
CONFIG
  chown "$WL_UID:$WL_GID" "$WL_HOME/sway.config" 2>/dev/null || true
  WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    wl_as_user sway --config "$WL_HOME/sway.config" >"$WL_DIR/sway.log" 2>&1 &
  SWAY_PID=$!
  local i
  for i in $(seq 1 100); do
    local f sock="" display=""
    for f in "$WL_RUNTIME"/sway-ipc.*.sock; do [ -S "$f" ] && sock=$f; done
    for f in "$WL_RUNTIME"/wayland-?; do [ -S "$f" ] && display=$(basename "$f"); done
    if [ -n "$sock" ] && [ -n "$display" ] && swaymsg -s "$sock" -t get_version >/dev/null 2>&1; then
      export WAYLAND_DISPLAY="$display" SWAYSOCK="$sock" XDG_RUNTIME_DIR="$WL_RUNTIME"
      WL_X_DISPLAY=""
      if [ "$xwayland" = force ]; then
        # sway hands its Xwayland's display to the programs it starts.
        printf '#!/bin/sh\necho "$DISPLAY" >"%s/x-display"\n' "$WL_RUNTIME" >"$WL_DIR/x-display.sh"
        chmod 755 "$WL_DIR/x-display.sh"
        swaymsg -s "$sock" exec "$WL_DIR/x-display.sh" >/dev/null
        for i in $(seq 1 50); do
          [ -s "$WL_RUNTIME/x-display" ] && break
          sleep 0.1
        done
        WL_X_DISPLAY="$(cat "$WL_RUNTIME/x-display" 2>/dev/null || true)"
      fi
      export WL_X_DISPLAY
      return 0
    fi
    kill -0 "$SWAY_PID" 2>/dev/null || break
    sleep 0.1
  done
  echo "sway did not start: $(tail -n 3 "$WL_DIR/sway.log" | tr '\n' ' ')" >&2
  return 1
}

# Starts weston's headless backend: a compositor without the wlroots
# toplevel list. Sets WESTON_PID and exports WAYLAND_DISPLAY.
wl_start_weston() {
  wl_prepare
  wl_as_user weston --backend=headless-backend.so --socket=wayland-weston --idle-time=0 \
    >"$WL_DIR/weston.log" 2>&1 &
  WESTON_PID=$!
  local i
  for i in $(seq 1 100); do
    if [ -S "$WL_RUNTIME/wayland-weston" ]; then
      export WAYLAND_DISPLAY=wayland-weston XDG_RUNTIME_DIR="$WL_RUNTIME"
      return 0
    fi
    kill -0 "$WESTON_PID" 2>/dev/null || break
    sleep 0.1
  done
  echo "weston did not start: $(tail -n 3 "$WL_DIR/weston.log" | tr '\n' ' ')" >&2
  return 1
}

# Ends a process started here: SIGTERM, and SIGKILL when it is still there
# after SECONDS (5 unless given), so that a compositor or bus that hangs on
# its way out cannot hold the tests up.
end_process() {  # end_process PID [SECONDS]
  local pid=$1 i
  [ -n "$pid" ] || return 0
  kill "$pid" 2>/dev/null || true
  for i in $(seq 1 $((${2:-5} * 10))); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

# Stops the compositors started here and removes their folders.
wl_stop() {
  end_process "${SWAY_PID:-}"
  end_process "${WESTON_PID:-}"
  SWAY_PID="" WESTON_PID=""
  [ -n "${WL_DIR:-}" ] && rm -rf "$WL_DIR"
  WL_DIR=""
  return 0
}
