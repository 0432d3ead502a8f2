#!/usr/bin/env python3
"""A silent installation end to end against the fixture update server, side by side
with the same work done by standard tools, each in a fresh Wine prefix:

- product: `tinstall.exe /s` (description, runtime and auto-update packages downloaded,
  digests checked, uncompressed, signature checked, both installed);
- reference: `curl` of the description and both packages, `sha256sum` of both, `xz -d`
  of both (the server keeps them LZMA-compressed), `msiexec /i ... /qn` of the runtime
  package and of the auto-update package.

Prints each run's wall times, the median ratio and each side's peak resident memory
(GNU time's maximum resident set size of each process; for Wine programs, of the Wine
process that ran the program).

    sudo python3 bench/silent_install_bench.py [--build build/win32-test] [--runs 3]
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

DESCRIPTION_PATH = "update/1.8.0/1.8.0_40-b26.xml"
FULL = "tre1.8.0_40full.msi"
AU = "au.msi"


def timed(command, env=None, cwd=None, stdout=None):
    """Runs a command under GNU time; returns (seconds, peak RSS in MiB, exit code)."""
    stats = tempfile.NamedTemporaryFile(delete=False)
    stats.close()
    start = time.monotonic()
    with open(os.devnull, "wb") as null:
        code = subprocess.call(["/usr/bin/time", "-v", "-o", stats.name] + command, env=env, cwd=cwd,
                               stdout=stdout or null, stderr=null, stdin=subprocess.DEVNULL, timeout=900)
    seconds = time.monotonic() - start
    text = open(stats.name).read()
    os.unlink(stats.name)
    rss = re.search(r"Maximum resident set size \(kbytes\): (\d+)", text)
    return seconds, (int(rss.group(1)) / 1024.0 if rss else float("nan")), code


RECORD = re.compile(r"^\[(\d+)/(\d+)/(\d+) (\d+):(\d+):(\d+)\.(\d+), [^\]]*\]\r?\n\t(.*)$", re.M)


def log_gaps(log):
    """(largest gap in seconds, the record after it) between consecutive records of the
    installer's log, and the gaps after each "Downloading" record."""
    records = []
    for m in RECORD.finditer(log):
        h, mi, sec, ms = (int(x) for x in m.groups()[3:7])
        records.append((h * 3600 + mi * 60 + sec + ms / 1000.0, m.group(8).strip()))
    gaps = [(b[0] - a[0], b[1]) for a, b in zip(records, records[1:])]
    largest = max(gaps) if gaps else (0.0, "")
    after_downloads = [round(b[0] - a[0], 3) for a, b in zip(records, records[1:]) if "Downloading " in a[1]]
    return largest, after_downloads


def reference_run(prefix, server, ca, wine):
    """The standard tools' road through the same work; returns (seconds, peak MiB, failures, steps)."""
    folder = os.path.join(prefix.path, "drive_c", "ref")
    os.makedirs(folder)
    steps = []
    curl = ["curl", "-sSf", "--cacert", ca.ca_cert, "-o"]
    steps.append(("curl description", timed(curl + [os.path.join(folder, "description.xml"),
                                                     server.https_url("/" + DESCRIPTION_PATH)])))
    for name in (FULL, AU):
        steps.append(("curl " + name, timed(curl + [os.path.join(folder, name + ".lzma"),
                                                    server.https_url("/ESD/" + name)])))
    for name in (FULL, AU):
        steps.append(("sha256sum " + name, timed(["sha256sum", os.path.join(folder, name + ".lzma")])))
    for name in (FULL, AU):
        with open(os.path.join(folder, name), "wb") as out:
            steps.append(("xz -d " + name, timed(["xz", "-d", "--format=lzma", "-c",
                                                  os.path.join(folder, name + ".lzma")], stdout=out)))
    for name in (FULL, AU):
        steps.append(("msiexec /i " + name, timed([wine, "msiexec", "/i", "C:\\ref\\" + name, "/qn"], prefix.env)))
    seconds = sum(s[1][0] for s in steps)
    peak = max(s[1][1] for s in steps)
    failures = [name for name, s in steps if s[2] != 0]
    return seconds, peak, failures, steps


def measure(build, runs=3, say=print):
    """Returns {"product": [(s, MiB, exit)], "reference": [(s, MiB, failures)], "reference_steps": [...]}."""
    os.environ["TDS_BUILD_DIR"] = build
    from served import HOST_NAMES, TestCA, start_server
    from trust import HostTrust
    from wine_prefix import WINE64, Display, WinePrefix

    packages = os.path.join(build, "packages")
    work = tempfile.mkdtemp(prefix="tds-bench.")
    root = os.path.join(work, "root")
    os.makedirs(os.path.join(root, "ESD"))
    os.makedirs(os.path.join(root, os.path.dirname(DESCRIPTION_PATH)))
    for name in (FULL, AU):
        shutil.copy(os.path.join(packages, name), os.path.join(root, "ESD", name))
    ca = TestCA.make(os.path.join(work, "ca"))
    server = start_server(True, root=root, ca=ca)
    with open(os.path.join(root, DESCRIPTION_PATH), "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<teko-update>\n  <information version="1.0" xml:lang="en">\n'
                '    <msi-url>%s</msi-url>\n    <post-status>0</post-status>\n  </information>\n</teko-update>\n'
                % server.https_url("/ESD"))
    display = Display()
    results = {"product": [], "reference": [], "reference_steps": []}
    try:
        with HostTrust(ca.ca_cert, HOST_NAMES):
            for run in range(runs):
                prefix = WinePrefix(display)
                try:
                    prefix.set_description_url(server.https_url("/" + DESCRIPTION_PATH))
                    product = timed([WINE64, os.path.join(build, "tinstall.exe"), "/s"], prefix.env)
                    largest, after_downloads = log_gaps(prefix.read_log())
                finally:
                    prefix.close()
                prefix = WinePrefix(display)
                try:
                    seconds, peak, failures, steps = reference_run(prefix, server, ca, WINE64)
                finally:
                    prefix.close()
                results["product"].append(product)
                results.setdefault("gaps", []).append((largest, after_downloads))
                results["reference"].append((seconds, peak, failures))
                results["reference_steps"].append(steps)
                say("run %d: tinstall /s %.2f s (exit %d, %.1f MiB) | tools %.2f s (%s; %.1f MiB)%s"
                    % (run + 1, product[0], product[2], product[1], seconds,
                       ", ".join("%s %.2f" % (name, s[0]) for name, s in steps), peak,
                       " FAILED: " + ", ".join(failures) if failures else ""))
                say("       log of tinstall: largest gap between records %.3f s (before \"%s\"); from each "
                    "\"Downloading\" record to the next: %s s" % (largest[0], largest[1][:60], after_downloads))
    finally:
        display.close()
        server.stop()
        shutil.rmtree(work, ignore_errors=True)
    return results


def report(results, say=print):
    product = statistics.median(r[0] for r in results["product"])
    reference = statistics.median(r[0] for r in results["reference"])
    say("median of %d runs: tinstall /s %.2f s, standard tools %.2f s, ratio %.2f"
        % (len(results["product"]), product, reference, product / reference))
    say("peak resident memory: tinstall %.1f MiB, largest standard tool %.1f MiB (largest of the runs)"
        % (max(r[1] for r in results["product"]), max(r[1] for r in results["reference"])))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "win32-test"))
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    results = measure(os.path.abspath(args.build), args.runs)
    print()
    report(results)


if __name__ == "__main__":
    main()
