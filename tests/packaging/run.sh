#!/usr/bin/env bash
# Builds the Debian packages (scripts/package, in build-pkg or the folder
# given), unpacks them into a scratch root with dpkg -x and checks them as
# their users would meet them:
#
#   - the packages, their versions, computed dependencies and files, and
#     that every file "cmake --install" puts down is in exactly one package;
#   - the installed quendel --version;
#   - the installed man pages (man -l, no groff warnings), and that
#     quendel(1) names every command and option that quendel --help and
#     quendel COMMAND --help list, and no other;
#   - the bash completion, sourced in bash and called as readline would;
#     window handles come from a private Xvfb desktop;
#   - the menu entry (desktop-file-validate) and its icons;
#   - lintian on each package: no errors;
#   - a host program built with find_package(Quendel) against the unpacked
#     libquendel-dev.
#
# Nothing is installed into the system (dpkg -x only); apt-get -s checks
# that the packages' dependencies can be met.
#
#   tests/packaging/run.sh [BUILD_DIR]      (default build-pkg)
set -uo pipefail
source "$(dirname "$0")/../../scripts/common.sh"
cd "$QUENDEL_ROOT"

BUILD="$(realpath -m "${1:-build-pkg}")"
ensure_packages dpkg-dev file librsvg2-bin lintian desktop-file-utils man-db bash-completion

scripts/package "$BUILD" || { echo "packaging: scripts/package failed"; exit 1; }
packages="$BUILD/packages"
work="$BUILD/package-test"
root="$work/root"
rm -rf "$work"
mkdir -p "$root"

passed=0
failed=0
pass() { passed=$((passed + 1)); echo "ok    $1"; }
fail() { failed=$((failed + 1)); echo "FAIL  $1"; shift; [ $# -gt 0 ] && printf '      %s\n' "$@"; }
# same NAME EXPECTED ACTUAL: passes when the two texts are equal.
same() {
  if [ "$2" == "$3" ]; then pass "$1"; else fail "$1" "expected: $(echo $2)" "actual:   $(echo $3)"; fi
}

version="$(sed -n 's/^project(Quendel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
multiarch="$(dpkg-architecture -qDEB_HOST_MULTIARCH)"
arch="$(dpkg --print-architecture)"

# --- the packages ----------------------------------------------------------
names=(quendel quendel-demo libquendel-dev)
for name in "${names[@]}"; do
  deb="$packages/${name}_${version}_${arch}.deb"
  if [ ! -f "$deb" ]; then
    fail "package $name $version is built" "missing: $deb" "built: $(ls "$packages")"
    continue
  fi
  same "$name: Version" "$version" "$(dpkg-deb -f "$deb" Version)"
  dpkg-deb -x "$deb" "$root"
  dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print substr($6, 2)}' >"$work/$name.files"
  doc="$root/usr/share/doc/$name"
  if [ -s "$doc/copyright" ] && grep -q "Licence: not yet stated" "$doc/copyright"; then
    pass "$name: copyright file"
  else
    fail "$name: copyright file" "$doc/copyright"
  fi
  same "$name: changelog.gz names the version" "quendel ($version)" \
    "$(zcat "$doc/changelog.gz" 2>/dev/null | head -1 | cut -d' ' -f1-2)"
done
ls "$packages"/*.deb | sed 's,.*/,,' >"$work/debs"
same "no other packages" "$(printf '%s\n' "${names[@]/%/_${version}_${arch}.deb}" | sort)" \
  "$(sort "$work/debs")"

# The programs' dependencies come from dpkg-shlibdeps: the libraries they
# link; and libxcb1, libxcb-res0 and libsystemd0, which they load when they
# first open a display or reach a bus. The
# development package names what a host program links besides.
depends() { dpkg-deb -f "$packages/${1}_${version}_${arch}.deb" Depends 2>/dev/null; }
while read -r name wanted; do
  deps="$(depends "$name")"
  missing=()
  for w in $wanted; do
    echo "$deps" | tr ',|' '\n\n' | awk '{print $1}' | grep -qxF "$w" || missing+=("$w")
  done
  if [ ${#missing[@]} -eq 0 ]; then pass "$name depends on $wanted"; else
    fail "$name depends on $wanted" "Depends: $deps" "missing: ${missing[*]}"
  fi
done <<EOF
quendel         libc6 libxcb1 libxcb-res0 libsystemd0
quendel-demo    libc6 libstdc++6 libsystemd0 libqt6widgets6 libqt6gui6 libqt6core6 libxcb1 libxcb-res0
libquendel-dev  pkg-config libxcb1-dev libxcb-res0-dev
EOF

if apt-get -s -qq install "$packages/"*.deb >"$work/apt.log" 2>&1; then
  pass "apt-get can meet the dependencies of all packages"
else
  fail "apt-get can meet the dependencies of all packages" "$(tail -5 "$work/apt.log")"
fi

# Where each package puts its files.
while read -r name path; do
  if grep -qxF "$path" "$work/$name.files"; then pass "$name has $path"; else fail "$name has $path"; fi
done <<EOF
quendel         /usr/bin/quendel
quendel         /usr/share/man/man1/quendel.1.gz
quendel         /usr/share/bash-completion/completions/quendel
quendel-demo    /usr/bin/quendel-demo
quendel-demo    /usr/share/man/man1/quendel-demo.1.gz
quendel-demo    /usr/share/applications/quendel-demo.desktop
quendel-demo    /usr/share/icons/hicolor/scalable/apps/quendel-demo.svg
quendel-demo    /usr/share/icons/hicolor/16x16/apps/quendel-demo.png
quendel-demo    /usr/share/icons/hicolor/32x32/apps/quendel-demo.png
quendel-demo    /usr/share/icons/hicolor/48x48/apps/quendel-demo.png
quendel-demo    /usr/share/icons/hicolor/256x256/apps/quendel-demo.png
libquendel-dev  /usr/include/quendel/Quendel.h
libquendel-dev  /usr/lib/$multiarch/libquendel.a
libquendel-dev  /usr/lib/$multiarch/cmake/Quendel/QuendelConfig.cmake
libquendel-dev  /usr/lib/$multiarch/cmake/Quendel/QuendelConfigVersion.cmake
EOF

# Every file of the install rules is in exactly one package.
DESTDIR="$work/all" cmake --install "$BUILD" >/dev/null
(cd "$work/all" && find . ! -type d | sed 's/^\.//' | sort) >"$work/installed"
cat "$work"/*.files | sort >"$work/packaged"
same "every installed file is in one package" "$(cat "$work/installed")" "$(cat "$work/packaged")"

# --- the tool ----------------------------------------------------------------
quendel="$root/usr/bin/quendel"
same "quendel --version" "quendel $version" "$("$quendel" --version 2>&1)"
# The tool carries its own C++ runtime and loads libxcb when it opens a
# display: it names neither libstdc++ nor libxcb among the libraries the
# system loads at its start.
same "quendel: the libraries loaded at its start" "" \
  "$(readelf -d "$quendel" | grep -oE 'NEEDED.*\[(libstdc\+\+|libgcc_s|libxcb)[^]]*\]')"

# --- man pages ---------------------------------------------------------------
for page in quendel quendel-demo; do
  file="$root/usr/share/man/man1/$page.1.gz"
  text="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$file" 2>"$work/man-$page.err" | col -b)"
  if [ -s "$work/man-$page.err" ]; then
    fail "man -l $page.1: no warnings" "$(cat "$work/man-$page.err")"
  elif echo "$text" | grep -q "^NAME" && echo "$text" | grep -q "Halvory Quendel $version"; then
    pass "man -l $page.1 renders, with version $version"
  else
    fail "man -l $page.1 renders, with version $version" "$(echo "$text" | head -5)"
  fi
done

# What the help lists: the commands, and the options of the program or of
# one command (short and long names, one a line, sorted).
help_commands() {
  "$quendel" --help | awk '/^[A-Za-z]+:$/ {s = $1} s == "Subcommands:" && /^  [a-z]/ {print $1}' | sort
}
help_options() {
  "$quendel" $1 --help | awk '/^[A-Za-z]+:$/ {s = $1} s == "Options:" && /^  -/ {print $1}' |
    tr ',' '\n' | grep -E '^--?[A-Za-z]' | sort -u
}
# What the man page names: the commands (one ".SS quendel COMMAND" each),
# and the options given as ".TP" items in a command's section or, for the
# program itself, under OPTIONS.
man_source="$(zcat "$root/usr/share/man/man1/quendel.1.gz")"
man_commands() {
  echo "$man_source" | sed -n 's/^\.SS "quendel \([a-z-]*\).*/\1/p' | sort
}
man_options() {
  echo "$man_source" | awk -v want="$1" '
    BEGIN {section = "-"}
    /^\.SH/ {section = ($2 == "OPTIONS") ? "" : "-"}
    /^\.SS "quendel / {section = $3}
    item {
      line = $0; gsub(/\\-/, "-", line)
      while (match(line, /(^|[^-A-Za-z])--?[A-Za-z][a-z-]*/)) {
        name = substr(line, RSTART, RLENGTH); sub(/^[^-]/, "", name)
        if (section == want) print name
        line = substr(line, RSTART + RLENGTH)
      }
      item = 0
    }
    /^\.TP/ {item = 1}' | sort -u
}
commands="$(help_commands)"
same "quendel.1 has a section for each command of quendel --help" "$commands" "$(man_commands)"
same "quendel.1 lists the options of quendel --help" "$(help_options "")" "$(man_options "")"
for command in $commands; do
  # -h/--help is described once, under OPTIONS.
  same "quendel.1 lists the options of quendel $command --help" \
    "$(help_options "$command" | grep -vxE -- '-h|--help')" "$(man_options "$command")"
done

# --- bash completion -----------------------------------------------------------
completion="$root/usr/share/bash-completion/completions/quendel"
# completions LINE: the completions bash offers with the cursor at the end of
# LINE, sorted, one a line. The line is split as readline splits it: blanks
# separate words, and "=" (in COMP_WORDBREAKS) is a word of its own.
completions() {
  PATH="$root/usr/bin:$PATH" bash --norc --noprofile -c '
    source "$1" || exit 1
    line=$2
    read -ra COMP_WORDS <<<"${line//=/ = }"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line COMP_POINT=${#line}
    complete -p quendel >/dev/null || exit 1
    _quendel quendel "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}"' _ "$completion" "$1" | sed '/^$/d' | sort
}
lines() { printf '%s\n' "$@" | sort; }

# bash-completion finds the script where the package puts it, by the
# program's name, the first time quendel is completed.
loaded="$(XDG_DATA_DIRS="$root/usr/share" bash --norc --noprofile -c '
  source /usr/share/bash-completion/bash_completion
  _completion_loader quendel
  complete -p quendel' 2>&1)"
same "bash-completion loads the installed script" "complete -F _quendel quendel" "$loaded"

same "completion: commands" "$commands" "$(completions "quendel ")"
same "completion: options of quendel" "$(help_options "")" "$(completions "quendel -")"
for command in $commands; do
  same "completion: options of $command" "$(help_options "$command")" \
    "$(completions "quendel $command -")"
done
while IFS='|' read -r line expected; do
  same "completion: '$line'" "$(lines $expected)" "$(completions "$line")"
done <<'EOF'
quendel l|list
quendel list --format |table json csv
quendel tree --format=|table json csv
quendel info 1 --format=j|json
quendel list --kind c|control
quendel list --class |
quendel set 1 --state m|minimized maximized
quendel set 1 --visible |true false
quendel set 1 --topmost=f|false
quendel set 1 --left |
quendel set 1 --left 5 --t|--top --topmost --text
quendel list --exact --k|--kind
EOF

entry="$root/usr/share/applications/quendel-demo.desktop"

# Window handles come from the live desktop.
if start_virtual_display >/dev/null 2>&1; then
  xterm -T quendel-completion -e sleep 60 &
  xterm_pid=$!
  for _ in $(seq 1 100); do
    "$quendel" list --text quendel-completion --format csv 2>/dev/null | grep -q quendel-completion && break
    sleep 0.1
  done
  # The window manager goes on making windows (menus) for a while after it
  # has announced itself: wait until two reads of the desktop agree.
  list_handles() { "$quendel" list --format csv 2>/dev/null | tail -n +2 | cut -d, -f1 | sort; }
  handles="$(list_handles)"
  for _ in $(seq 1 50); do
    sleep 0.2
    again="$(list_handles)"
    [ "$again" == "$handles" ] && break
    handles=$again
  done
  one="$("$quendel" list --text quendel-completion --format csv | sed -n 2p | cut -d, -f1)"
  if [ -n "$one" ]; then pass "the desktop has the test window"; else fail "the desktop has the test window"; fi
  for command in info set; do
    same "completion: handles for $command" "$handles" "$(completions "quendel $command ")"
  done
  same "completion: handles after 0x" "$(echo "$handles" | grep "^${one:0:6}" | sed 's/^/0x/')" \
    "$(completions "quendel info 0x${one:0:6}")"
  same "completion: one handle only" "" "$(completions "quendel info $one ")"
  kill "$xterm_pid" 2>/dev/null

  # The installed demo starts, and its window has the class that the menu
  # entry's StartupWMClass names, so docks match the two.
  wm_class="$(sed -n 's/^StartupWMClass=//p' "$entry")"
  "$root/usr/bin/quendel-demo" >"$work/demo.log" 2>&1 &
  demo_pid=$!
  found=""
  for _ in $(seq 1 100); do
    found="$("$quendel" list --kind window --class "$wm_class" --exact --format csv 2>/dev/null | sed -n 2p)"
    [ -n "$found" ] && break
    sleep 0.1
  done
  if [ -n "$wm_class" ] && [ -n "$found" ]; then
    pass "the installed demo shows a window of class StartupWMClass ($wm_class)"
  else
    fail "the installed demo shows a window of class StartupWMClass ($wm_class)" "$(cat "$work/demo.log")"
  fi
  kill "$demo_pid" 2>/dev/null
  stop_virtual_display
else
  fail "a private Xvfb desktop starts (for the handle completion)"
fi
same "completion: no handles without a desktop" "" "$(DISPLAY= completions "quendel info ")"

# --- menu entry and icons ------------------------------------------------------
if out="$(desktop-file-validate "$entry" 2>&1)" && [ -z "$out" ]; then
  pass "desktop-file-validate quendel-demo.desktop"
else
  fail "desktop-file-validate quendel-demo.desktop" "$out"
fi
exec_name="$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")"
icon_name="$(sed -n 's/^Icon=//p' "$entry")"
if [ -x "$root/usr/bin/$exec_name" ]; then pass "Exec= is the installed program"; else
  fail "Exec= is the installed program" "Exec=$exec_name"
fi
icons="$root/usr/share/icons/hicolor"
for size in 16 32 48 256; do
  same "icon ${size}x${size}" "PNG image data, $size x $size" \
    "$(file -b "$icons/${size}x${size}/apps/$icon_name.png" 2>&1 | cut -d, -f1-2)"
done
same "scalable icon" "SVG Scalable Vector Graphics image" \
  "$(file -b "$icons/scalable/apps/$icon_name.svg" 2>&1)"

# --- lintian --------------------------------------------------------------------
for name in "${names[@]}"; do
  deb="$packages/${name}_${version}_${arch}.deb"
  [ -f "$deb" ] || continue
  lintian --fail-on error "$deb" >"$work/lintian-$name.log" 2>&1
  rc=$?
  summary="$(grep -cE '^W: ' "$work/lintian-$name.log") warnings"
  if [ $rc -eq 0 ]; then pass "lintian $name: no errors ($summary)"; else
    fail "lintian $name: no errors" "$(grep -E '^[EW]: ' "$work/lintian-$name.log")"
  fi
  sed -n 's/^\([EW]: .*\)/      \1/p' "$work/lintian-$name.log"
done

# --- a host program against the unpacked development package --------------------
host="$work/host"
if cmake -S tests/install/host -B "$host" -DCMAKE_PREFIX_PATH="$root/usr" \
     -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >"$work/host.log" 2>&1 &&
   cmake --build "$host" >>"$work/host.log" 2>&1; then
  same "host program: Quendel found in the unpacked package" \
    "$root/usr/lib/$multiarch/cmake/Quendel" \
    "$(sed -n 's/^Quendel_DIR:PATH=//p' "$host/CMakeCache.txt")"
  same "host program runs" "found 3 windows: Host Frame, OK, Owned" "$("$host/quendel_host" 2>&1)"
else
  fail "host program builds with find_package(Quendel)" "$(tail -15 "$work/host.log")"
fi

echo "packaging: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
