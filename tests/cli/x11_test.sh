#!/usr/bin/env bash
# The quendel program on a real X11 desktop, checked against xwininfo,
# xprop and wmctrl.
#   x11_test.sh QUENDEL TEST_WINDOW
# Exits 77 (skipped) when there is no display, no EWMH window manager, or
# quendel was built without a backend that reaches the display.
set -u
Q=$1
WIN=$2

source "$(dirname "$0")/checks.sh"

# Without a desktop: help still works; a command says why it cannot run.
"$Q" --help >/dev/null
check "--help without a display exits 0" "0" "$?"
err=$(DISPLAY= "$Q" list 2>&1 >/dev/null)
check "list without a display exits 1" "1" "$?"
check "with one line that says why" "1 quendel:" "$(wc -l <<<"$err") ${err%% *}"

require_x11_desktop "$Q"

tmp=$(mktemp -d)
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  rm -rf "$tmp"
}
trap cleanup EXIT

# start_window TITLE CLASS X Y W H: sets WID (hex X id) and WPID, and
# returns once the window manager has taken the window on.
start_window() {
  "$WIN" "$@" >"$tmp/id" &
  WPID=$!
  pids+=("$WPID")
  local i
  for i in $(seq 1 100); do
    WID=$(cat "$tmp/id" 2>/dev/null)
    if [ -n "$WID" ] && wmctrl -l | grep -qi "^$WID "; then return 0; fi
    sleep 0.05
  done
  echo "FAIL: the test window $1 did not appear"
  exit 1
}

hex8() { printf '%08X' "$(($1))"; }
# xwininfo_value ID LABEL: one number from xwininfo -id.
xwininfo_value() { xwininfo -id "$1" | sed -n "s/^ *$2: *\(-\?[0-9]*\).*/\1/p"; }
# The outer rectangle (border included) as "left top width height".
outer_rect() {
  local x y w h b
  x=$(xwininfo_value "$1" "Absolute upper-left X")
  y=$(xwininfo_value "$1" "Absolute upper-left Y")
  w=$(xwininfo_value "$1" "Width")
  h=$(xwininfo_value "$1" "Height")
  b=$(xwininfo_value "$1" "Border width")
  echo "$((x - b)) $((y - b)) $((w + 2 * b)) $((h + 2 * b))"
}

title='Quendel test ü'
start_window "$title" QuendelTest 60 70 320 200
A=$WID
APID=$WPID
AH=$(hex8 "$A")

echo "== list: one window, as xwininfo and the window's own properties say"
json=$("$Q" list --class QuendelTest --exact --format json) || fail "list exits non-zero"
check "list output is JSON" "true" "$(jq 'type == "array"' <<<"$json")"
check "one window found" "1" "$(jq length <<<"$json")"
check "handle" "$AH" "$(jq -r '.[0].handle' <<<"$json")"
check "text" "$title" "$(jq -r '.[0].text' <<<"$json")"
check "kind, parent, visible, state" "window 00000000 true normal" \
  "$(jq -r '.[0] | "\(.kind) \(.parent) \(.visible) \(.state)"' <<<"$json")"
check "position and size against xwininfo" "$(outer_rect "$A")" \
  "$(jq -r '.[0] | "\(.left) \(.top) \(.width) \(.height)"' <<<"$json")"

echo "== list: every client window wmctrl knows is a top-level window"
# wmctrl first: a window that other programs open afterwards does not
# matter, and one that they close in between must then be gone.
clients=$(wmctrl -l | cut -d' ' -f1)
all=$("$Q" list --kind window --format json | jq -r '.[].handle')
missing=0
for id in $clients; do
  if ! grep -qx "$(hex8 "$id")" <<<"$all" && xwininfo -id "$id" >/dev/null 2>&1; then
    fail "wmctrl's $id is not listed"
    missing=1
  fi
done
[ "$missing" -eq 0 ] && echo "ok: wmctrl's windows are all listed"

echo "== csv and table"
csv=$("$Q" list --class QuendelTest --exact --format csv)
check "csv header" "handle,parent,kind,class,text,left,top,width,height,visible,state,pid,process" \
  "$(head -n1 <<<"$csv" | tr -d '\r')"
check "csv row starts with the handle" "$AH,00000000,window,QuendelTest,$title," \
  "$(sed -n 2p <<<"$csv" | cut -d, -f1-5),"

echo "== tree: the window hangs under Desktop"
tree=$("$Q" tree) || fail "tree exits non-zero"
check "tree root" "Desktop" "$(head -n1 <<<"$tree")"
grep -qxF "  $AH \"$title\" [QuendelTest]" <<<"$tree" && echo "ok: tree line" ||
  fail "no tree line for $AH in: $(grep -F "$AH" <<<"$tree")"
check "tree as JSON" "true" "$("$Q" tree --format json | jq --arg h "$AH" 'any(.[]; .handle == $h)')"

echo "== info"
info=$("$Q" info "$A" --format json) || fail "info exits non-zero"
check "info handle and process" "$AH $(hex8 "$APID")" \
  "$(jq -r '.[0] | "\(.handle) \(.processId)"' <<<"$info")"
check "info by eight hex digits and by decimal agree" \
  "$("$Q" info "$AH")" "$("$Q" info "$((A))")"

echo "== the window's process, as /proc says"
check "pid and process" "$APID $(basename "$(readlink "/proc/$APID/exe")")" \
  "$("$Q" info "$A" --format json | jq -r '.[0] | "\(.pid) \(.process)"')"
check "found by --pid and --process" "$AH" \
  "$("$Q" list --pid "$APID" --process "$(basename "$WIN" | tr '[:lower:]' '[:upper:]')" --kind window --format csv |
    sed -n 2p | cut -d, -f1)"

echo "== pick: a click on a child window and on its top-level window"
start_window 'Quendel pick' QuendelPick 420 300 200 150 1
P=$WID
PH=$(hex8 "$P")
child=$(xwininfo -children -id "$P" | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p' | head -n 1)
px=$(xwininfo_value "$P" "Absolute upper-left X")
py=$(xwininfo_value "$P" "Absolute upper-left Y")
# pick_at X Y [BUTTON-OR-KEY]: clicks (or presses a key) once quendel pick waits.
pick_at() {
  (sleep 0.5; if [ "${3:-1}" = Escape ]; then xdotool key Escape; else xdotool mousemove "$1" "$2" click "${3:-1}"; fi) &
  "$Q" pick --format json 2>"$tmp/err"
}
check "the child clicked, under its top-level window" "$(hex8 "$child") $PH" \
  "$(pick_at $((px + 5)) $((py + 5)) | jq -r '.[0] | "\(.handle) \(.toplevel)"')"
check "the top-level window clicked" "$PH $PH" \
  "$(pick_at $((px + 100)) $((py + 100)) | jq -r '.[0] | "\(.handle) \(.toplevel)"')"
for cancel in 3 Escape; do
  out=$(pick_at $((px + 100)) $((py + 100)) "$cancel")
  check "cancelled by $cancel: exit 1, nothing printed, one line" "1  quendel: picking was cancelled" \
    "$? $out $(cat "$tmp/err")"
done
# The window manager's frame: its title bar and its left border (where the
# window manager draws them, from _NET_FRAME_EXTENTS) answer the client.
read -r el er et eb <<<"$(xprop -id "$P" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ,)"
if [ "${et:-0}" -gt 0 ]; then
  check "a click on the title bar picks the client window" "$PH $PH" \
    "$(pick_at $((px + 100)) $((py - et / 2 - 1)) | jq -r '.[0] | "\(.handle) \(.toplevel)"')"
fi
if [ "${el:-0}" -gt 0 ]; then
  check "a click on the border picks the client window" "$PH $PH" \
    "$(pick_at $((px - el + el / 2)) $((py + 100)) | jq -r '.[0] | "\(.handle) \(.toplevel)"')"
fi
# Another program holds the keyboard (Escape would never come): refused.
"$WIN" --grab-keyboard >"$tmp/grab" &
grabber=$!
for _ in $(seq 1 100); do [ -s "$tmp/grab" ] && break; sleep 0.05; done
"$Q" pick >"$tmp/out" 2>"$tmp/err"
check "the keyboard held elsewhere: exit 1, nothing printed, one line" \
  "1  quendel: the keyboard cannot be watched (another program holds it), so Escape could not cancel" \
  "$? $(cat "$tmp/out") $(cat "$tmp/err")"
kill "$grabber"
wait "$grabber" 2>/dev/null

echo "== highlight: a frame above the window, taken down afterwards"
read -r fx fy fw fh <<<"$(outer_rect "$P")"
"$Q" highlight "$P" --seconds 1.5 &
hl=$!
frame=""
for _ in $(seq 1 20); do
  frame=$(xwininfo -root -children | grep -c " ${fw}x6+${fx}+${fy} ")
  [ "$frame" -ge 1 ] && break
  sleep 0.05
done
check "the frame's top strip is on screen" "1" "$frame"
strip=$(xwininfo -root -children | grep " ${fw}x6+${fx}+${fy} " | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p')
check "it is override-redirect" "yes" "$(xwininfo -id "$strip" | sed -n 's/^ *Override Redirect State: *//p')"
strips=$(xwininfo -root -children | grep '"QuendelHighlight"' | sed -n 's/^ *0x\([0-9a-f]*\) .*/\1/p')
check "four strips, marked as quendel's" "4" "$(wc -w <<<"$strips")"
listed=$("$Q" list --format csv | cut -d, -f1 | tr '[:upper:]' '[:lower:]')
for s in $strips; do
  grep -qx "$(printf '%08x' "$((16#$s))")" <<<"$listed" && fail "the strip 0x$s is listed"
done
echo "ok: list leaves the strips out"
wait "$hl"
check "highlight exits 0" "0" "$?"
check "the frame is gone" "0" "$(xwininfo -root -children | grep -c " ${fw}x6+${fx}+${fy} ")"

echo "== set: placement and text, read back through xwininfo and wmctrl"
"$Q" set "$A" --left 150 --top 160 --width 400 --height 250 --text 'renamed ✓' ||
  fail "set exits non-zero"
check "placement after set" "150 160 400 250" "$(outer_rect "$A")"
check "title after set" "renamed ✓" \
  "$(wmctrl -l | grep -i "^$(printf '0x%08x' "$A") " | sed 's/^[^ ]* *[^ ]* *[^ ]* //')"
check "info agrees" "150 160 400 250 renamed ✓" \
  "$("$Q" info "$A" --format json | jq -r '.[0] | "\(.left) \(.top) \(.width) \(.height) \(.text)"')"

echo "== set: minimize and restore"
"$Q" set "$A" --state minimized || fail "set --state minimized exits non-zero"
xprop -id "$A" _NET_WM_STATE | grep -q _NET_WM_STATE_HIDDEN && echo "ok: hidden" ||
  fail "not minimized: $(xprop -id "$A" _NET_WM_STATE)"
check "state minimized" "minimized" "$("$Q" info "$A" --format json | jq -r '.[0].state')"
"$Q" set "$A" --state normal
check "state normal" "normal" "$("$Q" info "$A" --format json | jq -r '.[0].state')"

echo "== a title that is not UTF-8"
start_window $'bad \xff\xfe title' QuendelBad 10 10 100 50
B=$WID
BPID=$WPID
for format in json csv table; do
  "$Q" list --class QuendelBad --format "$format" >"$tmp/out" || fail "list --format $format"
  iconv -f UTF-8 -t UTF-8 "$tmp/out" >/dev/null 2>&1 && echo "ok: $format output is UTF-8" ||
    fail "$format output is not valid UTF-8"
done
"$Q" list --class QuendelBad --format json >"$tmp/out"
jq -r '.[0].text' "$tmp/out" | grep -q $'^bad \xef\xbf\xbd' && echo "ok: replacement character" ||
  fail "bad bytes not replaced: $(cat "$tmp/out")"

echo "== a window that is gone"
kill "$BPID"
for i in $(seq 1 100); do xwininfo -id "$B" >/dev/null 2>&1 || break; sleep 0.05; done
"$Q" info "$B" >/dev/null 2>"$tmp/err"
check "info on a gone window exits 1" "1" "$?"
check "with a message" "quendel: no window has the handle 0x$(hex8 "$B")" "$(cat "$tmp/err")"
"$Q" set "$B" --text x 2>/dev/null
check "set on a gone window exits 1" "1" "$?"
"$Q" info not-a-handle 2>/dev/null
check "a bad handle is a usage error" "2" "$?"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all checks passed"
