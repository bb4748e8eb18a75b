#!/bin/bash
# A 500-level chain of windows as `quendel tree --format json`: jq and
# Python's json module read it whole, every window is there once with its
# depth, and each one's parent is the window before it.
# Usage: deep_tree_test.sh QUENDEL_SIM
set -euo pipefail
sim=$1
depth=500
out=$(mktemp)
trap 'rm -f "$out"' EXIT

"$sim" "$depth" tree --format json >"$out"

# jq: every window, in tree order, with its depth.
got=$(jq -c '[.. | objects | select(has("handle")) | .depth]' "$out")
want=$(seq 1 "$depth" | jq -sc '.')
if [ "$got" != "$want" ]; then
  echo "jq read other depths: ${got:0:200}" >&2
  exit 1
fi

python3 - "$depth" "$out" <<'PY'
import json, sys
depth = int(sys.argv[1])
with open(sys.argv[2], encoding="utf-8") as f:
    top = json.load(f)
nodes, stack = [], list(reversed(top))
while stack:
    node = stack.pop()
    nodes.append(node)
    stack.extend(reversed(node["children"]))
assert [n["depth"] for n in nodes] == list(range(1, depth + 1)), "depths"
assert nodes[0]["parent"] == "00000000"
for before, node in zip(nodes, nodes[1:]):
    assert node["parent"] == before["handle"], (before["handle"], node)
assert nodes[1]["text"] == 'level 2 a\\b,"c"\r\n\ufffd', nodes[1]["text"]
PY

# The other formats of the same tree are read as well: CSV by Python's csv
# module, one record per window.
"$sim" "$depth" tree --format csv | python3 -c '
import csv, io, sys
rows = list(csv.reader(io.TextIOWrapper(sys.stdin.buffer, encoding="utf-8", newline="")))
assert rows[0][:2] == ["depth", "handle"], rows[0]
assert [int(r[0]) for r in rows[1:]] == list(range(1, int(sys.argv[1]) + 1))
' "$depth"
echo "deep tree: jq and python3 read $depth levels"
