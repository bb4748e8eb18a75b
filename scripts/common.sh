# Shared helpers of scripts/test and scripts/demo. Source it; do not run it.

QUENDEL_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Debian packages that building the library, the demo and the tool needs
# (scripts/demo installs only these).
QUENDEL_BUILD_PACKAGES=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools
  libxcb1-dev libxcb-res0-dev
  libwayland-dev libwayland-bin qt6-wayland
  nlohmann-json3-dev libcli11-dev libsystemd-dev
  x11-utils
)
# What the tests add: test libraries, the virtual display, the oracles,
# the headless Wayland compositors and their clients, and the Windows
# cross build with Wine.
QUENDEL_TEST_PACKAGES=(
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth openbox wmctrl xterm xdotool jq
  sway foot weston wayland-protocols
  g++-mingw-w64-x86-64 g++-mingw-w64-i686 wine64
  ninja-build dpkg-dev ccache
)
QUENDEL_PACKAGES=("${QUENDEL_BUILD_PACKAGES[@]}" "${QUENDEL_TEST_PACKAGES[@]}")
# What scripts/qt-mingw needs to fetch and cross-build Qt: Debian's source
# tools, the MinGW compilers, and the host's Qt for its build tools.
QUENDEL_QT_MINGW_PACKAGES=(
  build-essential cmake ninja-build dpkg-dev xz-utils
  g++-mingw-w64-x86-64 qt6-base-dev qt6-base-dev-tools
)

# Keeps what the compilers made between runs, in
# ${XDG_CACHE_HOME:-~/.cache}/quendel/ccache: a run after a change compiles
# again only what the change touched, in each of the builds of scripts/test
# (each has its own flags, so they share nothing). Paths are taken relative
# to the source tree, so a fresh clone elsewhere finds the same objects.
# Build folders configured after this call use it.
use_compiler_cache() {
  command -v ccache >/dev/null || return 0
  export CCACHE_DIR="${XDG_CACHE_HOME:-$HOME/.cache}/quendel/ccache"
  export CCACHE_BASEDIR="$QUENDEL_ROOT" CCACHE_NOHASHDIR=1 CCACHE_MAXSIZE=8G
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
}

# A desktop session of the tests runs as an unprivileged user, and so do
# the tool and the tests that talk to it (its session bus admits no other
# user): that user must reach them in this tree and its build. Every folder
# on the way to the paths given (and each of them) that others may not pass
# through is opened for passing only (o+x: no listing) until
# restore_others_reach puts its mode back, so that a tree under a private
# folder (a home, a mktemp folder) still works, and is private again after.
QUENDEL_REACH_RESTORE=()
let_others_reach() {
  local path dir mode
  for path in "$@"; do
    dir="$(realpath -m "$path")"
    while [ "$dir" != "/" ]; do
      if [ -d "$dir" ]; then
        mode="$(stat -c %a "$dir")"
        if [ $((0$mode & 1)) -eq 0 ] && chmod o+x "$dir"; then
          QUENDEL_REACH_RESTORE+=("$mode:$dir")
        fi
      fi
      dir="$(dirname "$dir")"
    done
  done
}
restore_others_reach() {
  local entry
  for entry in "${QUENDEL_REACH_RESTORE[@]}"; do chmod "${entry%%:*}" "${entry#*:}" 2>/dev/null || true; done
  QUENDEL_REACH_RESTORE=()
}

# A private apt configuration for fetching Debian's own source (and a few
# binary) packages without touching the machine's: the machine's mirror with
# deb-src lines, lists and downloads kept in $1 (a folder of the cache; each
# caller has its own, so that two fetches running at once never wait on each
# other's lists lock). Extra arguments are more lines for its sources.list.
# Sets APT_OPTS for apt-get and CODENAME.
source_apt() {
  local dir="$1" mirror
  shift
  mkdir -p "$dir/lists/partial" "$dir/archives/partial"
  mirror="$( (grep -hE '^URIs:' /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '{print $2}'
    grep -hE '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null | awk '{print $2}') \
    | grep -E '/debian/?$' | head -n 1 || true)"
  APT_MIRROR="${mirror:-http://deb.debian.org/debian}"
  CODENAME="$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")"
  {
    echo "deb-src $APT_MIRROR $CODENAME main"
    echo "deb-src $APT_MIRROR $CODENAME-updates main"
    echo "deb-src ${APT_MIRROR%/debian}/debian-security $CODENAME-security main"
    local line
    for line in "$@"; do echo "${line//@MIRROR@/$APT_MIRROR}"; done
  } >"$dir/sources.list"
  APT_OPTS=(
    -o "Dir::Etc::SourceList=$dir/sources.list"
    -o "Dir::Etc::SourceParts=-"
    -o "Dir::State::Lists=$dir/lists"
    -o "Dir::Cache::Archives=$dir/archives"
    -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache="
    -o "APT::Sandbox::User=root"
  )
}

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs whatever of QUENDEL_PACKAGES (plus any extra names given) is missing.
ensure_packages() { ensure_package_list "${QUENDEL_PACKAGES[@]}" "$@"; }
# Installs whatever of the names given is missing.
ensure_package_list() {
  local missing=()
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  if [ "${#missing[@]}" -gt 0 ]; then
    echo "Installing missing packages: ${missing[*]}"
    # Another apt run (a second build of the scripts, the system's own
    # updates) holds the lock for a while: wait for it instead of failing.
    as_root apt-get -o DPkg::Lock::Timeout=1200 update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=1200 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
}

# Starts an Xvfb on a display number the server picks itself and waits
# until it takes connections: with -displayfd the server writes the number
# once it is ready, so there is no race with stale lock files or another
# server starting at the same moment. Sets XVFB_PID and XVFB_DISPLAY (":N");
# the server's output goes to the log given. Fails, with the log's tail,
# when the server exits or has not answered within a minute.
start_xvfb() {
  local log=$1 numfile i
  numfile="$(mktemp /tmp/quendel-xvfb-display.XXXXXX)"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$numfile" >"$log" 2>&1 &
  XVFB_PID=$!
  XVFB_DISPLAY=""
  for i in $(seq 1 600); do
    if grep -q '^[0-9][0-9]*$' "$numfile" 2>/dev/null; then
      XVFB_DISPLAY=":$(head -n 1 "$numfile")"
      break
    fi
    kill -0 "$XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  rm -f "$numfile"
  if [ -z "$XVFB_DISPLAY" ]; then
    kill "$XVFB_PID" 2>/dev/null || true
    echo "Xvfb did not start: $(tail -n 3 "$log" | tr '\n' ' ')" >&2
    return 1
  fi
}

# Starts a window manager (the command given) on DISPLAY and waits until it
# names its check window (every window manager the tests use does). Sets
# WM_PID. Tries three times: some exit at once when the server is slow to
# answer their first requests.
start_window_manager() {
  local log=$1 attempt i
  shift
  for attempt in 1 2 3; do
    "$@" >"$log" 2>&1 &
    WM_PID=$!
    for i in $(seq 1 300); do
      xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
      kill -0 "$WM_PID" 2>/dev/null || break
      sleep 0.1
    done
    kill "$WM_PID" 2>/dev/null || true
    wait "$WM_PID" 2>/dev/null || true
    echo "$1 did not start on $DISPLAY (attempt $attempt): $(tail -n 1 "$log")" >&2
    sleep 1
  done
  return 1
}

# Starts Xvfb with openbox and exports DISPLAY; the servers are stopped
# when the calling script exits.
start_virtual_display() {
  start_xvfb /tmp/quendel-xvfb-$$.log || return 1
  QUENDEL_XVFB_PID=$XVFB_PID
  export DISPLAY=$XVFB_DISPLAY
  trap stop_virtual_display EXIT
  if ! start_window_manager "/tmp/quendel-openbox-$$.log" openbox; then
    echo "no window manager on the test display $DISPLAY" >&2
    return 1
  fi
  QUENDEL_OPENBOX_PID=$WM_PID
}

stop_virtual_display() {
  [ -n "${QUENDEL_OPENBOX_PID:-}" ] && kill "$QUENDEL_OPENBOX_PID" 2>/dev/null || true
  [ -n "${QUENDEL_XVFB_PID:-}" ] && kill "$QUENDEL_XVFB_PID" 2>/dev/null || true
  # Only these two: a bare `wait` would also wait for what the caller runs
  # in the background (scripts/test's Qt build), so that a failed run
  # would end only when that build had.
  local pid
  for pid in ${QUENDEL_OPENBOX_PID:-} ${QUENDEL_XVFB_PID:-}; do wait "$pid" 2>/dev/null || true; done
}

# Makes the glibc locale named (e.g. ru_RU.UTF-8) available when it is not:
# Wine takes a program's ANSI code page from the locale's name, and needs
# the locale itself to pass non-ASCII arguments on.
ensure_locale() {
  local name=$1
  local want
  want="$(echo "$name" | tr '[:upper:]' '[:lower:]' | sed 's/utf-8/utf8/')"
  if ! locale -a 2>/dev/null | tr '[:upper:]' '[:lower:]' | grep -qx "$want"; then
    [ -d /usr/share/i18n/locales ] || ensure_packages locales
    echo "Generating the locale $name"
    as_root localedef -i "${name%%.*}" -f "${name#*.}" "$name"
  fi
}

# Runs one stage of the tests with a time limit: a desktop component that
# hangs fails the run at once, naming the stage, instead of holding it until
# CI's own limit ends it without a word. timeout(1) signals the stage's
# whole process group, so what the stage started ends with it.
run_stage() {  # run_stage MINUTES COMMAND...
  local limit=$1 code=0
  shift
  timeout -k 30 "$((limit * 60))" "$@" || code=$?
  case "$code" in
    124 | 137) echo "quendel: the stage \"$*\" took longer than $limit minutes and was stopped" >&2 ;;
  esac
  return "$code"
}
