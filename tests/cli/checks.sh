# The checks the tests of the quendel program share. Source it.

failures=0
# skip REASON: the test cannot run here (exit 77); checks that failed
# before make it a failure instead.
skip() {
  [ "$failures" -eq 0 ] || { echo "$failures check(s) failed before: $*"; exit 1; }
  echo "SKIP: $*"
  exit 77
}
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() {  # check DESCRIPTION EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then fail "$1: expected [$2], got [$3]"; else echo "ok: $1"; fi
}

# wait_line FILE JQ-FILTER [SECONDS]: waits (10 s unless told) for a JSON
# line of FILE that the filter selects (quendel watch's output); a failed
# check when none comes.
wait_line() {
  local i
  for i in $(seq 1 $((${3:-10} * 20))); do
    if [ -n "$(jq -c "select($2)" "$1" 2>/dev/null | head -n 1)" ]; then return 0; fi
    sleep 0.05
  done
  fail "no line ($2) in $1 within ${3:-10} s"
  return 1
}

# check_watch_ended LABEL CODE OUT ERR: quendel watch ended with exit CODE 0,
# nothing on stderr (file ERR), and every line of OUT whole JSON, the last
# one ended too.
check_watch_ended() {
  check "$1: watch ends with exit 0" 0 "$2"
  check "$1: nothing on stderr" "" "$(cat "$4")"
  check "$1: every line is one whole JSON object" "$(wc -l <"$3")" "$(jq -c . "$3" | wc -l)"
  check "$1: the output ends with a whole line" "" "$(tail -c 1 "$3" | tr -d '\n')"
}

# require_x11_desktop QUENDEL: skips unless DISPLAY reaches a display with
# an EWMH window manager whose desktop QUENDEL reads.
require_x11_desktop() {
  local err
  [ -n "${DISPLAY:-}" ] || skip "DISPLAY is not set"
  xdpyinfo >/dev/null 2>&1 || skip "cannot reach the display $DISPLAY"
  wmctrl -m >/dev/null 2>&1 || skip "no EWMH window manager on $DISPLAY"
  err=$("$1" list 2>&1 >/dev/null) || skip "quendel cannot reach the desktop: $err"
}
