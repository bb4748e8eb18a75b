#!/usr/bin/env bash
# The user32 benchmark, cross-built for 64-bit Windows and run under Wine:
# what TQuendel and the user32 window manager cost over direct user32 calls
# (see Win32Bench.cpp). Uses the build and the Wine prefix that
# scripts/test-windows makes; run that once first.
set -euo pipefail
source "$(dirname "$0")/../../scripts/common.sh"
cd "$QUENDEL_ROOT"

B=build-win64
if [ ! -f "$B/wineprefix/.quendel-ready" ]; then
  echo "run scripts/test-windows first: it makes $B and its Wine prefix" >&2
  exit 1
fi
cmake --build "$B" -j "$(nproc)" --target quendel quendel_win32 >/dev/null
x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -static -o "$B/quendel_win32_bench.exe" \
  bench/win32/Win32Bench.cpp \
  -Iplatform/include -Iplatform/win32/include -Icomponent/include \
  "$B/component/libquendel.a" "$B/platform/libquendel-platform.a" \
  "$B/platform/win32/libquendel-win32.a" "$B/platform/libquendel-wm.a" -luser32

export WINEPREFIX="$QUENDEL_ROOT/$B/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ -z "${DISPLAY:-}" ]; then start_virtual_display; fi
/usr/lib/wine/wine64 "$B/quendel_win32_bench.exe"
/usr/lib/wine/wineserver -k 2>/dev/null || true
