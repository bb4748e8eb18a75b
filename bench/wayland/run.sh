#!/usr/bin/env bash
# Times `quendel list` on Wayland against `swaymsg -t get_tree` in one run,
# on headless sway holding 200 windows (quendel_wl_client toplevels,
# floating). Both programs run in alternation, each run a new process; it
# prints the median time of each over ROUNDS runs and the ratio of the
# medians (below 1: quendel is faster). quendel's list reads the toplevel
# list and sway's tree (for rectangles and process ids), and prints a table
# of every window; swaymsg fetches the tree and prints it as JSON. Then the
# time each takes to give up on a sway IPC socket that never answers.
#   bench/wayland/run.sh [ROUNDS]    (BUILD_DIR to choose the build directory; default build)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
source "$root/scripts/common.sh"
source "$root/tests/platform/wayland/session.sh"
rounds="${1:-21}"
windows=200
build="${BUILD_DIR:-$root/build}"
cmake --build "$build" -j 2 --target quendel_cli quendel_wl_client >/dev/null
quendel="$build/cli/quendel"
client="$build/tests/platform/wayland/quendel_wl_client"

client_pid=""
tmp="$(mktemp -d)"
trap '[ -n "$client_pid" ] && kill "$client_pid" 2>/dev/null; wl_stop; rm -rf "$tmp"' EXIT
wl_start_sway
# The client runs until killed: its stdin is a pipe that stays open.
mkfifo "$tmp/stdin"
"$client" --app-id quendel-float-bench --title "Bench window" --count "$windows" <>"$tmp/stdin" >/dev/null &
client_pid=$!
for _ in $(seq 1 600); do
  [ "$(swaymsg -r -t get_tree | jq '[.. | objects | select(.app_id? == "quendel-float-bench")] | length')" -ge "$windows" ] && break
  sleep 0.1
done
q_lines=$("$quendel" --backend wayland list | wc -l)   # also the warm-up
s_views=$(swaymsg -r -t get_tree | jq '[.. | objects | select(.pid? != null)] | length')
echo "sway $(sway --version | awk '{print $3}'): quendel list shows $((q_lines - 1)) windows, swaymsg's tree $s_views"

median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
for _ in $(seq 1 "$rounds"); do
  t0=$(date +%s%N); "$quendel" --backend wayland list >/dev/null; t1=$(date +%s%N)
  swaymsg -t get_tree >/dev/null; t2=$(date +%s%N)
  echo $((t1 - t0)) >>"$tmp/q"
  echo $((t2 - t1)) >>"$tmp/s"
done
q=$(median "$tmp/q")
s=$(median "$tmp/s")
awk -v q="$q" -v s="$s" -v n="$rounds" 'BEGIN {
  printf "quendel list:              %8.1f ms per run (median of %d)\n", q / 1e6, n
  printf "swaymsg -t get_tree:       %8.1f ms per run (median of %d)\n", s / 1e6, n
  printf "ratio quendel/swaymsg:     %8.2f\n", q / s
}'

# A sway IPC socket that takes the connection and never answers: how long
# each program waits before it gives up with its one line (quendel's bound
# is 2 s for the whole exchange, swaymsg's 3 s), three runs each.
python3 - "$tmp/silent.sock" <<'PY' &
import socket, sys, time
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.bind(sys.argv[1])
s.listen(8)
kept = []
while True:
    kept.append(s.accept()[0])
PY
silent_pid=$!
trap '[ -n "$client_pid" ] && kill "$client_pid" 2>/dev/null; kill "$silent_pid" 2>/dev/null; wl_stop; rm -rf "$tmp"' EXIT
for _ in $(seq 1 100); do [ -S "$tmp/silent.sock" ] && break; sleep 0.1; done
: >"$tmp/qs"
: >"$tmp/ss"
for _ in 1 2 3; do
  t0=$(date +%s%N); SWAYSOCK="$tmp/silent.sock" "$quendel" --backend wayland list >/dev/null 2>&1 || true; t1=$(date +%s%N)
  swaymsg -s "$tmp/silent.sock" -t get_tree >/dev/null 2>&1 || true; t2=$(date +%s%N)
  echo $((t1 - t0)) >>"$tmp/qs"
  echo $((t2 - t1)) >>"$tmp/ss"
done
q=$(median "$tmp/qs")
s=$(median "$tmp/ss")
awk -v q="$q" -v s="$s" 'BEGIN {
  printf "a silent sway IPC socket:\n"
  printf "quendel list gives up in:  %8.1f ms (median of 3)\n", q / 1e6
  printf "swaymsg gives up in:       %8.1f ms (median of 3)\n", s / 1e6
  printf "ratio quendel/swaymsg:     %8.2f\n", q / s
}'
