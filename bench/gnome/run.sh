#!/usr/bin/env bash
# Times `quendel list` on GNOME Shell against the window bridge's own round
# trip (`busctl --user call org.gnome.Shell /org/halvory/Quendel
# org.halvory.Quendel1 List`) in one run, on a headless GNOME Shell with
# WINDOWS xterms on its Xwayland. Both programs run in alternation, each run
# a new process, as the shell's user; it prints the median time of each
# over ROUNDS runs and the ratio of the medians (above 1: quendel is
# slower). quendel connects to the bus, asks the bridge who it is and for
# the list, reads each window's facts and prints a table with each
# window's program (from /proc); busctl makes the one call and prints the
# reply.
#   bench/gnome/run.sh [ROUNDS] [WINDOWS]   (BUILD_DIR to choose the build directory; default build)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
source "$root/scripts/common.sh"
source "$root/tests/platform/gnome/session.sh"
rounds="${1:-21}"
windows="${2:-20}"
build="$(realpath -m "${BUILD_DIR:-$root/build}")"
cmake --build "$build" -j 2 --target quendel_cli >/dev/null
export QUENDEL="$build/cli/quendel"
chmod o+rx "$build" "$build/cli" 2>/dev/null || true

tmp="$(mktemp -d)"
chmod 777 "$tmp"
clients=()
trap 'for p in "${clients[@]}"; do kill "$p" 2>/dev/null; done; gnome_stop; rm -rf "$tmp"' EXIT
gnome_start
for i in $(seq 1 "$windows"); do
  (wl_as_user xterm -class QuendelBench -T "Bench window $i") &
  clients+=($!)
done
user() { (wl_as_user "$@"); }
bridge_list() { user busctl --user call org.gnome.Shell /org/halvory/Quendel org.halvory.Quendel1 List; }
for _ in $(seq 1 600); do
  [ "$(user "$QUENDEL" list --class QuendelBench --exact --format csv | tail -n +2 | wc -l)" -ge "$windows" ] && break
  sleep 0.1
done
q_lines=$(user "$QUENDEL" --backend gnome list | wc -l)  # also the warm-up
b_rows=$(bridge_list | awk '{print $2}')
echo "GNOME Shell $(gnome-shell --version | awk '{print $3}'): quendel list shows $((q_lines - 1)) windows, the bridge's List $b_rows"

median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
for _ in $(seq 1 "$rounds"); do
  t0=$(date +%s%N); user "$QUENDEL" --backend gnome list >/dev/null; t1=$(date +%s%N)
  bridge_list >/dev/null; t2=$(date +%s%N)
  echo $((t1 - t0)) >>"$tmp/q"
  echo $((t2 - t1)) >>"$tmp/b"
done
q=$(median "$tmp/q")
b=$(median "$tmp/b")
awk -v q="$q" -v b="$b" -v n="$rounds" 'BEGIN {
  printf "quendel list:              %8.1f ms per run (median of %d)\n", q / 1e6, n
  printf "busctl call ... List:      %8.1f ms per run (median of %d)\n", b / 1e6, n
  printf "ratio quendel/busctl:      %8.2f\n", q / b
}'
