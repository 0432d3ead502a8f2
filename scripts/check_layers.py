#!/usr/bin/env python3
"""Holds the sources to the floors that the README's "Floors" section lists.

    check_layers.py README.md SRC_DIR [--list]

Every room of SRC_DIR stands on one floor. A file may include headers of its
own room and of rooms on lower floors; an include of a room beside it (same
floor) or above it is an upward include. Headers under "support/" (the test
helpers in tests/support) may be included by test files only. A file in no
listed room is an error too, so that a new room is placed before it is used.

Prints each offending include as "file:line: room -> room (include)" and exits
1 when there is one; with --list it prints them and exits 0 (for measuring).
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
# A line of the floors table: the floor's number, its rooms ("a, b/c"), two or
# more blanks, what they hold.
FLOOR_LINE = re.compile(r"^ {4}(\d+) {2,}([a-z0-9_/]+(?:, [a-z0-9_/]+)*) {2,}\S")
TEST_FILE = re.compile(r"_test(_win)?\.(cpp|h)$|(^|/)test_support")


def read_floors(readme):
    floors = {}
    in_section = False
    with open(readme, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#"):
                in_section = line.strip() == "### Floors"
                continue
            if not in_section:
                continue
            m = FLOOR_LINE.match(line)
            if m:
                for room in m.group(2).split(", "):
                    floors[room] = int(m.group(1))
    if not floors:
        sys.exit(f"{readme}: no floors table in its \"### Floors\" section")
    return floors


def room_of(path, floors):
    """The longest room that `path` (relative to src, '/'-separated) lies in."""
    best = None
    for room in floors:
        if path == room or path.startswith(room + "/"):
            if best is None or len(room) > len(best):
                best = room
    return best


def upward_includes(floors, src):
    found = []
    for folder, _, names in os.walk(src):
        for name in sorted(names):
            if not name.endswith((".h", ".cpp", ".c")):
                continue
            full = os.path.join(folder, name)
            rel = os.path.relpath(full, src).replace(os.sep, "/")
            room = room_of(rel, floors)
            if room is None:
                found.append(f"{full}:1: in no room of the floors table")
                continue
            is_test = bool(TEST_FILE.search(rel))
            with open(full, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    header = m.group(1)
                    if header.startswith("support/"):
                        if not is_test:
                            found.append(f"{full}:{number}: {room} -> test support ({header})")
                        continue
                    target = room_of(header, floors)
                    if target is None or target == room:
                        continue
                    if floors[target] >= floors[room]:
                        found.append(f"{full}:{number}: {room} -> {target} ({header})")
    return found


def main():
    args = [a for a in sys.argv[1:] if a != "--list"]
    if len(args) != 2:
        sys.exit(__doc__)
    readme, src = args
    found = upward_includes(read_floors(readme), src)
    for line in found:
        print(line)
    if found and "--list" not in sys.argv:
        print(f"{len(found)} includes run upwards (the floors: {readme}, \"### Floors\")")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
