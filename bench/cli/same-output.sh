#!/usr/bin/env bash
# Whether this tree's quendel writes exactly what another build of it (an
# earlier commit's) writes: `list` and `tree` as table, JSON and CSV, with
# and without --kind window, filtered by --pid and --process, byte for
# byte, on the bench desktop under openbox and on a bare server. Beside the
# bench windows run two xterms, one over the local socket (its process told
# by the server) and one over TCP (told only by its _NET_WM_PID).
#   bench/cli/same-output.sh OTHER-QUENDEL [TOPS]   (BUILD_DIR: the build)
# Prints one line per output compared; exits 1 when any differs.
set -euo pipefail
other=$(realpath "$1")
tops=${2:-250}
root="$(cd "$(dirname "$0")/../.." && pwd)"
source "$root/scripts/common.sh"
source "$root/bench/cli/build.sh"
source "$root/bench/cli/desktop.sh"
bench_cli_build quendel_bench_desktop
work=$(mktemp -d)
trap 'bench_stop_desktop; rm -rf "$work"' EXIT
differ=0

compare() {  # LABEL
  local pid args name
  pid=$(pgrep -n -f quendel_bench_desktop || echo 1)
  for args in "list" "tree" "list --kind window" "tree --kind window" \
              "list --process quendel_bench_desktop" "list --process xterm" "tree --pid $pid"; do
    for format in table json csv; do
      name="$1: $args --format $format"
      # shellcheck disable=SC2086
      "$other" $args --format "$format" >"$work/other" 2>&1 || true
      # shellcheck disable=SC2086
      "$quendel" $args --format "$format" >"$work/this" 2>&1 || true
      if cmp -s "$work/other" "$work/this"; then
        echo "same     $name ($(wc -l <"$work/this") lines)"
      else
        echo "DIFFERS  $name"
        diff "$work/other" "$work/this" | head -n 6
        differ=1
      fi
    done
  done
}

for wm in openbox none; do
  bench_desktop "$wm" "$tops" tcp
  xterm -T "local xterm" -display "$BENCH_LOCAL_DISPLAY" &
  BENCH_PIDS+=($!)
  xterm -T "tcp xterm" -display "127.0.0.1$BENCH_LOCAL_DISPLAY" &
  BENCH_PIDS+=($!)
  export DISPLAY=$BENCH_LOCAL_DISPLAY
  for _ in $(seq 1 100); do
    [ "$(xwininfo -root -tree | grep -c 'xterm"')" -ge 2 ] && break
    sleep 0.1
  done
  sleep 1
  compare "$wm"
  bench_stop_desktop
done
exit "$differ"
