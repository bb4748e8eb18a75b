#!/bin/sh
# Runs inside the Debian 13 root as the session's user (enter-root.sh puts
# it there): a session bus on a fixed path of the runtime folder, then the
# compositor, headless, in place of this shell.
#   compositor.sh kwin  SOCKET            KWin (Plasma 6), virtual output, Xwayland
#   compositor.sh gnome SOCKET [UUID...]  GNOME Shell, headless, virtual monitor,
#                                         with the extensions named enabled
# HOME, XDG_RUNTIME_DIR and the XDG folders come from the caller.
set -e
kind=$1 socket=$2
shift 2
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus"

# Starts a bus daemon with the configuration given on the socket given and
# waits until it listens.
start_bus() {
  dbus-daemon --config-file="$1" --address="unix:path=$2" --nofork --nopidfile &
  i=0
  while [ ! -S "$2" ]; do
    i=$((i + 1))
    [ "$i" -le 200 ] || { echo "compositor.sh: no bus on $2" >&2; exit 1; }
    sleep 0.05
  done
}
start_bus "$(dirname "$0")/session-bus.conf" "$XDG_RUNTIME_DIR/bus"

case "$kind" in
  kwin)
    # The programs KWin starts get its Xwayland's DISPLAY and XAUTHORITY:
    # the first one writes them down for the host. (KWin takes each of its
    # arguments after the options for a program, without arguments.)
    cat >"$XDG_RUNTIME_DIR/x-env.sh" <<'SCRIPT'
#!/bin/sh
printf '%s\n%s\n' "$DISPLAY" "$XAUTHORITY" >"$XDG_RUNTIME_DIR/x-env.new"
mv "$XDG_RUNTIME_DIR/x-env.new" "$XDG_RUNTIME_DIR/x-env"
SCRIPT
    chmod 755 "$XDG_RUNTIME_DIR/x-env.sh"
    exec kwin_wayland --virtual --xwayland --socket "$socket" --width 1280 --height 800 \
      --no-lockscreen --no-global-shortcuts "$XDG_RUNTIME_DIR/x-env.sh"
    ;;
  gnome)
    # GNOME Shell wants a system bus; a private one does (nothing on it
    # answers, which the shell takes as "no such services").
    start_bus "$(dirname "$0")/session-bus.conf" "$XDG_RUNTIME_DIR/system-bus"
    export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/system-bus"
    # An extension loads at the shell's start only when it is enabled
    # before: written through dconf, which the shell reads.
    list=""
    for uuid in "$@"; do list="$list${list:+, }'$uuid'"; done
    gsettings set org.gnome.shell enabled-extensions "[$list]"
    gsettings set org.gnome.shell disable-user-extensions false
    exec gnome-shell --headless --wayland --virtual-monitor 1280x800 --wayland-display "$socket"
    ;;
  *)
    echo "compositor.sh: unknown compositor $kind" >&2
    exit 2
    ;;
esac
