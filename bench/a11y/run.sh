#!/usr/bin/env bash
# Whole-tree reads of three applications' accessibility trees: the AT-SPI
# backend (tests/platform/atspi/atspi_tree.cpp `time`) against a pyatspi
# dump of the same application (tests/platform/atspi/dump.py `--time`) and,
# where built, a walk through libatspi (LibatspiWalk.cpp), in one run under
# Xvfb + openbox with a private session bus and accessibility bus.
#
# What is compared: both read, for every element, what the dump prints
# (role, name, states, screen extents, children), and both times cover
# finding the application in the registry (ours also reaching the bus;
# pyatspi's leaves out Python's start and its imports). A third column
# reads every fact of every element (description, actions, text too), as
# `quendel elements` does.
#
# How, so that both meet the application in the same state:
# - warm-up: each reader reads the whole tree once before the timed rounds,
#   and those reads are thrown away (GTK 3's bridge makes its objects on the
#   first read, and answers faster after);
# - rounds alternate who goes first (odd rounds pyatspi, even rounds ours);
# - each round gives a ratio (ours / pyatspi's, read one after the other):
#   the figure is the median of those ratios, with their lowest and highest
#   (the spread), beside the medians of the times;
# - the machine's load average is printed before and after;
# - the application's own processor time spent answering each reader
#   (summed over the rounds) is printed too: what a read costs it, whatever
#   the load does to the wall times.
# For our demo, the time of one level (a window's elements) follows.
#   bench/a11y/run.sh [ROUNDS]      (default 11; BUILD_DIR to choose the build directory)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
source "$root/scripts/common.sh"
QUENDEL_ROOT="$root"
source "$root/tests/platform/atspi/session.sh"
rounds="${1:-11}"
build="${BUILD_DIR:-$root/build}"
ensure_package_list python3-pyatspi gir1.2-atspi-2.0 at-spi2-core dbus gtk-3-examples designer-qt6 xdotool xvfb openbox
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUENDEL_WAYLAND_PROTOCOLS_DIR="$("$root/scripts/wayland-protocols" | tail -n 1)" >/dev/null
fi
cmake --build "$build" -j 2 --target quendel_atspi_tree quendel-demo >/dev/null
walker="$build/bench/a11y/quendel_libatspi_walk"
cmake --build "$build" -j 2 --target quendel_libatspi_walk >/dev/null 2>&1 || walker=""
reader="$build/tests/platform/atspi/quendel_atspi_tree"
dump="$root/tests/platform/atspi/dump.py"

apps=()
cleanup() {
  local p
  for p in "${apps[@]}"; do kill "$p" 2>/dev/null || true; done
  at_stop
  stop_virtual_display
}
start_virtual_display
trap cleanup EXIT
at_start_session
log="$AT_DIR"

# The processor time (clock ticks) a process has used.
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
lowest() { sort -g | head -n 1; }
highest() { sort -g | tail -n 1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }'; }

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) processors); $rounds rounds, after one warm-up read each"
printf '%-13s %8s %9s %9s %20s %10s %6s %10s %6s %8s\n' application elements "pyatspi" "quendel" "ratio (low-high)" \
  "all facts" ratio "libatspi" ratio "app CPU"
for app in gtk3-demo designer quendel-demo; do
  case $app in
    gtk3-demo) at_start_app "$log/$app.log" gtk3-demo ;;
    designer) at_start_app "$log/$app.log" /usr/lib/qt6/bin/designer ;;
    quendel-demo) at_start_app "$log/$app.log" "$build/demo/quendel-demo" ;;
  esac
  apps+=("$AT_APP_PID")
  sleep 1  # let the application finish laying out its first window
  # The warm-up reads.
  "$AT_PYTHON" "$dump" --pid "$AT_APP_PID" --time >/dev/null
  "$reader" time "$AT_APP_PID" >/dev/null
  py=() ours=() full=() walks=() ratios=()
  py_ticks=0 our_ticks=0 n=0 count=0
  for round in $(seq 1 "$rounds"); do
    for who in $( ((round % 2)) && echo "py ours" || echo "ours py"); do
      t0=$(ticks "$AT_APP_PID")
      if [ "$who" = py ]; then
        read -r n p < <("$AT_PYTHON" "$dump" --pid "$AT_APP_PID" --time)
        py_ticks=$((py_ticks + $(ticks "$AT_APP_PID") - t0))
      else
        read -r count q < <("$reader" time "$AT_APP_PID")
        our_ticks=$((our_ticks + $(ticks "$AT_APP_PID") - t0))
      fi
    done
    py+=("$p")
    ours+=("$q")
    ratios+=("$(ratio "$q" "$p")")
    read -r _ ms < <("$reader" time-full "$AT_APP_PID")
    full+=("$ms")
    if [ -n "$walker" ]; then
      read -r _ ms < <("$walker" "$AT_APP_PID")
      walks+=("$ms")
    fi
    if [ "$n" != "$count" ]; then echo "  ($app: pyatspi read $n elements, quendel $count)"; fi
  done
  p=$(printf '%s\n' "${py[@]}" | median)
  q=$(printf '%s\n' "${ours[@]}" | median)
  f=$(printf '%s\n' "${full[@]}" | median)
  w=0
  [ -n "$walker" ] && w=$(printf '%s\n' "${walks[@]}" | median)
  spread="$(printf '%s\n' "${ratios[@]}" | median) ($(printf '%s\n' "${ratios[@]}" | lowest)-$(printf '%s\n' "${ratios[@]}" | highest))"
  printf '%-13s %8s %9.1f %9.1f %20s %10.1f %6.2f %10.1f %6.2f %8.2f\n' "$app" "$count" "$p" "$q" "$spread" \
    "$f" "$(ratio "$f" "$p")" "$w" "$(ratio "$q" "$w")" "$(ratio "$our_ticks" "$py_ticks")"
  if [ "$app" = quendel-demo ]; then
    window=$(xdotool search --onlyvisible --pid "$AT_APP_PID" | head -n 1)
    levels=()
    for _ in $(seq 1 "$rounds"); do
      read -r n ms < <("$reader" level "$window")
      levels+=("$ms")
    done
    printf '%-13s %8s %9s %9.1f   (one level: the window'"'"'s elements)\n' "" "$n" "" "$(printf '%s\n' "${levels[@]}" | median)"
  fi
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "(times in ms, medians; ratio: the median of the rounds' ratios against pyatspi, lowest-highest; all facts and"
echo " libatspi: against pyatspi's and libatspi's medians; app CPU: the application's processor time for our reads over pyatspi's)"
