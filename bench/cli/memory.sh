#!/usr/bin/env bash
# How the quendel program grows with the desktop, on bare Xvfb bench
# desktops (populate.cpp: top-level windows of eight windows each):
# - peak memory (maximum resident size, GNU time) of `tree --format json`
#   and of `xwininfo -root -tree` at 2,000 and 20,000 windows;
# - the time per run of `tree --format json` from 500 to 8,000 windows,
#   against xwininfo on the same desktop, and per window.
#   bench/cli/memory.sh [ROUNDS]   (BUILD_DIR: the build; QUENDEL: another
#                                   quendel program to measure instead)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
source "$root/scripts/common.sh"
source "$root/bench/cli/build.sh"
source "$root/bench/cli/desktop.sh"
ensure_package_list time
rounds="${1:-9}"
bench_cli_build quendel_bench_desktop
quendel="${QUENDEL:-$quendel}"
trap bench_stop_desktop EXIT

peak() { /usr/bin/time -f %M sh -c "$1 >/dev/null" 2>&1 | tail -n 1; }

echo "== peak memory, tree --format json (bare Xvfb)"
for windows in 2000 20000; do
  bench_desktop none $((windows / 8))
  q=$(peak "'$quendel' tree --format json")
  x=$(peak "xwininfo -root -tree")
  awk -v n="$windows" -v q="$q" -v x="$x" \
    'BEGIN { printf "%6d windows: quendel %6.1f MiB, xwininfo %6.1f MiB\n", n, q / 1024, x / 1024 }'
  bench_check_desktop none $((windows / 8))
  bench_stop_desktop
done

echo "== scaling, tree --format json vs xwininfo -root -tree (bare Xvfb)"
bench_ratio_header "windows"
for windows in 500 1000 2000 4000 8000; do
  bench_desktop none $((windows / 8))
  bench_ratio "$windows" "$rounds" "'$quendel' tree --format json" "xwininfo -root -tree"
  bench_check_desktop none $((windows / 8))
  bench_stop_desktop
done
