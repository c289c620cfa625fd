#!/usr/bin/env python3
"""Fails when a file includes a project header that belongs to a target its own target does not
link, directly or through what it links. Every target puts the project root on the include path,
so the compiler accepts such an include; this check is what keeps the arrows of ARCHITECTURE.md.

usage: check-include-arrows.py SOURCE_ROOT BUILD/include-arrows.txt
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)


def main():
    root, table = os.path.realpath(sys.argv[1]), sys.argv[2]
    build = os.path.dirname(os.path.realpath(table))
    links, files = {}, {}
    owner = {}
    with open(table, encoding="utf-8") as lines:
        for line in lines:
            target, kind, linked, listed = line.rstrip("\n").split("\t")
            links[target] = linked.split()
            files[target] = [os.path.realpath(f) for f in listed.split()]
            # A program's own headers (a test fixture) may be shared; a library's belong to it.
            if kind == "STATIC_LIBRARY":
                for f in files[target]:
                    owner.setdefault(f, target)

    def reachable(target):
        seen, stack = {target}, [target]
        while stack:
            for linked in links.get(stack.pop(), []):
                if linked in links and linked not in seen:
                    seen.add(linked)
                    stack.append(linked)
        return seen

    # Include roots besides the including file's own folder: the project and the test support.
    roots = [root, os.path.join(root, "tests")]
    faults, checked = [], 0
    for target, own in files.items():
        allowed = reachable(target)
        for path in own:
            if not path.startswith(root + os.sep) or path.startswith(build + os.sep) or not os.path.isfile(path):
                continue  # made by the build
            with open(path, encoding="utf-8", errors="replace") as source:
                text = source.read()
            for number, name in ((text.count("\n", 0, m.start()) + 1, m.group(1)) for m in INCLUDE.finditer(text)):
                for base in [os.path.dirname(path)] + roots:
                    candidate = os.path.realpath(os.path.join(base, name))
                    if os.path.isfile(candidate):
                        break
                else:
                    continue  # not a project file (generated code, a system header)
                included_by = owner.get(candidate)
                if included_by is None:
                    continue
                checked += 1
                if included_by not in allowed:
                    faults.append(f"{os.path.relpath(path, root)}:{number}: {target} includes \"{name}\" "
                                  f"of {included_by}, which it does not link")
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(f"{len(faults)} include(s) across an arrow the build does not have", file=sys.stderr)
        return 1
    print(f"include arrows: {checked} includes follow the link lines")
    return 0


if __name__ == "__main__":
    sys.exit(main())
