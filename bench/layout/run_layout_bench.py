#!/usr/bin/env python3
"""Generates layout benchmark trees as zephra-layout documents and times them.

    bench/layout/run_layout_bench.py --zephra-layout build/bin/zephra-layout [--repeat 21] [--keep DIR]

Trees: balanced (10 children per parent, leaves 10x10 with flexGrow 1) at 1,000, 10,000 and
100,000 nodes; wide (one parent, 10,000 leaves); deep random (10,000 nodes, random styles). For
each it runs `zephra-layout --time N` and reports the median full layout and the time per node.
"""

import argparse
import json
import os
import random
import subprocess
import sys
import tempfile


def leaf_style():
    return {"width": 10, "height": 10, "flexGrow": 1}


def balanced(count):
    nodes = [{"style": {}, "children": []}]
    queue = [nodes[0]]
    head = 0
    while len(nodes) < count:
        parent = queue[head]
        head += 1
        for _ in range(10):
            if len(nodes) >= count:
                break
            child = {"style": {}, "children": []}
            parent["children"].append(child)
            nodes.append(child)
            queue.append(child)
    for node in nodes:
        if not node["children"]:
            node["style"] = leaf_style()
    return nodes[0]


def wide(count):
    return {"style": {"flexDirection": "row", "flexWrap": "wrap"},
            "children": [{"style": leaf_style(), "children": []} for _ in range(count)]}


def deep_random(count, seed=7):
    rng = random.Random(seed)
    nodes = [{"style": {}, "children": []}]
    for _ in range(count - 1):
        # Parents come from the most recent nodes, which makes long chains.
        parent = nodes[rng.randrange(max(0, len(nodes) - 8), len(nodes))]
        style = {}
        if rng.random() < 0.5:
            style["flexDirection"] = rng.choice(["row", "column", "row-reverse", "column-reverse"])
        if rng.random() < 0.3:
            style["flexGrow"] = rng.choice([0, 1, 2])
        if rng.random() < 0.3:
            style["flexShrink"] = rng.choice([0, 1])
        if rng.random() < 0.3:
            style["width"] = rng.choice([10, 20, "50%"])
        if rng.random() < 0.3:
            style["padding"] = rng.choice([1, 2, 4])
        if rng.random() < 0.2:
            style["alignItems"] = rng.choice(["flex-start", "center", "stretch", "flex-end"])
        if rng.random() < 0.1:
            style["flexWrap"] = "wrap"
        child = {"style": style, "children": []}
        parent["children"].append(child)
        nodes.append(child)
    return nodes[0]


def depth(node):
    deepest, stack = 0, [(node, 1)]
    while stack:
        current, d = stack.pop()
        deepest = max(deepest, d)
        stack.extend((child, d + 1) for child in current["children"])
    return deepest


def time_tree(program, root, repeat, keep_dir, name):
    document = {"width": 1000, "height": 1000, "direction": "ltr", "scale": 1, "root": root}
    directory = keep_dir or tempfile.mkdtemp(prefix="zephra-layout-bench-")
    path = os.path.join(directory, name + ".json")
    with open(path, "w") as f:
        f.write(json.dumps(document))
    result = subprocess.run([program, "--time", str(repeat), path], capture_output=True, text=True, check=False)
    if result.returncode != 0:
        sys.exit(f"{name}: zephra-layout failed ({result.returncode}): {result.stderr.strip()}")
    values = dict(line.split("=", 1) for line in result.stderr.splitlines() if "=" in line)
    if "median_us" not in values:
        sys.exit(f"{name}: no median_us in: {result.stderr.strip()}")
    return float(values["median_us"]), float(values.get("median_cpu_us", "nan"))


def main():
    sys.setrecursionlimit(100_000)  # The deep tree nests a few thousand levels.
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--zephra-layout", required=True, dest="program")
    parser.add_argument("--repeat", type=int, default=21)
    parser.add_argument("--keep", help="write the generated documents to this folder")
    args = parser.parse_args()
    if args.keep:
        os.makedirs(args.keep, exist_ok=True)

    cases = [
        ("balanced-1k", balanced(1_000), 1_000),
        ("balanced-10k", balanced(10_000), 10_000),
        ("balanced-100k", balanced(100_000), 100_000),
        ("wide-10k", wide(10_001), 10_001),
        ("deep-random-10k", deep_random(10_000), 10_000),
    ]
    print("medians of full layouts from a dirty tree; wall clock, and the thread's CPU time, which a")
    print("loaded machine does not inflate")
    print(f"{'tree':<18}{'nodes':>8}{'depth':>7}{'wall':>12}{'cpu':>12}{'cpu/node':>12}")
    for name, root, count in cases:
        wall, cpu = time_tree(args.program, root, args.repeat, args.keep, name)
        print(f"{name:<18}{count:>8}{depth(root):>7}{wall / 1000:>10.2f}ms{cpu / 1000:>10.2f}ms{cpu * 1000 / count:>10.0f}ns")


if __name__ == "__main__":
    main()
