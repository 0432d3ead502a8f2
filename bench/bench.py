#!/usr/bin/env python3
"""Every benchmark in one run (not a test): the silent installation against standard
tools, the 64 MiB download, digest and uncompression against curl, sha256sum and xz -d;
one table of ratios and targets at the end; then the size of the product exe and,
last, whether the same commit built in two folders gives the same exe
(reproducible_build.py; --no-reproducible leaves it out).

    sudo python3 bench/bench.py [--build build/win32-test] [--product build/win32/tinstall.exe]
                                [--runs 3] [--repeat 3] [--size-mib 64] [--no-reproducible]
"""
import argparse
import os
import statistics
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)

import download_bench  # noqa: E402
import reproducible_build  # noqa: E402
import silent_install_bench  # noqa: E402

# The product exe with every language, page and picture in: at most 1 MiB, aiming at 900 KiB.
EXE_LIMIT = 1 << 20
EXE_AIM = 900 << 10


def mib(n):
    return "%.1f MiB" % (n / (1 << 20))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "win32-test"))
    parser.add_argument("--product", default=os.path.join(ROOT, "build", "win32", "tinstall.exe"))
    parser.add_argument("--runs", type=int, default=3, help="silent installations on each side")
    parser.add_argument("--repeat", type=int, default=3, help="runs of each download stage on each side")
    parser.add_argument("--size-mib", type=int, default=64)
    parser.add_argument("--no-reproducible", action="store_true", help="leave out the two builds of the product")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    with open("/proc/loadavg") as f:
        load_before = f.read().split()[:3]

    print("== silent installation")
    install = silent_install_bench.measure(build, args.runs)
    silent_install_bench.report(install)
    print("\n== download, digest, uncompression")
    stages = download_bench.measure(build, args.size_mib, args.repeat)
    download_bench.report(stages)
    with open("/proc/loadavg") as f:
        load_after = f.read().split()[:3]

    def median(values):
        return statistics.median(values)

    rows = [("silent installation", median(r[0] for r in install["product"]),
             median(r[0] for r in install["reference"]), "curl+sha256sum+xz+msiexec", 1.15)]
    names = {"download": "curl", "digest": "sha256sum", "uncompress": "xz -d"}
    targets = {"download": 1.25, "digest": 1.25, "uncompress": 1.05}
    for stage in download_bench.STAGES:
        rows.append(("%s (%d MiB)" % (stage, args.size_mib), median(stages[stage]["product"]),
                     median(stages[stage]["reference"]), names[stage], targets[stage]))
    for stage in ("digest", "uncompress"):
        rows.append(("%s CPU time" % stage, median(stages[stage]["product_cpu"]),
                     median(stages[stage]["reference_cpu"]), names[stage] + " (user + system)", targets[stage]))
    rows.append(("download vs bare WinINet", median(stages["download"]["product"]),
                 stages["wininet_bare"]["product"][0], "WinINet 1 MiB read loop", None))

    print("\n== summary (medians; load average %s before, %s after)" % (" ".join(load_before), " ".join(load_after)))
    print("%-26s %10s %10s %7s %7s %7s  %s" % ("what", "product s", "ref s", "ratio", "target", "", "reference"))
    for name, product, reference, what, target in rows:
        ratio = product / reference
        aim = "" if target is None else "%.2f" % target
        verdict = "" if target is None else ("met" if ratio <= target else "MISSED")
        print("%-26s %10.3f %10.3f %7.2f %7s %7s  %s" % (name, product, reference, ratio, aim, verdict, what))
    print("peak memory: tinstall /s %s (standard tools at most %s); download stages %s (curl %s, sha256sum %s, "
          "xz -d %s)" % (
              mib(max(r[1] for r in install["product"]) * (1 << 20)),
              mib(max(r[1] for r in install["reference"]) * (1 << 20)),
              mib(max(stages[s]["product_peak"] for s in download_bench.STAGES)),
              mib(stages["download"]["reference_peak"]), mib(stages["digest"]["reference_peak"]),
              mib(stages["uncompress"]["reference_peak"])))
    if os.path.exists(args.product):
        report_exe_size(args.product)
    else:
        print("product exe %s: not built (cmake --preset win32 && cmake --build --preset win32)" % args.product)
    if not args.no_reproducible:
        # Last: two builds of the product would disturb the timings above.
        print("\n== the same commit built in two folders")
        reproducible_build.report(reproducible_build.measure())


def report_exe_size(path):
    size = os.path.getsize(path)
    print("product exe %s: %d bytes (%.1f KiB; at most %d KiB, aim %d KiB: %s)" % (
        os.path.relpath(path, ROOT), size, size / 1024, EXE_LIMIT >> 10, EXE_AIM >> 10,
        "met" if size <= EXE_AIM else ("under the limit" if size <= EXE_LIMIT else "OVER THE LIMIT")))
    sections = section_sizes(path)
    print("  sections: " + ", ".join("%s %d" % item for item in sections))


def section_sizes(path):
    """[(name, bytes in the file)] of a PE file's sections."""
    with open(path, "rb") as f:
        data = f.read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    count, _, _, _, optional_size = struct.unpack_from("<HIIIH", data, pe + 6)
    table = pe + 24 + optional_size
    found = []
    for i in range(count):
        name, _, _, raw_size = struct.unpack_from("<8sIII", data, table + 40 * i)
        if raw_size:
            found.append((name.rstrip(b"\0").decode(), raw_size))
    return found

if __name__ == "__main__":
    main()
