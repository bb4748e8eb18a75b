#!/usr/bin/env bash
# Times the quendel program's `tree` against `xwininfo -root -tree` in one
# run, on the 2,000-window desktop of the X11 backend's benchmark (250
# top-level windows of eight windows each; see populate.cpp), first under
# Xvfb with openbox, then with openbox gone. Prints the time per run of
# each and their ratio (below 1: quendel is faster). Each run is a new
# process, so neither keeps anything from the run before.
#   bench/cli/run.sh [ROUNDS]      (BUILD_DIR to choose the build directory)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
source "$root/scripts/common.sh"
rounds="${1:-21}"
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
# median FILE: the median of the numbers in FILE, one a line.
median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# measure LABEL: times both programs in alternation on the desktop as it
# is; prints the median time per run of each and the ratio of the medians
# (the machine may be busy with other work; medians shrug off its spikes).
measure() {
  local q_lines x_lines t0 t1 t2 q x
  q_lines=$("$quendel" tree | wc -l)   # also the warm-up
  x_lines=$(xwininfo -root -tree | grep -c '^ *0x')
  echo "== $1: quendel tree shows $((q_lines - 1)) windows, xwininfo -root -tree $x_lines"
  : >"$build/bench-q.txt"
  : >"$build/bench-x.txt"
  for _ in $(seq 1 "$rounds"); do
    t0=$(date +%s%N); "$quendel" tree >/dev/null; t1=$(date +%s%N)
    xwininfo -root -tree >/dev/null; t2=$(date +%s%N)
    echo $((t1 - t0)) >>"$build/bench-q.txt"
    echo $((t2 - t1)) >>"$build/bench-x.txt"
  done
  q=$(median "$build/bench-q.txt")
  x=$(median "$build/bench-x.txt")
  awk -v q="$q" -v x="$x" -v n="$rounds" 'BEGIN {
    printf "quendel tree:           %8.1f ms per run (median of %d)\n", q / 1e6, n
    printf "xwininfo -root -tree:   %8.1f ms per run (median of %d)\n", x / 1e6, n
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
