#!/usr/bin/env bash
# Whole-tree reads of three applications' accessibility trees: the AT-SPI
# backend (tests/platform/atspi/atspi_tree.cpp `time`) against a pyatspi
# dump of the same application (tests/platform/atspi/dump.py `--time`) and,
# where built, a walk through libatspi (LibatspiWalk.cpp), rounds taken in
# turn, in one run under Xvfb + openbox with a private
# session bus and accessibility bus. Both times cover finding the
# application in the registry and reading every element's role, name,
# states and extents. Prints the median of each, the ratio (goal: 0.5 or
# less; and against libatspi), the application's own processor time spent
# answering each reader (summed over the rounds: what a read costs it,
# whatever the machine's load does to the wall times) and, for our demo, the time of one level (a window's elements).
#   bench/a11y/run.sh [ROUNDS]      (BUILD_DIR to choose the build directory)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
source "$root/scripts/common.sh"
QUENDEL_ROOT="$root"
source "$root/tests/platform/atspi/session.sh"
rounds="${1:-5}"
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
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '%-14s %9s %12s %12s %7s %12s %7s %14s\n' application elements "pyatspi ms" "quendel ms" ratio "libatspi ms" ratio "app CPU ratio"
for app in gtk3-demo designer quendel-demo; do
  case $app in
    gtk3-demo) at_start_app "$log/$app.log" gtk3-demo ;;
    designer) at_start_app "$log/$app.log" /usr/lib/qt6/bin/designer ;;
    quendel-demo) at_start_app "$log/$app.log" "$build/demo/quendel-demo" ;;
  esac
  apps+=("$AT_APP_PID")
  sleep 1  # let the application finish laying out its first window
  py=()
  ours=()
  walks=()
  py_ticks=0
  our_ticks=0
  count=0
  for _ in $(seq 1 "$rounds"); do
    t0=$(ticks "$AT_APP_PID")
    read -r n ms < <("$AT_PYTHON" "$dump" --pid "$AT_APP_PID" --time)
    py+=("$ms")
    t1=$(ticks "$AT_APP_PID")
    read -r count ms < <("$reader" time "$AT_APP_PID")
    ours+=("$ms")
    t2=$(ticks "$AT_APP_PID")
    py_ticks=$((py_ticks + t1 - t0))
    our_ticks=$((our_ticks + t2 - t1))
    if [ -n "$walker" ]; then
      read -r n ms < <("$walker" "$AT_APP_PID")
      walks+=("$ms")
    fi
    if [ "$n" != "$count" ]; then echo "  ($app: pyatspi read $n elements, quendel $count)"; fi
  done
  p=$(printf '%s\n' "${py[@]}" | median)
  q=$(printf '%s\n' "${ours[@]}" | median)
  w=0
  [ -n "$walker" ] && w=$(printf '%s\n' "${walks[@]}" | median)
  printf '%-14s %9s %12.1f %12.1f %7.2f %12.1f %7.2f %14.2f\n' "$app" "$count" "$p" "$q" \
    "$(awk -v a="$q" -v b="$p" 'BEGIN { print a / b }')" "$w" "$(awk -v a="$q" -v b="$w" 'BEGIN { print (b > 0 ? a / b : 0) }')" \
    "$(awk -v a="$our_ticks" -v b="$py_ticks" 'BEGIN { print (b > 0 ? a / b : 0) }')"
  if [ "$app" = quendel-demo ]; then
    window=$(xdotool search --onlyvisible --pid "$AT_APP_PID" | head -n 1)
    levels=()
    for _ in $(seq 1 "$rounds"); do
      read -r n ms < <("$reader" level "$window")
      levels+=("$ms")
    done
    printf '%-14s %9s %12s %12.1f   (one level: the window'"'"'s elements)\n' "" "$n" "" "$(printf '%s\n' "${levels[@]}" | median)"
  fi
done
