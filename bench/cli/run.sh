#!/usr/bin/env bash
# The quendel program against its peers on the bench desktop (250 top-level
# windows of eight windows each, populate.cpp), each pair timed in one run,
# in alternation; prints the median time per run and the ratio
# quendel/peer (below 1: quendel is faster). Each run is a new process.
# - bare Xvfb: `tree --format json`, `list --format json` and `tree`
#   against `xwininfo -root -tree` (both walk the same 2,000 windows);
# - under openbox: `tree` against `xwininfo -root -tree` (which also walks
#   openbox's frames), `list --kind window --format json` against
#   `wmctrl -l -G -x -p`.
# Each desktop is checked before and after it is measured: the run aborts
# when openbox does not frame every bench window, or when the bare server
# has a window manager.
#   bench/cli/run.sh [ROUNDS] [TOPS]   (BUILD_DIR: the build; QUENDEL: another
#                                       quendel program to time instead)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
source "$root/scripts/common.sh"
source "$root/bench/cli/build.sh"
source "$root/bench/cli/desktop.sh"
rounds="${1:-21}"
tops="${2:-250}"
bench_cli_build quendel_bench_desktop
quendel="${QUENDEL:-$quendel}"
trap bench_stop_desktop EXIT

bench_desktop none "$tops"
bench_ratio_header "bare Xvfb, $((tops * 8)) windows"
bench_ratio "tree --format json  vs xwininfo -root -tree" "$rounds" "'$quendel' tree --format json" "xwininfo -root -tree"
bench_ratio "list --format json  vs xwininfo -root -tree" "$rounds" "'$quendel' list --format json" "xwininfo -root -tree"
bench_ratio "tree                vs xwininfo -root -tree" "$rounds" "'$quendel' tree" "xwininfo -root -tree"
bench_check_desktop none "$tops"
bench_stop_desktop

bench_desktop openbox "$tops"
bench_ratio_header "openbox, $((tops * 8)) windows"
bench_ratio "tree                vs xwininfo -root -tree" "$rounds" "'$quendel' tree" "xwininfo -root -tree"
bench_ratio "list --kind window --format json vs wmctrl -l -G -x -p" "$rounds" \
  "'$quendel' list --kind window --format json" "wmctrl -l -G -x -p"
bench_check_desktop openbox "$tops"
