#!/usr/bin/env python3
"""Runs the Python test suites (end-to-end tests under Wine, checks of the built
product, the removal pages in headless Chromium) and writes a JUnit report.

Usage: run_python_tests.py REPORT.xml [pattern] [--suites NAME...]
The suites are folders of tests/ (default: e2e, product and pages, which run the
32-bit test build and the product); "twin" holds what only the 64-bit twin shows
and runs with TDS_BUILD_DIR naming the twin's build.
"""
import os
import sys
import time
import unittest
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
SUITES = ["e2e", "product", "pages"]


class JUnitResult(unittest.TextTestResult):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.cases = []
        self._started = 0.0

    def startTest(self, test):
        self._started = time.time()
        super().startTest(test)

    def _record(self, test, kind, detail=""):
        self.cases.append((test, kind, detail, time.time() - self._started))

    def addSuccess(self, test):
        super().addSuccess(test)
        self._record(test, "passed")

    def addFailure(self, test, err):
        super().addFailure(test, err)
        self._record(test, "failure", self._exc_info_to_string(err, test))

    def addError(self, test, err):
        super().addError(test, err)
        self._record(test, "error", self._exc_info_to_string(err, test))

    def addSkip(self, test, reason):
        super().addSkip(test, reason)
        self._record(test, "skipped", reason)

    def addSubTest(self, test, subtest, err):
        super().addSubTest(test, subtest, err)
        if err is not None:
            kind = "failure" if issubclass(err[0], test.failureException) else "error"
            self._record(subtest, kind, self._exc_info_to_string(err, test))


def main():
    args = sys.argv[1:]
    suites = SUITES
    if "--suites" in args:
        at = args.index("--suites")
        args, suites = args[:at], args[at + 1:]
    report = args[0]
    pattern = args[1] if len(args) > 1 else "test_*.py"
    suite = unittest.TestSuite()
    loader = unittest.TestLoader()
    for name in suites:
        top = os.path.join(HERE, name)
        if os.path.isdir(top):
            sys.path.insert(0, top)
            suite.addTests(loader.discover(top, pattern=pattern, top_level_dir=top))
    runner = unittest.TextTestRunner(resultclass=JUnitResult, verbosity=2, stream=sys.stdout)
    result = runner.run(suite)
    root = ET.Element("testsuites")
    for test, kind, detail, seconds in result.cases:
        case = ET.SubElement(root, "testcase", classname=type(test).__name__, name=test.id().split(".")[-1],
                             time="%.3f" % seconds)
        if kind in ("failure", "error"):
            ET.SubElement(case, kind).text = detail
        elif kind == "skipped":
            ET.SubElement(case, "skipped", message=detail)
    os.makedirs(os.path.dirname(os.path.abspath(report)), exist_ok=True)
    ET.ElementTree(root).write(report)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
