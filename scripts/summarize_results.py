#!/usr/bin/env python3
"""Sums up the JUnit reports of every test layer into one line: N passed, N failed.

Usage: summarize_results.py [--note=TEXT]... REPORT_OR_MISSING...
A path that does not exist counts as one failed test: its program died before
it could write a report. Each note (a layer that could not run, and why) is a
line of the summary.
"""
import os
import sys
import xml.etree.ElementTree as ET


def main(args):
    notes = [a[len("--note="):] for a in args if a.startswith("--note=")]
    paths = [a for a in args if not a.startswith("--note=")]
    passed = failed = skipped = 0
    for path in paths:
        if not os.path.exists(path):
            print("  no report: %s" % path)
            failed += 1
            continue
        try:
            root = ET.parse(path).getroot()
        except ET.ParseError as e:
            print("  unreadable report %s: %s" % (path, e))
            failed += 1
            continue
        for case in root.iter("testcase"):
            name = "%s.%s" % (case.get("classname"), case.get("name"))
            if case.find("failure") is not None or case.find("error") is not None:
                failed += 1
                print("  FAILED %s (%s)" % (name, os.path.basename(path)))
            elif case.find("skipped") is not None or case.get("result") == "skipped" or case.get("status") == "notrun":
                skipped += 1
                print("  skipped %s" % name)
            else:
                passed += 1
    for note in notes:
        print(note)
    line = "%d passed, %d failed" % (passed, failed)
    if skipped:
        line += ", %d skipped" % skipped
    print(line)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
