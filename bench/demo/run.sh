#!/usr/bin/env bash
# Builds and runs the demo benchmark, then prints the times of a full
# search (list and tree) over 1,000 and 10,000 simulated windows and their
# ratio: linear growth gives about 10. The parent-read scan of a per-node
# tree builder is shown beside it for comparison (quadratic: about 100).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$root/build-bench-demo}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUENDEL_BUILD_TESTS=OFF \
  -DQUENDEL_BUILD_CLI=OFF -DQUENDEL_NATIVE=none >/dev/null
cmake --build "$build" -j 2 --target quendel_demo_bench >/dev/null
out="$build/demo-bench.json"
"$build/bench/demo/quendel_demo_bench" --benchmark_out="$out" --benchmark_out_format=json
python3 - "$out" <<'PY'
import json, sys
t = {b["name"]: b["real_time"] for b in json.load(open(sys.argv[1]))["benchmarks"]}
print()
for name in ("FullSearch", "ParentScanPerNode/iterations:1"):
    base = name.split("/")[0]
    suffix = "/iterations:1" if "iterations" in name else ""
    a, b = t[f"{base}/1000{suffix}"], t[f"{base}/10000{suffix}"]
    print(f"{base:<18} 1,000: {a:9.1f} ms  10,000: {b:9.1f} ms  10,000/1,000: {b / a:6.1f}")
PY
