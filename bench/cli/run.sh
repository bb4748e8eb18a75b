#!/usr/bin/env bash
# Times `quendel tree` against `xwininfo -root -tree` on one desktop of
# about 2,000 windows (Xvfb with openbox), in the same run, and prints
# the time per run of each and their ratio (below 1: quendel is faster).
#   bench/cli/run.sh [ROUNDS]      (BUILD_DIR to choose the build directory)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
source "$root/scripts/common.sh"
rounds="${1:-10}"
build="${BUILD_DIR:-$root/build-bench-cli}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUENDEL_NATIVE=x11 \
  -DQUENDEL_BUILD_TESTS=OFF -DQUENDEL_BUILD_DEMO=OFF >/dev/null
cmake --build "$build" -j 2 --target quendel_cli quendel_bench_desktop >/dev/null
quendel="$build/cli/quendel"

start_virtual_display
tops=250  # eight windows each
"$build/bench/cli/quendel_bench_desktop" "$tops" >"$build/bench-desktop.out" &
desktop_pid=$!
trap 'kill "$desktop_pid" 2>/dev/null; stop_virtual_display' EXIT
for _ in $(seq 1 600); do
  [ "$(wmctrl -l | grep -c 'Bench window')" -ge "$tops" ] && break
  sleep 0.1
done
echo "desktop: $(wmctrl -l | grep -c 'Bench window') managed top-level windows of 8 windows each"
# measure LABEL: times both programs in alternation on the desktop as it
# is, and prints the time per run of each and the ratio.
measure() {
  local q_lines x_lines q_total=0 x_total=0 t0 t1 t2
  q_lines=$("$quendel" tree | wc -l)   # also the warm-up
  x_lines=$(xwininfo -root -tree | grep -c '^ *0x')
  echo "== $1: quendel tree shows $((q_lines - 1)) windows, xwininfo -root -tree $x_lines"
  for _ in $(seq 1 "$rounds"); do
    t0=$(date +%s%N); "$quendel" tree >/dev/null; t1=$(date +%s%N)
    xwininfo -root -tree >/dev/null; t2=$(date +%s%N)
    q_total=$((q_total + t1 - t0))
    x_total=$((x_total + t2 - t1))
  done
  awk -v q="$q_total" -v x="$x_total" -v n="$rounds" 'BEGIN {
    printf "quendel tree:           %8.1f ms per run (%d runs)\n", q / n / 1e6, n
    printf "xwininfo -root -tree:   %8.1f ms per run\n", x / n / 1e6
    printf "ratio quendel/xwininfo: %8.2f\n", q / x
  }'
}

# With openbox, xwininfo also walks the window manager's frames and their
# decorations, which quendel leaves to the window manager.
measure "with openbox"

# Without a window manager both walk the same windows.
kill "$QUENDEL_OPENBOX_PID"
wait "$QUENDEL_OPENBOX_PID" 2>/dev/null || true
QUENDEL_OPENBOX_PID=
sleep 1
measure "without a window manager"
