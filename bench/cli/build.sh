# What the benchmarks of the quendel program share. Source it after
# scripts/common.sh with `root` set to the source tree.
#
# bench_cli_build TARGET...: builds the targets in BUILD_DIR, or in a Release
# build of the X11 backend alone (build-bench-cli) configured first; sets
# `build` to the build directory and `quendel` to the program.
bench_cli_build() {
  build="${BUILD_DIR:-$root/build-bench-cli}"
  if [ -z "${BUILD_DIR:-}" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUENDEL_NATIVE=x11 \
      -DQUENDEL_BUILD_TESTS=OFF -DQUENDEL_BUILD_DEMO=OFF >/dev/null
  fi
  nice -n 19 cmake --build "$build" -j 2 --target quendel_cli "$@" >/dev/null
  quendel="$build/cli/quendel"
}
