#!/usr/bin/env bash
# The quendel program on a Wayland compositor with sway's IPC (headless sway
# from scripts/wayland-tests), checked against `swaymsg -t get_tree`, with
# foot and a Qt program (the demo, on Qt's Wayland plugin) as clients.
#   wayland_test.sh QUENDEL [DEMO]
# Exits 77 (skipped) without a sway that answers, foot or jq.
set -u
Q=$1
DEMO=${2:-}

source "$(dirname "$0")/checks.sh"

# The option's grammar holds on any desktop.
err=$("$Q" --backend wayland2 list 2>&1 >/dev/null)
check "--backend with another name is a usage error" "2" "$?"
check "of one line" "1" "$(wc -l <<<"$err")"
err=$(env -u DISPLAY "$Q" --backend x11 list 2>&1 >/dev/null)
check "--backend x11 without a display exits 1" "1" "$?"
check "with one line that says why" "quendel: cannot open the X display: DISPLAY is not set" "$err"

[ -n "${WAYLAND_DISPLAY:-}" ] || skip "WAYLAND_DISPLAY is not set"
command -v jq >/dev/null || skip "no jq"
command -v foot >/dev/null || skip "no foot"
swaymsg -t get_version >/dev/null 2>&1 || skip "no sway answers on SWAYSOCK"
"$Q" --backend wayland list >/dev/null 2>&1 || skip "quendel cannot read the compositor: $("$Q" --backend wayland list 2>&1)"

tmp=$(mktemp -d)
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  rm -rf "$tmp"
}
trap cleanup EXIT

# sway's windows of our clients: app id, title, rectangle, pid, as one line each.
sway_rows() {
  swaymsg -r -t get_tree | jq -r '.. | objects | select(.pid? != null) | select((.app_id // "") | startswith("quendel-t"))
    | [.app_id, .name, .rect.x, .rect.y, .rect.width, .rect.height, .pid] | @tsv' | sort
}
quendel_rows() {
  "$Q" "$@" list --class quendel-t --format json |
    jq -r '.[] | [.class, .text, .left, .top, .width, .height, .pid] | @tsv' | sort
}
# wait_for COUNT: until sway shows COUNT windows of ours.
wait_for() {
  local i
  for i in $(seq 1 100); do
    [ "$(sway_rows | wc -l)" -eq "$1" ] && return 0
    sleep 0.05
  done
  return 1
}

foot --app-id quendel-t-foot --title "quendel foot" sleep 60 >/dev/null 2>&1 &
pids+=($!)
foot --app-id quendel-t-float --title "quendel floating foot" sleep 60 >/dev/null 2>&1 &
pids+=($!)
count=2
if [ -n "$DEMO" ] && [ -x "$DEMO" ]; then
  # The demo as a native Wayland client; its app id is the program's name.
  QT_QPA_PLATFORM=wayland "$DEMO" >"$tmp/demo.log" 2>&1 &
  pids+=($!)
  count=3
fi
wait_for 2 || fail "sway shows the foot windows"
if [ "$count" -eq 3 ]; then
  demo_seen=""
  for i in $(seq 1 100); do
    swaymsg -r -t get_tree | jq -e '.. | objects | select(.app_id? == "quendel-demo")' >/dev/null 2>&1 && { demo_seen=1; break; }
    sleep 0.1
  done
  [ -n "$demo_seen" ] || fail "the demo shows as a Wayland client: $(tail -n 3 "$tmp/demo.log")"
  demo=$("$Q" --backend wayland list --class quendel-demo --exact --format json | jq -r '.[0] | [.class, .text, .pid] | @tsv')
  sway_demo=$(swaymsg -r -t get_tree | jq -r '.. | objects | select(.app_id? == "quendel-demo") | [.app_id, .name, .pid] | @tsv' | head -n 1)
  check "the Qt demo on Wayland reads as sway shows it" "$sway_demo" "$demo"
fi
sleep 0.2  # foot has drawn and taken its size

check "list agrees with swaymsg -t get_tree (--backend)" "$(sway_rows)" "$(quendel_rows --backend wayland)"
check "the same through QUENDEL_BACKEND" "$(sway_rows)" "$(QUENDEL_BACKEND=wayland quendel_rows)"
check "the same by the automatic choice (WAYLAND_DISPLAY)" "$(sway_rows)" "$(unset QUENDEL_BACKEND; quendel_rows)"
err=$(QUENDEL_BACKEND=wayland2 "$Q" list 2>&1 >/dev/null)
check "QUENDEL_BACKEND with another name exits 1" "1" "$?"
check "naming it" 'quendel: QUENDEL_BACKEND names no backend: "wayland2" (give x11, wayland, kwin or gnome)' "$err"

handle_of() {  # handle_of APP_ID
  "$Q" --backend wayland list --class "$1" --exact --format json | jq -r '.[0].handle'
}
tiled=$(handle_of quendel-t-foot)
floating=$(handle_of quendel-t-float)

# A floating window moves and sizes through sway's IPC; sway is the oracle.
"$Q" --backend wayland set "$floating" --left 40 --top 30 --width 480 --height 300
check "set on a floating window exits 0" "0" "$?"
check "sway shows it moved and sized" "40 30 480 300" \
  "$(swaymsg -r -t get_tree | jq -r '.. | objects | select(.app_id? == "quendel-t-float") | "\(.rect.x) \(.rect.y) \(.rect.width) \(.rect.height)"')"

# What a compositor does not allow is reported, exit 3, one line per value.
while IFS='|' read -r what args message; do
  # shellcheck disable=SC2086
  err=$("$Q" --backend wayland set "$tiled" $args 2>&1 >/dev/null)
  check "$what exits 3" "3" "$?"
  check "$what says so" "$message" "$err"
done <<'CASES'
a tiled window's move|--left 5|quendel: asked --left 5, the window has left 0
minimize (sway has none)|--state minimized|quendel: asked --state minimized, the window has state normal
a title|--text renamed|quendel: asked --text "renamed", the window has text "quendel foot"
topmost|--topmost true|quendel: asked --topmost true, the window has topmost false
hiding|--visible false|quendel: asked --visible false, the window has visible true
disabling|--enabled false|quendel: asked --enabled false, the window has enabled true
CASES

# Rounds of sizes on a foot and a GTK 3 program, floating: each set is one
# request and waits until the client has settled, so that exit 0 means sway
# shows the size asked.
size_rounds() {  # size_rounds APP_ID HANDLE
  local i w h code got
  for i in 1 2 3 4 5; do
    w=$((500 + (i * 37) % 300)) h=$((350 + (i * 53) % 300))
    "$Q" --backend wayland set "$2" --width "$w" --height "$h" 2>"$tmp/set.err"
    code=$?
    got=$(swaymsg -r -t get_tree | jq -r --argjson id "$((16#$2))" '.. | objects | select(.id? == $id) | "\(.rect.width)x\(.rect.height)"')
    check "$1: set --width $w --height $h, round $i" "0 ${w}x${h}" "$code $got"
  done
}
size_rounds quendel-t-float "$floating"
if command -v gtk3-demo >/dev/null; then
  GDK_BACKEND=wayland gtk3-demo >"$tmp/gtk3-demo.log" 2>&1 &
  pids+=($!)
  for i in $(seq 1 100); do
    swaymsg -r -t get_tree | jq -e '.. | objects | select(.app_id? == "gtk3-demo")' >/dev/null && break
    sleep 0.1
  done
  swaymsg '[app_id="gtk3-demo"] floating enable' >/dev/null
  # The program answers the change to floating with a size of its own; the
  # rounds start once sway has shown the same rectangle for half a second,
  # so that that answer does not land on the first round's request.
  last="" same=0
  for i in $(seq 1 100); do
    rect=$(swaymsg -r -t get_tree | jq -c '.. | objects | select(.app_id? == "gtk3-demo") | [.type, .rect]')
    if [ -n "$rect" ] && [ "$rect" = "$last" ]; then same=$((same + 1)); else same=0; fi
    last=$rect
    [ "$same" -ge 5 ] && [[ "$rect" == '["floating_con"'* ]] && break
    sleep 0.1
  done
  size_rounds gtk3-demo "$(handle_of gtk3-demo)"
  kill "${pids[-1]}"
else
  echo "skipped: the GTK 3 rounds (no gtk3-demo; Debian: gtk-3-examples)"
fi

# A window in sway's scratchpad is hidden.
swaymsg "[con_id=$((16#$floating))] move scratchpad" >/dev/null
check "a window in the scratchpad reads hidden" "false" \
  "$("$Q" --backend wayland list --class quendel-t-float --exact --format json | jq -r '.[0].visible')"
swaymsg "[con_id=$((16#$floating))] scratchpad show" >/dev/null

# highlight draws its frame on the overlay layer: the screen shows its
# colour on the window's edge while it runs.
if command -v grim >/dev/null && command -v convert >/dev/null; then
  read -r fx fy fh < <(swaymsg -r -t get_tree | jq -r '.. | objects | select(.app_id? == "quendel-t-float") | "\(.rect.x) \(.rect.y) \(.rect.height)"')
  "$Q" --backend wayland highlight "$floating" --seconds 4 2>"$tmp/highlight.err" &
  highlight_pid=$!
  seen=""
  for i in $(seq 1 40); do
    grim "$tmp/shot.png" 2>/dev/null &&
      [ "$(convert "$tmp/shot.png" -format "%[pixel:p{$((fx + 2)),$((fy + fh / 2))}]" info:)" = "srgb(224,32,32)" ] &&
      { seen=1; break; }
    sleep 0.1
  done
  wait "$highlight_pid"
  check "highlight exits 0 once its frame was drawn" "0" "$?"
  check "the frame's colour on the window's left edge (grim)" "1" "$seen"
else
  echo "skipped: the frame on screen (no grim or convert)"
fi

# An Xwayland window (sway's tree: no app id, its X class, the X window):
# matched by class and title, so it has sway's rectangle and process, and
# a floating one moves and sizes.
if [ -n "${WL_X_DISPLAY:-}" ] && command -v xterm >/dev/null; then
  swaymsg exec "xterm -class quendel-t-xfloat -T 'quendel xterm' -e sleep 60" >/dev/null
  xterm_row() {
    swaymsg -r -t get_tree | jq -r '.. | objects | select(.window_properties?.class? == "quendel-t-xfloat")
      | [.window_properties.class, .name, .rect.x, .rect.y, .rect.width, .rect.height, .pid] | @tsv'
  }
  for i in $(seq 1 100); do [ -n "$(xterm_row)" ] && break; sleep 0.1; done
  sleep 0.2
  check "an Xwayland xterm reads as sway shows it" "$(xterm_row)" "$(quendel_rows --backend wayland | grep xfloat)"
  xterm=$(handle_of quendel-t-xfloat)
  check "by its container id" "$(swaymsg -r -t get_tree | jq -r '.. | objects | select(.window_properties?.class? == "quendel-t-xfloat") | .id')" \
    "$((16#$xterm))"
  "$Q" --backend wayland set "$xterm" --left 50 --top 60 --width 500 --height 400
  check "set on the floating xterm exits 0" "0" "$?"
  check "sway shows it moved and sized" "50 60 500 400" "$(xterm_row | cut -f3-6 | tr '\t' ' ')"
  kill "$(xterm_row | cut -f7)"
else
  echo "skipped: Xwayland (sway runs none, or no xterm)"
fi

# Sockets that do not answer as a compositor or as sway's IPC: each command
# ends within the answer time-out with one line (an outer timeout fails the
# check if it hangs).
if command -v python3 >/dev/null; then
  cat >"$tmp/fake.py" <<'PY'
import os, socket, struct, sys, threading, time
mode, path = sys.argv[1], sys.argv[2]
if os.path.exists(path):
    os.unlink(path)
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.bind(path)
s.listen(8)
def serve(c):
    if mode == "silent":
        time.sleep(3600)
    while True:  # i3 IPC: a header, then the payload
        h = b""
        while len(h) < 14:
            d = c.recv(14 - len(h))
            if not d:
                return
            h += d
        n, t = struct.unpack("=II", h[6:])
        while n:
            n -= len(c.recv(n))
        body = open(sys.argv[3], "rb").read() if mode == "tree" else b"[]" * 50
        c.sendall(b"i3-ipc" + struct.pack("=II", len(body), t))
        if mode == "tree":
            c.sendall(body)
        else:  # announced at once, sent a byte a second
            for b in body:
                c.sendall(bytes([b]))
                time.sleep(1)
print("ready", flush=True)
while True:
    c, _ = s.accept()
    threading.Thread(target=serve, args=(c,), daemon=True).start()
PY
  fake() {  # fake MODE PATH [FILE]: starts it, waits until it listens
    python3 "$tmp/fake.py" "$@" >"$tmp/fake.out" 2>&1 &
    pids+=($!)
    for i in $(seq 1 100); do grep -q ready "$tmp/fake.out" && return; sleep 0.1; done
  }
  fake silent "$XDG_RUNTIME_DIR/quendel-silent"
  err=$(WAYLAND_DISPLAY=quendel-silent timeout 20 "$Q" --backend wayland list 2>&1 >/dev/null)
  check "a silent compositor socket: exit 1" "1" "$?"
  check "with one line" 'quendel: the Wayland compositor "quendel-silent" did not answer within 2 s' "$err"
  err=$(env -u DISPLAY -u QUENDEL_BACKEND WAYLAND_DISPLAY=quendel-silent timeout 20 "$Q" list 2>&1 >/dev/null)
  check "the automatic choice says why it goes on to X11" "1|quendel: the Wayland compositor \"quendel-silent\" did not answer within 2 s; reading X11 instead|quendel: cannot open the X display: DISPLAY is not set" \
    "$?|$(paste -sd'|' <<<"$err")"
  fake slow "$tmp/slow-sway.sock"
  for command in "list" "info $tiled" "set $floating --left 3"; do
    # shellcheck disable=SC2086
    err=$(SWAYSOCK="$tmp/slow-sway.sock" timeout 20 "$Q" --backend wayland $command 2>&1 >/dev/null)
    check "$command with a sway IPC that answers a byte a second: exit 1" "1" "$?"
    check "with one line" "quendel: sway's IPC \"$tmp/slow-sway.sock\" did not answer within 2 s" "$err"
  done
  # A tree in which one window's id is a string: that window is not
  # matched, the others are, and nothing crashes.
  swaymsg -r -t get_tree | jq '(.. | objects | select(.app_id? == "quendel-t-float") | .id) |= tostring' >"$tmp/tree.json"
  fake tree "$tmp/odd-sway.sock" "$tmp/tree.json"
  rows=$(SWAYSOCK="$tmp/odd-sway.sock" quendel_rows --backend wayland)
  check "list with an odd id in sway's tree exits 0" "0" "${PIPESTATUS[0]}"
  check "and reads the other windows as sway shows them" "$(sway_rows | grep -v quendel-t-float)" "$(grep -v quendel-t-float <<<"$rows")"
  # The window it costs has no rectangle: highlight draws nothing, and says so.
  unmatched=$(SWAYSOCK="$tmp/odd-sway.sock" "$Q" --backend wayland list --class quendel-t-float --exact --format json | jq -r '.[0].handle')
  err=$(SWAYSOCK="$tmp/odd-sway.sock" timeout 20 "$Q" --backend wayland highlight "$unmatched" --seconds 0.2 2>&1 >/dev/null)
  check "highlight that could draw no frame exits 3" "3" "$?"
  check "with one line" "1" "$(wc -l <<<"$err")"
  SWAYSOCK="$tmp/odd-sway.sock" timeout 20 "$Q" --backend wayland watch >/dev/null 2>&1 &
  watch_pid=$!
  sleep 0.5
  kill -INT "$watch_pid"
  wait "$watch_pid"
  check "watch with it ends on SIGINT with exit 0" "0" "$?"
else
  echo "skipped: the sockets that do not answer (no python3)"
fi

# info of a window that no longer exists.
kill "${pids[0]}"
for i in $(seq 1 100); do wait_for 1 && break; done
err=$("$Q" --backend wayland info "$tiled" 2>&1 >/dev/null)
check "info of a closed window exits 1" "1" "$?"

# watch: a foot that is made, retitles itself and ends gives those lines.
"$Q" --backend wayland watch --class quendel-w-watch --format json >"$tmp/watch.json" 2>"$tmp/watch.err" &
watch_pid=$!
pids+=("$watch_pid")
sleep 0.3
foot --app-id quendel-w-watch --title first sh -c 'sleep 0.5; printf "\033]2;second\007"; sleep 0.5' >/dev/null 2>&1
sleep 0.3
kill -INT "$watch_pid"
wait "$watch_pid"
check "watch ends with exit 0 on SIGINT" "0" "$?"
check "watch: created, retitled, destroyed" "created first|text second|destroyed " \
  "$(jq -r '"\(.event) \(.text // "")"' "$tmp/watch.json" | paste -sd'|')"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all checks passed"
