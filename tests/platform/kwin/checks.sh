#!/usr/bin/env bash
# The KWin backend's checks against a KWin that runs already, described by
# WAYLAND_DISPLAY, DISPLAY (its Xwayland), XAUTHORITY (when it has one),
# DBUS_SESSION_BUS_ADDRESS and XDG_RUNTIME_DIR; QUENDEL names the tool and
# KWIN_USER the session's user (default: the caller). The session bus takes
# only its user, so the tool, the clients and the oracle all run as that
# user. Works on KWin 5.27 and Plasma 6 alike: which one answers is read
# from KWin (kwin_oracle.py version).
#
# What is compared: `quendel list --format json` with KWin's own list
# (kwin_oracle.py, a script of its own) for a Wayland client
# (weston-terminal) and an Xwayland xterm — title, class, pid, rectangle,
# states — and the xterm's handle with xwininfo's window id (where the
# scripting API gives X ids: 5.27); every set read
# back against KWin's list; refusals (exit 3); the watch lines of a
# scripted session; scripts unloaded when watch ends by SIGINT or SIGTERM,
# and one left behind by a SIGKILL cleared by the next run.
#   QUENDEL=build/cli/quendel tests/platform/kwin/checks.sh
set -uo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ORACLE="$HERE/kwin_oracle.py"
: "${QUENDEL:?QUENDEL names the tool}"
QUENDEL="$(realpath "$QUENDEL")"
KWIN_USER="${KWIN_USER:-$(id -un)}"
WORK="$(mktemp -d /tmp/quendel-kwin-checks.XXXXXX)"
chmod 755 "$WORK"
CLIENT_HOME="$WORK/home"
mkdir -p "$CLIENT_HOME"
chown "$KWIN_USER" "$CLIENT_HOME" 2>/dev/null || true

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() {  # check DESCRIPTION EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then fail "$1: expected [$2], got [$3]"; else echo "ok: $1"; fi
}

# Runs a command as the session's user, in the session's environment;
# spawn starts one in the background, its own process in $!.
user_command() {
  local env=(HOME="$CLIENT_HOME" XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" WAYLAND_DISPLAY="$WAYLAND_DISPLAY"
    DISPLAY="$DISPLAY" DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" XAUTHORITY="${XAUTHORITY:-}")
  COMMAND=(env "${env[@]}" "$@")
  if [ "$(id -u)" -ne "$(id -u "$KWIN_USER")" ]; then
    COMMAND=(setpriv --reuid="$(id -u "$KWIN_USER")" --regid="$(id -g "$KWIN_USER")" --clear-groups "${COMMAND[@]}")
  fi
}
as_user() { user_command "$@"; "${COMMAND[@]}"; }
spawn() {  # spawn OUT ERR COMMAND...
  local out="$1" err="$2"
  shift 2
  user_command "$@"
  (exec "${COMMAND[@]}" >"$out" 2>"$err") &
  PIDS+=($!)
}
q() { as_user "$QUENDEL" "$@"; }
oracle() { as_user /usr/bin/python3 "$ORACLE" "$@"; }

PIDS=()
cleanup() {
  local p
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

# A window's handle in quendel's list by its text; empty while none.
handle_of() { q list --format json 2>/dev/null | jq -r --arg t "$1" '[.[] | select(.text == $t)][0].handle // empty'; }
wait_handle() {  # wait_handle TEXT: waits (10 s at most) for a window with this text
  local i h
  for i in $(seq 1 100); do
    h="$(handle_of "$1")"
    [ -n "$h" ] && { echo "$h"; return 0; }
    sleep 0.1
  done
  return 1
}
# KWin's own facts of the window with this caption, as one line of JSON.
kwin_facts() { oracle list | jq -c --arg t "$1" '[.[] | select(.caption == $t)][0]'; }

plasma="$(oracle version)"
echo "-- KWin answers with the Plasma $plasma scripting API"

# Clients: a Wayland terminal whose shell sets its title (and retitles it
# on request), and an Xwayland xterm.
cat >"$WORK/wl-shell.sh" <<'SH'
#!/bin/sh
printf '\033]0;%s\007' "kwin-check wayland"
while [ ! -e "$0.retitle" ]; do sleep 0.05; done
printf '\033]0;%s\007' "kwin-check wayland retitled"
exec sleep 600
SH
chmod 755 "$WORK/wl-shell.sh"
spawn "$WORK/weston-terminal.log" "$WORK/weston-terminal.log" weston-terminal --shell="$WORK/wl-shell.sh"
spawn /dev/null "$WORK/xterm.log" xterm -title "kwin-check xterm" -geometry 80x24+40+50
WL="$(wait_handle "kwin-check wayland")" || fail "weston-terminal is listed"
XT="$(wait_handle "kwin-check xterm")" || fail "xterm is listed"

echo "-- list beside KWin's own list"
q list --format json >"$WORK/list.json"
oracle list >"$WORK/kwin.json"
echo "quendel list --format json:"
jq -c '.[] | {handle, text, class, pid, left, top, width, height, state}' "$WORK/list.json"
echo "KWin's script:"
jq -c '.[] | {windowId, caption, resourceClass, pid, x, y, width, height, minimized, maximized, keepAbove}' "$WORK/kwin.json"
for title in "kwin-check wayland" "kwin-check xterm"; do
  mine="$(jq -c --arg t "$title" '[.[] | select(.text == $t)][0] | [.text, .class, .pid, .left, .top, .width, .height, .state]' "$WORK/list.json")"
  theirs="$(jq -c --arg t "$title" '[.[] | select(.caption == $t)][0] |
    [.caption, .resourceClass, .pid, .x, .y, .width, .height,
     (if .minimized then "minimized" elif .maximized then "maximized" else "normal" end)]' "$WORK/kwin.json")"
  check "$title: text, class, pid, rectangle, state as KWin lists them" "$theirs" "$mine"
done
check "the lists hold the same number of windows" "$(jq length "$WORK/kwin.json")" "$(jq length "$WORK/list.json")"
xid="$(as_user xwininfo -name "kwin-check xterm" | awk '/Window id:/ {print $4}')"
if [ "$(jq -r '[.[] | select(.caption == "kwin-check xterm")][0].windowId' "$WORK/kwin.json")" != 0 ]; then
  check "the xterm's handle is its X window id (xwininfo)" "$(printf '%08X' "$((xid))")" "$XT"
else
  # Plasma 6's scripting gives no X window id: the handle comes from KWin's
  # internal id, as a Wayland window's does.
  check "the xterm's handle comes from its internal id (no X id in this API)" "1" \
    "$(((0x$XT & 0xC0000000) == 0x40000000))"
fi
xpid="$(as_user xprop -id "$xid" _NET_WM_PID | awk '{print $3}')"
check "the xterm's pid is its _NET_WM_PID (xprop)" "$xpid" "$(jq -r --arg h "$XT" '.[] | select(.handle == $h) | .pid' "$WORK/list.json")"
check "a handle names the same window in another process" "kwin-check wayland" \
  "$(q info "$WL" --format json | jq -r '.[0].text')"

echo "-- set, each read back from KWin's list"
for h in "$WL" "$XT"; do
  title="$(q info "$h" --format json | jq -r '.[0].text')"
  q set "$h" --left 210 --top 130
  check "$title: move exits 0" "0" "$?"
  check "$title: KWin has it there" "210 130" "$(kwin_facts "$title" | jq -r '"\(.x) \(.y)"')"
  out="$(q set "$h" --width 500 --height 340 2>&1)"
  code=$?
  now="$(kwin_facts "$title" | jq -r '"\(.width) \(.height)"')"
  if [ "$code" -eq 0 ]; then
    check "$title: sized as asked" "500 340" "$now"
  else
    # A terminal sizes in whole cells: the tool says what the window has.
    check "$title: a size the client rounds exits 3" "3" "$code"
    check "$title: and says the size KWin has" "$now" \
      "$(sed -n 's/.*width \([0-9]*\)$/\1/p' <<<"$out") $(sed -n 's/.*height \([0-9]*\)$/\1/p' <<<"$out")"
  fi
  while IFS='|' read -r args field value; do
    q set "$h" $args
    check "$title: set $args exits 0" "0" "$?"
    check "$title: KWin's $field after $args" "$value" "$(kwin_facts "$title" | jq -c ".$field")"
  done <<'CASES'
--state maximized|maximized|true
--state minimized|minimized|true
--state normal|minimized|false
--state normal|maximized|false
--topmost true|keepAbove|true
--topmost false|keepAbove|false
CASES
  while read -r args; do
    q set "$h" $args 2>"$WORK/refused.err"
    check "$title: $args is refused with exit 3" "3" "$?"
    check "$title: in one line" "1" "$(wc -l <"$WORK/refused.err")"
  done <<'CASES'
--text other
--visible false
--enabled false
CASES
  check "$title: the refusals changed nothing" "$title" "$(kwin_facts "$title" | jq -r .caption)"
done

echo "-- highlight"
q highlight "$XT" --seconds 0.3
check "highlight through KWin's HighlightWindow exits 0" "0" "$?"
err="$(q highlight 7FFFFFF0 --seconds 0.1 2>&1)"
check "highlight of no window exits 1" "1" "$?"

echo "-- watch"
spawn "$WORK/watch.out" "$WORK/watch.err" "$QUENDEL" watch
watch_pid=$!
sleep 1
spawn /dev/null /dev/null xterm -title "kwin-check watched" -geometry 60x10+300+300
watched_pid=$!
W="$(wait_handle "kwin-check watched")"
sleep 0.3
xw="$(as_user xwininfo -name "kwin-check watched" | awk '/Window id:/ {print $4}')"
as_user xdotool set_window --name "kwin-check watched retitled" "$xw"
sleep 0.3
q set "$W" --left 90 --top 100
sleep 0.3
q set "$W" --state minimized
sleep 0.3
touch "$WORK/wl-shell.sh.retitle"
sleep 0.3
kill "$watched_pid"
sleep 1
kill -INT "$watch_pid"
wait "$watch_pid"
check "watch ends with exit 0 on SIGINT" "0" "$?"
echo "watch lines:"
cat "$WORK/watch.out"
check "the watched window's lines: created, text, moved, state, destroyed" "created text moved state destroyed" \
  "$(awk -v h="$W" '$3 == h {print $2}' "$WORK/watch.out" | uniq | tr '\n' ' ' | sed 's/ $//')"
check "the Wayland client's retitle" "1" "$(grep -c "text  *$WL .*kwin-check wayland retitled" "$WORK/watch.out")"
check "watch wrote nothing on stderr" "" "$(cat "$WORK/watch.err")"

echo "-- scripts left loaded"
# The tool's scripts are named quendel-<pid>-<start>-<n>; their files are
# in XDG_RUNTIME_DIR/quendel-kwin while they are loaded. The watch script
# is the first that stays (a list may be loaded for a moment beside it).
scripts_of() { ls "$XDG_RUNTIME_DIR/quendel-kwin" 2>/dev/null | sed -n "s/^\(quendel-$1-.*\)\.js$/\1/p" | sort -V | head -n 1; }
for signal in INT TERM KILL; do
  spawn /dev/null /dev/null "$QUENDEL" watch
  tool=$!
  sleep 1
  name="$(scripts_of "$tool")"
  check "watch ($signal) has its script loaded" "$name yes" "$(oracle loaded "$name")"
  kill -"$signal" "$tool"
  wait "$tool" 2>/dev/null
  if [ "$signal" = KILL ]; then
    check "a tool killed outright leaves its script" "$name yes" "$(oracle loaded "$name")"
    q list >/dev/null
    check "the next run still lists (exit 0)" "0" "$?"
    check "and has cleared it" "$name no" "$(oracle loaded "$name")"
  else
    check "SIG$signal ends watch with its script unloaded" "$name no" "$(oracle loaded "$name")"
  fi
done
check "no script file is left" "" "$(ls "$XDG_RUNTIME_DIR/quendel-kwin")"

echo "-- without KWin"
spawn "$WORK/bus" /dev/null dbus-daemon --session --nofork --nopidfile --print-address=1
for i in $(seq 1 50); do [ -s "$WORK/bus" ] && break; sleep 0.05; done
err="$(DBUS_SESSION_BUS_ADDRESS="$(head -n 1 "$WORK/bus")" q --backend kwin list 2>&1 >/dev/null)"
check "--backend kwin without KWin exits 1" "1" "$?"
check "with one line that says why" \
  "quendel: KWin is not on the session bus (nobody owns org.kde.KWin): run this in a KDE Plasma session, or choose another backend" \
  "$err"

[ "$failures" -eq 0 ] || { echo "$failures KWin check(s) failed" >&2; exit 1; }
echo "KWin checks passed."
