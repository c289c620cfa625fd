#!/usr/bin/env python3
"""Fails when a file includes a project header that belongs to a target its own target does not
link, directly or through what it links. Every target puts the project root on the include path,
so the compiler accepts such an include, in quotes or in angle brackets; this check is what keeps
the arrows of ARCHITECTURE.md. A program built on its own (kind STANDALONE: it links none of our
libraries) may reach, through every include it follows, only the files it lists.

A header of no library that a target's file includes (a test helper, say) is compiled as the
target's own, so its includes are followed and checked for that target too.

usage: check-include-arrows.py SOURCE_ROOT BUILD/include-arrows.txt [--target NAME --stamp FILE]
Without --target every target is checked; with it only that one, and FILE is written when it
passes, with FILE.d beside it naming every file read (a depfile, so a change to any reruns it).
"""
import os
import re
import sys

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*(?:"([^"\n]+)"|<([^>\n]+)>)', re.MULTILINE)


def read_table(table):
    links, kinds, files, owner = {}, {}, {}, {}
    with open(table, encoding="utf-8") as lines:
        for line in lines:
            target, kind, linked, listed = line.rstrip("\n").split("\t")
            kinds[target] = kind
            links[target] = linked.split()
            files[target] = [os.path.realpath(f) for f in listed.split()]
            # A program's own headers (a test fixture) may be shared; a library's belong to it.
            if kind == "STATIC_LIBRARY":
                for f in files[target]:
                    owner.setdefault(f, target)
    return links, kinds, files, owner


class Checker:
    def __init__(self, root, table):
        self.root = os.path.realpath(root)
        self.build = os.path.dirname(os.path.realpath(table))
        self.links, self.kinds, self.files, self.owner = read_table(table)
        self.listed = {f for own in self.files.values() for f in own}
        # Include roots besides the including file's own folder: the project and the test support.
        self.roots = [self.root, os.path.join(self.root, "tests")]
        self.checked = 0
        self.read = set()

    def ours(self, path):
        return path.startswith(self.root + os.sep) and not path.startswith(self.build + os.sep)

    def reachable(self, target):
        seen, stack = {target}, [target]
        while stack:
            for linked in self.links.get(stack.pop(), []):
                if linked in self.links and linked not in seen:
                    seen.add(linked)
                    stack.append(linked)
        return seen

    def includes(self, path):
        """(line, written name, project file) for each include of a project file."""
        with open(path, encoding="utf-8", errors="replace") as source:
            text = source.read()
        for match in INCLUDE.finditer(text):
            quoted, angled = match.group(1), match.group(2)
            name = quoted or angled
            # Quotes look beside the includer first; angle brackets only on the include path.
            bases = ([os.path.dirname(path)] if quoted else []) + self.roots
            for base in bases:
                candidate = os.path.realpath(os.path.join(base, name))
                if os.path.isfile(candidate):
                    break
            else:
                continue  # not a project file (generated code, a system header)
            if not self.ours(candidate):
                continue
            written = f'"{name}"' if quoted else f"<{name}>"
            yield text.count("\n", 0, match.start()) + 1, written, candidate

    def check(self, target):
        """Follows the target's files and the headers of no library they reach, since those are
        compiled as the target's own; a library's header is checked where that library is."""
        faults = []
        own = [p for p in self.files[target] if self.ours(p) and os.path.isfile(p)]
        own_files = set(own)
        standalone = self.kinds[target] == "STANDALONE"
        allowed = self.reachable(target)
        seen, stack = set(own), list(own)
        while stack:
            path = stack.pop()
            for number, written, candidate in self.includes(path):
                self.checked += 1
                where = f"{os.path.relpath(path, self.root)}:{number}: {target} includes {written}"
                if standalone:
                    if candidate not in own_files:
                        faults.append(f"{where}, which it does not list: it is built without our libraries")
                        continue
                else:
                    included_by = self.owner.get(candidate)
                    if included_by is not None:
                        if included_by not in allowed:
                            faults.append(f"{where} of {included_by}, which it does not link")
                        continue
                if candidate not in seen:
                    seen.add(candidate)
                    stack.append(candidate)
        self.read |= seen
        return faults


def main(argv):
    root, table = argv[1], argv[2]
    options = dict(zip(argv[3::2], argv[4::2]))
    checker = Checker(root, table)
    target = options.get("--target")
    if target is not None and target not in checker.files:
        print(f"{target} is not in {table}", file=sys.stderr)
        return 1
    faults = []
    for name in [target] if target else checker.files:
        faults += checker.check(name)
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(f"{len(faults)} include(s) across an arrow the build does not have", file=sys.stderr)
        return 1
    if "--stamp" in options:
        stamp = options["--stamp"]
        with open(stamp + ".d", "w", encoding="utf-8") as depfile:
            read = " ".join(path.replace(" ", "\\ ") for path in sorted(checker.read))
            depfile.write(f"{stamp}: {read}\n")
        with open(stamp, "w", encoding="utf-8") as written:
            written.write(f"{checker.checked}\n")
    elif not target:
        print(f"include arrows: {checker.checked} includes follow the link lines")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
