#!/bin/sh
# Checks that includes run one way: a folder of src/ includes only itself and
# the folders listed before it (same rank: neither includes the other).
# Exit 1 and one line per offending include otherwise.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
/usr/bin/python3 - <<'PY'
import os, re, sys
# rank of each folder; folders of equal rank may not include each other
ranks = [
    ["platform/core"], ["platform/graphics"], ["platform/ui"], ["platform/ui/widgets"],
    ["platform/ui/dialogs"], ["platform/backend"], ["foundation"], ["imaging"],
    ["codecs"], ["codecs/*"], ["io", "proc"], ["controls"], ["views"],
    ["multi", "vect", "components"], ["dialogs"], ["design"],
]
def rank_of(folder):
    best = None
    for r, names in enumerate(ranks):
        for n in names:
            if n.endswith("/*"):
                if folder.startswith(n[:-1]) and folder.count("/") >= n.count("/"):
                    best = (r, n)
            elif folder == n or folder.startswith(n + "/"):
                if best is None or len(n) >= len(best[1]):
                    best = (r, n)
    return best
inc = re.compile(r'#include <vexora/([^>]+)/[^/>]+\.h>')
bad = 0
for root, _, files in os.walk("src"):
    for f in files:
        if not f.endswith((".h", ".cpp")):
            continue
        path = os.path.join(root, f)
        me = rank_of(os.path.relpath(root, "src"))
        if me is None:
            print(f"{path}: folder not in the layer table"); bad = 1; continue
        for n, line in enumerate(open(path, encoding="utf-8"), 1):
            m = inc.search(line)
            if not m:
                continue
            other = rank_of(m.group(1))
            if other is None:
                print(f"{path}:{n}: includes unknown folder {m.group(1)}"); bad = 1
            elif other[0] > me[0] or (other[0] == me[0] and other[1] != me[1] and not m.group(1).startswith(os.path.relpath(root, "src"))):
                print(f"{path}:{n}: {me[1]} must not include {m.group(1)}"); bad = 1
# and no cycles between folders (formats may use each other's adapters)
edges = {}
for root, _, files in os.walk("src"):
    me = os.path.relpath(root, "src")
    for f in files:
        if f.endswith((".h", ".cpp")):
            for m in inc.finditer(open(os.path.join(root, f), encoding="utf-8").read()):
                if m.group(1) != me:
                    edges.setdefault(me, set()).add(m.group(1))
state = {}
def visit(n, stack):
    state[n] = 1
    for m in sorted(edges.get(n, ())):
        if state.get(m) == 1:
            print("include cycle: " + " -> ".join(stack[stack.index(m):] + [m]) if m in stack else m)
            return True
        if state.get(m) is None and visit(m, stack + [m]):
            return True
    state[n] = 2
    return False
for n in sorted(edges):
    if state.get(n) is None and visit(n, [n]):
        bad = 1
        break
sys.exit(bad)
PY
