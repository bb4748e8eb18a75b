#!/usr/bin/env bash
# Builds and runs the component benchmark, then prints the 10,000/1,000
# time ratio for each filter (linear growth gives about 10).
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
rows = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("aggregate_name") != "median":
        continue
    n, f = (int(p.split(":")[1]) for p in b["run_name"].split("/")[1:3])
    rows[(n, f)] = b
names = {0: "no filter", 1: "class filter", 2: "text filter"}
print("\nfilter        1,000 (us)  10,000 (us)  ratio  ns/window@10k  peak heap@10k")
for f in (0, 1, 2):
    a, b = rows[(1000, f)], rows[(10000, f)]
    print(f"{names[f]:<13} {a['real_time']:>10.1f}  {b['real_time']:>11.1f}  {b['real_time']/a['real_time']:>5.2f}"
          f"  {b['ns_per_window']*1e9:>13.1f}  {b['peak_heap_KiB']:>9.0f} KiB")
PY
