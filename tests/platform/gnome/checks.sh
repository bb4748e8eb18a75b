#!/usr/bin/env bash
# The GNOME Shell checks, against a shell that is already running (started
# by session.sh's gnome_start, or any other way) and described by
#   WAYLAND_DISPLAY, DISPLAY, XAUTHORITY, DBUS_SESSION_BUS_ADDRESS,
#   XDG_RUNTIME_DIR   the session
#   QUENDEL           the tool
#   WL_UID, WL_GID    the user the shell runs as (the session bus lets no
#                     one else in): the tool, gdbus and the clients run as it
# The shell's version and the extension's variant are read from the shell.
# With the window bridge loaded: the tool's list beside the bridge's own,
# for an Xwayland xterm and a Wayland gtk3-demo; set, read back through the
# bridge, and refusals (exit 3); the watch lines of a scripted session;
# highlight. Without it (GNOME_NO_EXTENSION=1 at the session's start): what
# the user sees, the tool's one line, and X11's windows in the automatic
# choice. Prints "ok:"/"FAIL:" lines; exits 1 when a check failed.
set -uo pipefail

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() {  # check DESCRIPTION EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then fail "$1: expected [$2], got [$3]"; else echo "ok: $1"; fi
}
# Runs a command as the session's user; the command replaces the shell
# that runs this, so that `as_user CMD &` gives CMD's own id in $!.
as_user() {
  if [ "$(id -u)" -eq 0 ] && [ "${WL_UID:-0}" != 0 ]; then
    exec setpriv --reuid="$WL_UID" --regid="$WL_GID" --clear-groups env HOME="${WL_HOME:-/tmp}" "$@"
  else
    exec "$@"
  fi
}
Q() { (as_user "$QUENDEL" "$@"); }
bridge() {  # bridge METHOD [ARGS...]: the extension's answer as JSON
  local method=$1
  shift
  (as_user busctl --user --json=short call org.gnome.Shell /org/halvory/Quendel org.halvory.Quendel1 "$method" "$@")
}
# The bridge's list as lines: id, title, class, pid, x, y, w, h, min, max, above, full.
bridge_rows() {
  bridge List | jq -r '.data[0][] | [.[0], .[1], .[2], .[3], .[4], .[5], .[6], .[7], .[8], .[9], .[10], .[11]] | @tsv'
}
bridge_row() { bridge_rows | awk -F'\t' -v id="$1" '$1 == id'; }
wait_until() {  # wait_until SECONDS COMMAND...: until the command succeeds
  local end=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -ge "$end" ] && return 1
    sleep 0.1
  done
}
tmp=$(mktemp -d /tmp/quendel-gnome-checks.XXXXXX)
chmod 777 "$tmp"
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

version=$( (as_user busctl --user get-property org.gnome.Shell /org/gnome/Shell org.gnome.Shell ShellVersion) | awk '{print $2}' | tr -d '"')
major=${version%%.*}
echo "-- GNOME Shell $version"

if ! about=$(bridge About 2>"$tmp/about.err"); then
  # What a user without the extension sees.
  echo "-- without the window bridge ($(tr -d '\n' <"$tmp/about.err"))"
  err=$(Q --backend gnome list 2>&1 >/dev/null) && code=0 || code=$?
  check "--backend gnome exits 1" 1 "$code"
  echo "   the tool says: $err"
  case "$err" in
    *"quendel gnome-extension install"*"log out and in again"*) echo "ok: the line says what to run and that a new login is needed" ;;
    *) fail "the line says what to run and that a new login is needed: [$err]" ;;
  esac
  check "on one line" 1 "$(printf '%s\n' "$err" | wc -l)"
  (as_user xterm -class QuendelGnomeAbsent -T "quendel absent") &
  pids+=($!)
  wait_until 20 sh -c "xwininfo -root -tree 2>/dev/null | grep -q 'quendel absent'" || fail "no xterm on $DISPLAY"
  out=$(Q list --class QuendelGnomeAbsent --format json 2>"$tmp/auto.err") && code=0 || code=$?
  check "the automatic choice lists Xwayland's windows (exit)" 0 "$code"
  check "and the xterm among them" "quendel absent" "$(jq -r '.[0].text' <<<"$out")"
  check "with the same line on stderr, and that only Xwayland windows are visible" \
    "$err; only Xwayland windows are visible" "$(cat "$tmp/auto.err")"
  [ "$failures" -eq 0 ] || { echo "$failures GNOME check(s) failed" >&2; exit 1; }
  exit 0
fi

read -r about_version about_api about_variant < <(jq -r '.data | map(tostring) | join(" ")' <<<"$about")
want_variant=imports
[ "$major" -ge 45 ] && want_variant=modules
echo "-- the window bridge: $about_variant variant, interface $about_api"
check "the bridge's shell version is the shell's" "$version" "$about_version"
check "GNOME $major runs the $want_variant variant" "$want_variant" "$about_variant"

# The clients: an Xwayland xterm and a Wayland GTK window.
(as_user xterm -class QuendelGnomeX -T "quendel gnome xterm" -geometry 80x20) &
pids+=($!)
(as_user env GDK_BACKEND=wayland gtk3-demo 2>/dev/null) &
pids+=($!)
listed() { bridge_rows | awk -F'\t' -v c="$1" '$3 == c && $7 > 1' | grep -q .; }
wait_until 30 listed QuendelGnomeX || fail "the xterm is not listed by the bridge"
wait_until 30 listed gtk3-demo || fail "gtk3-demo is not listed by the bridge"
sleep 1  # both placed and drawn

echo "-- list beside the bridge's own"
# The same fields from both: handle (decimal), title, class, pid, rectangle, minimized, maximized.
Q list --format json >"$tmp/list.json" || fail "quendel list exits $?"
jq -r '.[] | select(.class == "QuendelGnomeX" or .class == "gtk3-demo") |
  [(.handle | ascii_downcase | explode | map(if . >= 97 then . - 87 else . - 48 end) | reduce .[] as $d (0; . * 16 + $d)),
   .text, .class, .pid, .left, .top, .width, .height, (.state == "minimized"), (.state == "maximized")] | @tsv' \
  "$tmp/list.json" | sort >"$tmp/ours.tsv"
bridge_rows | awk -F'\t' '$3 == "QuendelGnomeX" || $3 == "gtk3-demo"' |
  awk -F'\t' 'BEGIN { OFS = "\t" } { print $1, $2, $3, $4, $5, $6, $7, $8, $9, $10 }' | sort >"$tmp/bridge.tsv"
echo "   quendel list --format json (the two windows):"
jq -c '.[] | select(.class == "QuendelGnomeX" or .class == "gtk3-demo")' "$tmp/list.json" | sed 's/^/     /'
echo "   the bridge's List:"
sed 's/^/     /' "$tmp/bridge.tsv"
check "the tool's list is the bridge's (handle, title, class, pid, rectangle, states)" \
  "$(cat "$tmp/bridge.tsv")" "$(cat "$tmp/ours.tsv")"
check "two windows compared" 2 "$(wc -l <"$tmp/ours.tsv")"
xpid=$(jq -r '.[] | select(.class == "QuendelGnomeX") | .pid' "$tmp/list.json")
check "the xterm's pid is the xterm's" "${pids[0]}" "$xpid"
X=$(jq -r '.[] | select(.class == "QuendelGnomeX") | .handle' "$tmp/list.json")
G=$(jq -r '.[] | select(.class == "gtk3-demo") | .handle' "$tmp/list.json" | head -n 1)
Xid=$((16#$X))
Gid=$((16#$G))

echo "-- info and tree"
Q info "$X" --format json >"$tmp/info.json" && code=0 || code=$?
check "info of the xterm exits 0" 0 "$code"
check "and gives its title, class and pid" "quendel gnome xterm QuendelGnomeX $xpid" \
  "$(jq -r '.[0] | [(to_entries[] | select(.value == "quendel gnome xterm") | .value),
                    (to_entries[] | select(.value == "QuendelGnomeX") | .value),
                    (to_entries[] | select(.key | test("pid"; "i")) | .value)] | map(tostring) | join(" ")' "$tmp/info.json")"
Q tree >/dev/null && code=0 || code=$?
check "tree exits 0" 0 "$code"

echo "-- set, read back through the bridge"
setrow() {  # setrow DESCRIPTION HANDLE EXPECTED-EXIT JQ-ROW-CHECK SET-ARGS...
  local what=$1 h=$2 want=$3 cond=$4
  shift 4
  Q set "$h" "$@" 2>"$tmp/set.err" && code=0 || code=$?
  check "$what: exit" "$want" "$code"
  [ "$code" = "$want" ] || cat "$tmp/set.err"
  local row
  row=$(bridge_row "$((16#$h))")
  echo "   $(printf '%s' "$row" | tr '\t' ' ')"
  awk -F'\t' "{ exit !($cond) }" <<<"$row" || fail "$what: the bridge shows [$row]"
}
# The GTK window takes any size; the xterm keeps to its character cells,
# which quendel reports (exit 3) while the place is taken.
setrow "move and size the GTK window" "$G" 0 '$5 == 100 && $6 == 90 && $7 == 640 && $8 == 480' \
  --left 100 --top 90 --width 640 --height 480
setrow "move the xterm" "$X" 0 '$5 == 300 && $6 == 200' --left 300 --top 200
setrow "minimize" "$G" 0 '$9 == "true"' --state minimized
setrow "restore" "$G" 0 '$9 == "false" && $10 == "false"' --state normal
setrow "maximize" "$G" 0 '$10 == "true"' --state maximized
setrow "restore from maximized" "$G" 0 '$10 == "false"' --state normal
setrow "topmost" "$X" 0 '$11 == "true"' --topmost true
setrow "not topmost" "$X" 0 '$11 == "false"' --topmost false
setrow "a title is refused" "$X" 3 '$2 == "quendel gnome xterm"' --text "another title"
setrow "hiding is refused" "$X" 3 '$1 != ""' --visible false
Q set 0FFFFFFF --state minimized 2>/dev/null && code=0 || code=$?
check "set of a handle that names no window exits 1" 1 "$code"

echo "-- highlight"
Q highlight "$X" --seconds 0.5 && code=0 || code=$?
check "highlight exits 0 (the bridge drew the frame)" 0 "$code"

echo "-- pick (the pointer through mutter's remote desktop interface)"
pointer="${QUENDEL_GNOME_POINTER:-$(dirname "$QUENDEL")/../tests/platform/gnome/quendel_gnome_pointer}"
if [ -x "$pointer" ]; then
  # The topmost listed window at 400,300 by the bridge's own list (topmost
  # first), and what a left click there picks.
  under=$(bridge_rows | awk -F'\t' '$9 == "false" && 400 >= $5 && 400 < $5 + $7 && 300 >= $6 && 300 < $6 + $8 { printf "%08X\n", $1; exit }')
  echo "   the bridge's list before the pick (topmost first):"
  bridge_rows | sed 's/^/     /'
  (as_user "$QUENDEL" pick --format json >"$tmp/pick.json" 2>"$tmp/pick.err") &
  pick_pid=$!
  sleep 1
  (as_user "$pointer" 400 300 272) || fail "the pointer helper"
  wait "$pick_pid" && code=0 || code=$?
  echo "   the bridge's list after the pick:"
  bridge_rows | sed 's/^/     /'
  check "pick exits 0 after a left click" 0 "$code"
  check "and picks the topmost window at the point, as the bridge lists them" "$under" "$(jq -r '.[0].toplevel' "$tmp/pick.json")"
  (as_user "$QUENDEL" pick >/dev/null 2>"$tmp/pick.err") &
  pick_pid=$!
  sleep 1
  (as_user "$pointer" 400 300 273) || fail "the pointer helper"
  wait "$pick_pid" && code=0 || code=$?
  check "a right click cancels: exit 1" 1 "$code"
  check "with one line" "quendel: picking was cancelled" "$(cat "$tmp/pick.err")"
else
  echo "   (no $pointer: pick not checked)"
fi

echo "-- watch: a scripted session"
(as_user "$QUENDEL" watch --format json >"$tmp/watch.json" 2>"$tmp/watch.err") &
watch_pid=$!
sleep 1
(as_user xterm -class QuendelGnomeW -T "watched one") &
wpid=$!
wait_until 20 listed QuendelGnomeW || fail "the watched xterm is not listed"
sleep 0.5
W=$(bridge_rows | awk -F'\t' '$3 == "QuendelGnomeW" { print $1 }')
wx=$(printf '%x' "$W")
(as_user xdotool search --class QuendelGnomeW set_window --name "watched two") >/dev/null
sleep 0.5
bridge MoveResize uiiii "$W" 200 150 500 300 >/dev/null
sleep 0.5
bridge SetState usb "$W" minimized true >/dev/null
sleep 0.5
kill "$wpid"
wait "$wpid" 2>/dev/null
sleep 1
kill -INT "$watch_pid"
wait "$watch_pid" && code=0 || code=$?
check "watch ends with exit 0 on SIGINT" 0 "$code"
echo "   the lines for the watched xterm:"
jq -c --arg h "$(printf '%08X' "$W")" 'select(.handle == $h)' "$tmp/watch.json" | sed 's/^/     /'
events=$(jq -r --arg h "$(printf '%08X' "$W")" 'select(.handle == $h) | .event' "$tmp/watch.json" | uniq | paste -sd' ')
for e in created text moved state destroyed; do
  case " $events " in
    *" $e "*) echo "ok: watch reported $e" ;;
    *) fail "watch reported no $e line (events: $events)" ;;
  esac
done
# mutter may take a retitle of both title properties as two titles in a
# row: the last text line carries the new title.
check "the text line carries the new title" "watched two" \
  "$(jq -r --arg h "$(printf '%08X' "$W")" 'select(.handle == $h and .event == "text") | .text' "$tmp/watch.json" | tail -n 1)"
: "$wx"

[ "$failures" -eq 0 ] || { echo "$failures GNOME check(s) failed" >&2; exit 1; }
echo "GNOME checks passed."
