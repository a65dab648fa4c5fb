#!/usr/bin/env python3
"""The layering as the includes draw it: every folder of src/ includes only itself and the folders
below it (common, platform, link, jobs, shell, sim, apps, bottom up), and no two modules (a
header with its source file) include each other, directly or in a circle.

    tests/layers/check_includes.py SRC

Prints each include that runs up and each circle, and exits 1 when there is any."""

import os
import re
import sys

LAYERS = ["common", "platform", "link", "jobs", "shell", "sim", "apps"]
INCLUDE = re.compile(r'\s*#\s*include\s+"([^"]+)"')


def modules(src):
    """Each module (a path under src without its ending) and the modules it includes."""
    graph = {}
    for folder, _, files in os.walk(src):
        for name in files:
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(folder, name)
            module = os.path.splitext(os.path.relpath(path, src))[0]
            targets = graph.setdefault(module, set())
            with open(path, encoding="utf-8", errors="replace") as text:
                for line in text:
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    target = os.path.splitext(match.group(1))[0]
                    if target != module and os.path.isfile(os.path.join(src, match.group(1))):
                        targets.add(target)
    return graph


def layer(module):
    top = module.split("/")[0]
    return LAYERS.index(top) if top in LAYERS else len(LAYERS)


def circles(graph):
    """The strongly connected groups of more than one module (Tarjan's algorithm, iterative)."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = 0
    for root in sorted(graph):
        if root in index:
            continue
        work = [(root, iter(sorted(graph.get(root, ()))))]
        index[root] = low[root] = counter
        counter += 1
        stack.append(root)
        on_stack.add(root)
        while work:
            node, children = work[-1]
            child = next(children, None)
            if child is not None:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(graph.get(child, ())))))
                elif child in on_stack:
                    low[node] = min(low[node], index[child])
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                group = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    group.append(member)
                    if member == node:
                        break
                if len(group) > 1:
                    found.append(sorted(group))
    return found


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    graph = modules(sys.argv[1])
    problems = []
    for module, targets in sorted(graph.items()):
        for target in sorted(targets):
            if layer(target) > layer(module):
                problems.append("runs up: %s includes %s" % (module, target))
    for group in circles(graph):
        problems.append("a circle: " + " -> ".join(group))
    for problem in problems:
        print(problem)
    print("%d modules, %d includes: %s" % (len(graph), sum(len(t) for t in graph.values()),
                                           "layered" if not problems else "NOT layered"))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
