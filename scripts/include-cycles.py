#!/usr/bin/env python3
"""Finds include circles in the tree: between files, and between the folders that hold them.

A header and its source file count as one unit, so Bitmap.cpp including Errors.h while Errors.cpp
includes Bitmap.h is a circle too.

Also refuses headers that libraries keep for themselves (libjpeg's jpegint.h, Qt's private headers).
Prints every finding and exits 1 when there is one; `include-cycles.py ROOT`, ROOT defaulting to the
repository this script lives in.
"""
import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c")
SKIPPED_FOLDERS = {".git", "fuzz/corpus", "fuzz/regressions"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.MULTILINE)
INTERNAL = [re.compile(p) for p in (r"(^|/)jpegint\.h$", r"(^|/)private/", r"_p\.h$")]


def sources(root):
    for folder, subfolders, files in os.walk(root):
        relative = os.path.relpath(folder, root)
        # Build trees hold generated code (Qt's moc files), wherever they are made.
        subfolders[:] = [s for s in subfolders
                         if not s.startswith("build") and os.path.normpath(os.path.join(relative, s))
                         not in SKIPPED_FOLDERS and not os.path.isfile(os.path.join(folder, s, "CMakeCache.txt"))]
        for name in files:
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.normpath(os.path.join(relative, name))


def includes(root, path):
    """The project files `path` includes, and the findings of internal headers."""
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
        text = f.read()
    found, internal = [], []
    for kind, name in INCLUDE.findall(text):
        if any(p.search(name) for p in INTERNAL):
            internal.append(name)
        if kind != '"':
            continue
        for base in (root, os.path.join(root, os.path.dirname(path))):
            candidate = os.path.normpath(os.path.join(base, name))
            if os.path.isfile(candidate):
                found.append(os.path.relpath(candidate, root))
                break
    return found, internal


def cycles(graph):
    """Every strongly connected set of more than one node (Tarjan's algorithm, without recursion)."""
    index, low, on_stack, stack, result = {}, {}, set(), [], []
    counter = 0
    for start in sorted(graph):
        if start in index:
            continue
        work = [(start, iter(sorted(graph[start])))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(graph.get(child, ())))))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                members = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    members.append(member)
                    if member == node:
                        break
                if len(members) > 1:
                    result.append(sorted(members))
    return result


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    files, folders, findings = {}, {}, []
    for path in sources(root):
        found, internal = includes(root, path)
        unit = os.path.splitext(path)[0]
        files.setdefault(unit, set()).update(os.path.splitext(f)[0] for f in found)
        files[unit].discard(unit)
        for name in internal:
            findings.append(f"{path} includes the internal header <{name}>")
        folder = os.path.dirname(path)
        folders.setdefault(folder, set()).update(
            os.path.dirname(f) for f in found if os.path.dirname(f) != folder)
    for members in cycles(files):
        findings.append("files include each other: " + " ".join(members))
    for members in cycles(folders):
        findings.append("folders include each other: " + " ".join(members))
    for finding in findings:
        print(finding)
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
