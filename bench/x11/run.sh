#!/usr/bin/env bash
# The X11 backend against `xwininfo -root -tree` on a desktop of 2,000
# windows (250 top-level windows of eight), once under Xvfb with openbox
# and once under a bare Xvfb. Prints the times and the ratios; aborts when
# openbox does not frame every window, or the bare server has a window
# manager.
#   bench/x11/run.sh [ROUNDS]      (BUILD_DIR to choose the build directory)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
source "$root/scripts/common.sh"
rounds="${1:-10}"
build="${BUILD_DIR:-$root/build-bench-x11}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUENDEL_NATIVE=x11 \
  -DQUENDEL_BUILD_TESTS=OFF -DQUENDEL_BUILD_DEMO=OFF -DQUENDEL_BUILD_CLI=OFF >/dev/null
cmake --build "$build" -j 2 --target quendel_x11_bench >/dev/null

start_virtual_display
echo "== with openbox"
"$build/bench/x11/quendel_x11_bench" 250 "$rounds" managed
stop_virtual_display
QUENDEL_OPENBOX_PID=
QUENDEL_XVFB_PID=

# A bare Xvfb: both walk the same 2,000 windows, no frames.
n=90
while [ -e "/tmp/.X${n}-lock" ] || [ -e "/tmp/.X11-unix/X${n}" ]; do n=$((n + 1)); done
Xvfb ":${n}" -screen 0 1280x1024x24 -noreset -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT
export DISPLAY=":${n}"
for _ in $(seq 1 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
echo "== without a window manager"
"$build/bench/x11/quendel_x11_bench" 250 "$rounds" bare
