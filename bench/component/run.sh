#!/usr/bin/env bash
# Builds and runs the component benchmark, then prints the 10,000/1,000 and
# 100,000/10,000 time ratios for each filter (linear growth gives about 10;
# the simulated desktop's own data outgrowing the CPU caches adds to the
# first ratio, which is why the second is shown too). The bare walk of the
# simulated desktop with a callback that does nothing is measured beside it,
# so the component's own cost per window can be told from the desktop's.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$root/build-bench}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUENDEL_BUILD_TESTS=OFF \
  -DQUENDEL_BUILD_DEMO=OFF -DQUENDEL_BUILD_CLI=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target quendel_component_bench >/dev/null
out="$build/component-bench.json"
"$build/bench/component/quendel_component_bench" --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true --benchmark_out="$out" --benchmark_out_format=json
python3 - "$out" <<'PY'
import json, sys
rows, walk = {}, {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("aggregate_name") != "median":
        continue
    parts = [int(p.split(":")[1]) for p in b["run_name"].split("/")[1:]]
    if b["run_name"].startswith("BM_DesktopWalk"):
        walk[parts[0]] = b
    else:
        rows[tuple(parts)] = b
names = {0: "no filter", 1: "class filter", 2: "text filter"}
print("\nfilter        1,000 (us)  10,000 (us)  100,000 (us)  10k/1k  100k/10k  ns/window 1k/10k/100k  peak heap@10k")
for f in (0, 1, 2):
    a, b, c = rows[(1000, f)], rows[(10000, f)], rows[(100000, f)]
    ns = "/".join(f"{r['ns_per_window']*1e9:.0f}" for r in (a, b, c))
    print(f"{names[f]:<13} {a['real_time']:>10.1f}  {b['real_time']:>11.1f}  {c['real_time']:>12.1f}"
          f"  {b['real_time']/a['real_time']:>6.2f}  {c['real_time']/b['real_time']:>8.2f}  {ns:>21}  {b['peak_heap_KiB']:>9.0f} KiB")
a, b, c = walk[1000], walk[10000], walk[100000]
ns = "/".join(f"{r['ns_per_window']*1e9:.0f}" for r in (a, b, c))
print(f"{'desktop walk':<13} {a['real_time']:>10.1f}  {b['real_time']:>11.1f}  {c['real_time']:>12.1f}"
      f"  {b['real_time']/a['real_time']:>6.2f}  {c['real_time']/b['real_time']:>8.2f}  {ns:>21}")
print("\nComponent's own cost per window (no filter minus the bare desktop walk), ns at 1k/10k/100k:",
      "/".join(f"{(rows[(n, 0)]['ns_per_window'] - walk[n]['ns_per_window'])*1e9:.0f}" for n in (1000, 10000, 100000)))
PY
