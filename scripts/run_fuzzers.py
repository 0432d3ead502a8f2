#!/usr/bin/env python3
"""Runs every libFuzzer target of a build for a bounded time, each from its seed
corpus in fuzz/corpus/<target>, and writes a JUnit report (a target that finds a
crash, a leak or a sanitizer report fails).

Usage: run_fuzzers.py BUILD_DIR REPORT.xml SECONDS
"""
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def main():
    build, report, seconds = sys.argv[1], sys.argv[2], int(sys.argv[3])
    root = ET.Element("testsuites")
    failed = False
    targets = sorted(glob.glob(os.path.join(build, "*_fuzz")))
    if not targets:
        print("no fuzz targets in " + build)
        failed = True
    for target in targets:
        name = os.path.basename(target)
        corpus = tempfile.mkdtemp(prefix="tds-corpus.")
        seeds = os.path.join(ROOT, "fuzz", "corpus", name)
        if os.path.isdir(seeds):
            for seed in os.listdir(seeds):
                shutil.copy(os.path.join(seeds, seed), corpus)
        artifacts = os.path.join(build, "fuzz-artifacts", name) + "/"
        os.makedirs(artifacts, exist_ok=True)
        log_path = os.path.join(build, name + ".log")
        with open(log_path, "w") as log:
            code = subprocess.call([target, "-max_total_time=%d" % seconds, "-timeout=10", "-rss_limit_mb=2048",
                                    "-artifact_prefix=" + artifacts, "-print_final_stats=1", corpus],
                                   stdout=log, stderr=subprocess.STDOUT)
        shutil.rmtree(corpus, ignore_errors=True)
        with open(log_path) as log:
            text = log.read()
        runs = [line for line in text.splitlines() if line.startswith("stat::number_of_executed_units")]
        print("%s: exit %d, %s" % (name, code, runs[0] if runs else "no statistics"))
        case = ET.SubElement(root, "testcase", classname="fuzz", name=name, time=str(seconds))
        if code != 0:
            failed = True
            ET.SubElement(case, "failure").text = text[-4000:]
            print(text[-4000:])
    ET.ElementTree(root).write(report)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
