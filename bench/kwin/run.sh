#!/usr/bin/env bash
# Times `quendel list` on KDE Plasma against KWin's own round trip, in one
# run, on a headless KWin (tests/platform/kwin/session.sh) holding WINDOWS
# Wayland windows (quendel_wl_client toplevels) and one Xwayland xterm.
#   - quendel list: a new process each run, as the session's user, printing
#     its table (it connects to the bus, loads, starts and unloads a list
#     script, asks getWindowInfo for each window, and reads the answer);
#   - KWin's round trip: one script loaded, started, answering with its own
#     list and unloaded, inside one running program
#     (tests/platform/kwin/kwin_oracle.py time), the least a program can
#     spend for KWin's list.
# Prints the median of each over ROUNDS runs and the ratio of the medians.
#   bench/kwin/run.sh [ROUNDS] [WINDOWS]   (BUILD_DIR: the build directory; default build)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
source "$root/scripts/common.sh"
source "$root/tests/platform/kwin/session.sh"
rounds="${1:-21}"
windows="${2:-50}"
build="${BUILD_DIR:-$root/build}"
cmake --build "$build" -j 2 --target quendel_cli quendel_wl_client >/dev/null
chmod -R o+rX "$build/cli/quendel" "$build/tests/platform/wayland/quendel_wl_client"
quendel="$build/cli/quendel"
client="$build/tests/platform/wayland/quendel_wl_client"
oracle="$root/tests/platform/kwin/kwin_oracle.py"

tmp="$(mktemp -d)"
chmod 755 "$tmp"
trap 'kill $(jobs -p) 2>/dev/null; kwin_stop; rm -rf "$tmp"' EXIT
kwin_start
mkfifo "$tmp/stdin"
chmod 666 "$tmp/stdin"
# The client runs until killed: its stdin is a pipe that stays open.
kwin_as_user "$client" --app-id quendel-bench --title "Bench window" --count "$windows" <>"$tmp/stdin" >/dev/null &
kwin_as_user xterm -title "Bench xterm" >/dev/null 2>&1 &
for _ in $(seq 1 300); do
  [ "$(kwin_as_user "$quendel" list 2>/dev/null | grep -c 'Bench')" -ge $((windows + 1)) ] && break
  sleep 0.1
done
echo "KWin $(kwin_as_user /usr/bin/python3 "$oracle" version 2>/dev/null | sed 's/^/Plasma /'):" \
  "quendel list shows $(($(kwin_as_user "$quendel" list | wc -l) - 1)) windows," \
  "KWin's own list $(kwin_as_user /usr/bin/python3 "$oracle" list | jq length)"

# quendel's runs, timed inside one shell of the session's user.
kwin_as_user bash -c 'for _ in $(seq 1 "$1"); do
  t0=$(date +%s%N); "$2" list >/dev/null; t1=$(date +%s%N); echo $((t1 - t0)); done' _ "$rounds" "$quendel" >"$tmp/q"
q=$(sort -n "$tmp/q" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
k=$(kwin_as_user /usr/bin/python3 "$oracle" time "$rounds")
awk -v q="$q" -v k="$k" -v n="$rounds" 'BEGIN {
  printf "quendel list (a process):       %8.1f ms per run (median of %d)\n", q / 1e6, n
  printf "KWin script round trip:         %8.1f ms (median of %d, in one program)\n", k, n
  printf "ratio quendel/round trip:       %8.2f\n", q / 1e6 / k
}'
