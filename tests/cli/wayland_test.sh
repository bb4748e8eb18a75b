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
check "naming it" 'quendel: QUENDEL_BACKEND names no backend: "wayland2" (give x11 or wayland)' "$err"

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
