#!/usr/bin/env bash
# quendel set under a window manager that refuses geometry and state
# requests by design (a tiling one, i3): each refused value is reported
# (exit 3, one line naming what was asked and what the window has) within
# one bounded wait, and what the window manager allows (the title) is
# written with exit 0. Prints one line per write, "name<TAB>result<TAB>ms",
# as scripts/x11-wm-tests tabulates them; exits 1 when an expectation fails.
#   tests/cli/x11_refusal_test.sh QUENDEL
set -u
Q=$1
[ -n "${DISPLAY:-}" ] || { echo "DISPLAY is not set" >&2; exit 1; }
# One bounded wait is at most a second; the program's own start and reads
# take a few milliseconds more.
BOUND_MS=2000
status=0

title="Quendel refusal $$"
xterm -T "$title" -geometry 80x24+120+140 &
XTERM_PID=$!
trap 'kill "$XTERM_PID" 2>/dev/null' EXIT
W=""
for _ in $(seq 1 100); do
  W="$("$Q" list --kind window --text "$title" --exact --format csv 2>/dev/null | sed -n 2p | cut -d, -f1)"
  [ -n "$W" ] && break
  sleep 0.1
done
[ -n "$W" ] || { echo "the xterm did not come up" >&2; exit 1; }
# The window is listed as soon as it exists; the refusals are the window
# manager's only once it manages the window (before that the server itself
# carries out a move): wait until its client list has it.
xid="$(printf '0x%x' "$((16#$W))")"
for _ in $(seq 1 100); do
  xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -qw -- "$xid" && break
  sleep 0.1
done
xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -qw -- "$xid" || { echo "the window manager did not take the xterm" >&2; exit 1; }

# write NAME EXPECTED-EXIT SET-ARGUMENTS...
write() {
  local name=$1 expected=$2 start err rc ms lines
  shift 2
  start=$(date +%s%N)
  err="$("$Q" set "$W" "$@" 2>&1 >/dev/null)"
  rc=$?
  ms=$((($(date +%s%N) - start) / 1000000))
  lines=$(printf '%s' "$err" | grep -c '^')
  local said=0
  if [ "$expected" -eq 0 ]; then
    [ "$lines" -eq 0 ] && said=1
  else
    [ "$lines" -eq 1 ] && [[ $err == "quendel: asked $1 $2, the window has "* ]] && said=1
  fi
  if [ "$rc" -eq "$expected" ] && [ "$ms" -le "$BOUND_MS" ] && [ "$said" -eq 1 ]; then
    printf '%s\t%s\t%s\n' "$name" "$([ "$expected" -eq 3 ] && echo refused || echo ok)" "$ms"
  else
    printf '%s\tFAIL\t%s\n' "$name" "$ms"
    echo "   quendel set $* exited $rc after $ms ms (expected $expected within $BOUND_MS ms): $err" >&2
    status=1
  fi
}

write Move/xterm 3 --left 300
write Resize/xterm 3 --width 300
write MaximizeAndRestore/xterm 3 --state maximized
write MinimizeAndRestore/xterm 3 --state minimized
write Topmost/xterm 3 --topmost true
write Text/xterm 0 --text "Quendel refusal $$ renamed"
exit "$status"
