#!/usr/bin/env python3
"""The same commit built in two folders gives the same product, byte for byte
(not a test: two builds of the product take a minute or two).

Clones the commit (HEAD by default; uncommitted changes are not part of it) into
two folders whose paths differ in length, builds the product (preset win32) in
each, and compares the two tinstall.exe files: prints their size, their link
time stamp beside the commit's time, and "identical" or how many bytes differ
and where. Exits 0 when they are identical.

    python3 bench/reproducible_build.py [--commit REV] [--work build/reproducible] [--keep]
"""
import argparse
import datetime
import os
import shutil
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
PRODUCT = os.path.join("build", "win32", "tinstall.exe")
# Two folders whose paths differ in length: any path kept in the program would
# move everything after it.
FOLDERS = ("a", "second-folder")


def git(*args, cwd=ROOT):
    return subprocess.run(["git", *args], cwd=cwd, check=True, capture_output=True, text=True).stdout.strip()


def link_time_stamp(path):
    with open(path, "rb") as f:
        data = f.read(4096)
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    return struct.unpack_from("<I", data, pe + 8)[0]


def build(checkout, log):
    """Builds the product in `checkout`; returns the path of its tinstall.exe."""
    with open(log, "w") as out:
        for command in (["cmake", "--preset", "win32"], ["cmake", "--build", "--preset", "win32", "--target", "tinstall"]):
            if subprocess.call(command, cwd=checkout, stdout=out, stderr=subprocess.STDOUT) != 0:
                raise RuntimeError("%s failed in %s; see %s" % (" ".join(command), checkout, log))
    return os.path.join(checkout, PRODUCT)


def differences(first, second):
    """[(offset, length)] of the byte ranges in which two files differ (a longer file's tail counts)."""
    ranges = []
    start = None
    for i in range(max(len(first), len(second))):
        same = i < len(first) and i < len(second) and first[i] == second[i]
        if not same and start is None:
            start = i
        elif same and start is not None:
            ranges.append((start, i - start))
            start = None
    if start is not None:
        ranges.append((start, max(len(first), len(second)) - start))
    return ranges


def measure(commit="HEAD", work=None, keep=False):
    """Builds `commit` twice; returns {"commit", "commit_time", "programs": [(folder, path)], "ranges"}."""
    work = os.path.abspath(work or os.path.join(ROOT, "build", "reproducible"))
    sha = git("rev-parse", "--verify", commit + "^{commit}")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    programs = []
    for folder in FOLDERS:
        checkout = os.path.join(work, folder)
        git("clone", "--quiet", "--no-checkout", "--no-hardlinks", ROOT, checkout)
        git("checkout", "--quiet", "--detach", sha, cwd=checkout)
        programs.append((checkout, build(checkout, os.path.join(work, folder + ".log"))))
    with open(programs[0][1], "rb") as f:
        first = f.read()
    with open(programs[1][1], "rb") as f:
        second = f.read()
    result = {"commit": sha, "commit_time": int(git("log", "-1", "--format=%ct", sha)), "programs": programs,
              "sizes": (len(first), len(second)), "stamps": tuple(link_time_stamp(p) for _, p in programs),
              "ranges": differences(first, second)}
    if not keep:
        for checkout, _ in programs:
            shutil.rmtree(os.path.join(checkout, "build"), ignore_errors=True)
    return result


def report(result):
    def when(seconds):
        return datetime.datetime.fromtimestamp(seconds, datetime.timezone.utc).strftime("%Y-%m-%d %H:%M:%S UTC")

    print("commit %s (%s)" % (result["commit"][:12], when(result["commit_time"])))
    for (checkout, _), size, stamp in zip(result["programs"], result["sizes"], result["stamps"]):
        print("  %-40s %9d bytes, link time stamp %d (%s)%s" % (
            os.path.relpath(os.path.join(checkout, PRODUCT), ROOT), size, stamp, when(stamp),
            "" if stamp == result["commit_time"] else ", NOT the commit's time"))
    ranges = result["ranges"]
    if not ranges:
        print("reproducible build: identical (%d bytes)" % result["sizes"][0])
    else:
        shown = ", ".join("%#x+%d" % r for r in ranges[:8]) + (", ..." if len(ranges) > 8 else "")
        print("reproducible build: DIFFERENT in %d bytes, %d ranges: %s" % (
            sum(length for _, length in ranges), len(ranges), shown))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--commit", default="HEAD")
    parser.add_argument("--work", help="folder for the two checkouts (default build/reproducible)")
    parser.add_argument("--keep", action="store_true", help="keep both build folders")
    args = parser.parse_args()
    result = measure(args.commit, args.work, args.keep)
    report(result)
    return 0 if not result["ranges"] else 1


if __name__ == "__main__":
    sys.exit(main())
