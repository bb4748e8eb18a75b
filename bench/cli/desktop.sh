# The bench desktop of the quendel program's benchmarks, and the checks that
# it is what a benchmark says it is. Source it after scripts/common.sh and
# bench/cli/build.sh (bench_cli_build sets `build`).
#
# bench_desktop WM TOPS [tcp]: starts a private Xvfb (listening on TCP too
# with `tcp`: DISPLAY is then 127.0.0.1:N, so clients reach it over a
# socket, as over a network), openbox on it when WM is "openbox" ("none":
# a bare server), and TOPS top-level windows of eight windows each
# (populate.cpp). Exports DISPLAY; sets BENCH_LOCAL_DISPLAY (":N") and
# BENCH_PIDS. Aborts unless the desktop is as asked (bench_check_desktop).
# bench_stop_desktop ends what it started.
BENCH_PIDS=()

bench_stop_desktop() {
  local p
  # Only the benchmark's own shell: a subshell ending (a command
  # substitution) may run the EXIT trap this is called from.
  [ "$BASHPID" = "$$" ] || return 0
  for p in "${BENCH_PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${BENCH_PIDS[@]}"; do wait "$p" 2>/dev/null || true; done
  BENCH_PIDS=()
}

bench_abort() {
  echo "bench: ABORTED: $*" >&2
  bench_stop_desktop
  exit 1
}

bench_desktop() {
  local wm=$1 tops=$2 tcp=${3:-} numfile listen=(-nolisten tcp) i
  numfile=$(mktemp /tmp/quendel-bench-display.XXXXXX)
  [ "$tcp" = tcp ] && listen=(-listen tcp)
  # -noreset: the server is not reset when its last client goes (the
  # probes before openbox and the bench windows are up). openbox still, now
  # and then, dies at start ("fatal IO error 4 (Interrupted system call)")
  # or manages nothing: bench_check_desktop catches that.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -noreset "${listen[@]}" 3>"$numfile" >/dev/null 2>&1 &
  BENCH_PIDS+=($!)
  for i in $(seq 1 600); do
    grep -q '^[0-9][0-9]*$' "$numfile" 2>/dev/null && break
    sleep 0.1
  done
  BENCH_LOCAL_DISPLAY=":$(head -n 1 "$numfile")"
  rm -f "$numfile"
  [ "$BENCH_LOCAL_DISPLAY" != ":" ] || bench_abort "Xvfb did not start"
  export DISPLAY=$BENCH_LOCAL_DISPLAY
  if [ "$wm" = openbox ]; then
    start_window_manager "/tmp/quendel-bench-openbox-$$.log" openbox || bench_abort "openbox did not start"
    BENCH_PIDS+=("$WM_PID")
  fi
  "$build/bench/cli/quendel_bench_desktop" "$tops" >"/tmp/quendel-bench-desktop-$$.out" &
  BENCH_PIDS+=($!)
  for i in $(seq 1 1200); do
    grep -q ready "/tmp/quendel-bench-desktop-$$.out" 2>/dev/null && break
    sleep 0.1
  done
  grep -q ready "/tmp/quendel-bench-desktop-$$.out" || bench_abort "the bench windows were not made"
  if [ "$wm" = openbox ]; then
    # openbox frames the windows one by one after they are made.
    for i in $(seq 1 1200); do
      [ "$(wmctrl -l 2>/dev/null | grep -c 'Bench window' || true)" -ge "$tops" ] && break
      sleep 0.1
    done
  fi
  [ "$tcp" = tcp ] && export DISPLAY="127.0.0.1${BENCH_LOCAL_DISPLAY}"
  bench_check_desktop "$wm" "$tops"
}

# bench_check_desktop WM TOPS: aborts the benchmark unless the display has
# the TOPS bench windows and, under openbox, openbox manages and frames
# every one of them (none is a child of the root, _NET_CLIENT_LIST lists
# them), or, bare, no window manager runs and they are children of the
# root. Run it again after each measurement that may have changed it.
bench_check_desktop() {
  local wm=$1 tops=$2 at_root managed check
  at_root=$(xwininfo -root -children | grep -c '"Bench window ' || true)
  check=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -c 'window id' || true)
  if [ "$wm" = openbox ]; then
    managed=$(wmctrl -l 2>/dev/null | grep -c 'Bench window' || true)
    [ "$check" -eq 1 ] || bench_abort "no window manager runs on $DISPLAY"
    [ "$managed" -eq "$tops" ] || bench_abort "openbox manages $managed of the $tops bench windows"
    [ "$at_root" -eq 0 ] || bench_abort "$at_root bench windows are not framed by openbox"
  else
    [ "$check" -eq 0 ] || bench_abort "a window manager runs on $DISPLAY"
    [ "$at_root" -eq "$tops" ] || bench_abort "$at_root of the $tops bench windows are children of the root"
  fi
}

# median FILE: the median of the numbers in FILE, one a line.
bench_median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# bench_ratio LABEL ROUNDS "OURS" "PEER": runs the two shell commands in
# alternation ROUNDS times (after one warm-up run each) and prints the
# median wall time per run of each and their ratio (below 1: ours is
# faster). Medians shrug off the spikes of a machine busy with other work.
bench_ratio() {
  local label=$1 rounds=$2 ours=$3 peer=$4 t0 t1 t2 o p tmp
  tmp=$(mktemp -d)
  eval "$ours" >/dev/null
  eval "$peer" >/dev/null
  for _ in $(seq 1 "$rounds"); do
    # The shell's own clock: a `date` process for each reading would be
    # timed with the program it brackets (a few milliseconds each).
    t0=${EPOCHREALTIME/./}; eval "$ours" >/dev/null; t1=${EPOCHREALTIME/./}
    eval "$peer" >/dev/null; t2=${EPOCHREALTIME/./}
    echo $(((t1 - t0) * 1000)) >>"$tmp/o"
    echo $(((t2 - t1) * 1000)) >>"$tmp/p"
  done
  o=$(bench_median "$tmp/o")
  p=$(bench_median "$tmp/p")
  rm -rf "$tmp"
  awk -v l="$label" -v o="$o" -v p="$p" 'BEGIN { printf "%-58s %8.1f ms %8.1f ms %6.2f\n", l, o / 1e6, p / 1e6, o / p }'
}

bench_ratio_header() {
  printf "%-58s %11s %11s %6s\n" "$1" "quendel" "peer" "ratio"
}
