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

# require_x11_desktop QUENDEL: skips unless DISPLAY reaches a display with
# an EWMH window manager whose desktop QUENDEL reads.
require_x11_desktop() {
  local err
  [ -n "${DISPLAY:-}" ] || skip "DISPLAY is not set"
  xdpyinfo >/dev/null 2>&1 || skip "cannot reach the display $DISPLAY"
  wmctrl -m >/dev/null 2>&1 || skip "no EWMH window manager on $DISPLAY"
  err=$("$1" list 2>&1 >/dev/null) || skip "quendel cannot reach the desktop: $err"
}
