#!/usr/bin/env python3
"""A silent installation end to end against the fixture update server, side by side
with the same runtime package installed by `msiexec /i ... /qn` after a `curl`
download, each in a fresh Wine prefix. Prints the wall times, their ratio and each
run's peak resident memory (GNU time's maximum resident set size of the Wine
process that ran the program).

    sudo python3 bench/silent_install_bench.py [--build build/win64] [--runs 3]
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

DESCRIPTION_PATH = "update/1.8.0/1.8.0_40-b26.xml"
FULL = "tre1.8.0_40full.msi"


def timed(command, env, cwd=None):
    """Runs a command under GNU time; returns (seconds, peak RSS in MiB, exit code)."""
    stats = tempfile.NamedTemporaryFile(delete=False)
    stats.close()
    start = time.monotonic()
    with open(os.devnull, "wb") as null:
        code = subprocess.call(["/usr/bin/time", "-v", "-o", stats.name] + command, env=env, cwd=cwd,
                               stdout=null, stderr=null, stdin=subprocess.DEVNULL, timeout=900)
    seconds = time.monotonic() - start
    text = open(stats.name).read()
    os.unlink(stats.name)
    rss = re.search(r"Maximum resident set size \(kbytes\): (\d+)", text)
    return seconds, (int(rss.group(1)) / 1024.0 if rss else float("nan")), code


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "win64"))
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    os.environ["TDS_BUILD_DIR"] = os.path.abspath(args.build)
    from served import HOST_NAMES, TestCA, start_server
    from trust import HostTrust
    from wine_prefix import WINE64, Display, WinePrefix

    packages = os.path.join(os.path.abspath(args.build), "packages")
    work = tempfile.mkdtemp(prefix="tds-bench.")
    root = os.path.join(work, "root")
    os.makedirs(os.path.join(root, "ESD"))
    os.makedirs(os.path.join(root, os.path.dirname(DESCRIPTION_PATH)))
    for name in (FULL, "au.msi"):
        shutil.copy(os.path.join(packages, name), os.path.join(root, "ESD", name))
    shutil.copy(os.path.join(packages, "plain", FULL), os.path.join(root, "ESD", "plain-" + FULL))
    ca = TestCA.make(os.path.join(work, "ca"))
    server = start_server(True, root=root, ca=ca)
    with open(os.path.join(root, DESCRIPTION_PATH), "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<teko-update>\n  <information version="1.0" xml:lang="en">\n'
                '    <msi-url>%s</msi-url>\n    <post-status>0</post-status>\n  </information>\n</teko-update>\n'
                % server.https_url("/ESD"))
    display = Display()
    rows = []
    try:
        with HostTrust(ca.ca_cert, HOST_NAMES):
            for run in range(args.runs):
                prefix = WinePrefix(display)
                try:
                    prefix.set_description_url(server.https_url("/" + DESCRIPTION_PATH))
                    product = timed([WINE64, os.path.join(os.path.abspath(args.build), "tinstall.exe"), "/s"],
                                    prefix.env)
                finally:
                    prefix.close()
                prefix = WinePrefix(display)
                try:
                    target = os.path.join(prefix.path, "drive_c", FULL)
                    download = timed(["curl", "-sf", "--cacert", ca.ca_cert, "-o", target,
                                      server.https_url("/ESD/plain-" + FULL)], prefix.env)
                    install = timed([WINE64, "msiexec", "/i", "C:\\" + FULL, "/qn"], prefix.env)
                finally:
                    prefix.close()
                rows.append((product, download, install))
                print("run %d: tinstall /s %.2f s (exit %d, %.1f MiB) | curl %.2f s (%.1f MiB) + msiexec /i /qn "
                      "%.2f s (exit %d, %.1f MiB)" % (run + 1, product[0], product[2], product[1], download[0],
                                                       download[1], install[0], install[2], install[1]))
    finally:
        display.close()
        server.stop()
        shutil.rmtree(work, ignore_errors=True)
    product = sorted(r[0][0] for r in rows)[len(rows) // 2]
    reference = sorted(r[1][0] + r[2][0] for r in rows)[len(rows) // 2]
    print("\nmedian of %d runs: tinstall /s %.2f s, curl + msiexec %.2f s, ratio %.2f" %
          (len(rows), product, reference, product / reference))
    print("peak resident memory: tinstall %.1f MiB, curl %.1f MiB, msiexec %.1f MiB (largest of the runs)" %
          (max(r[0][1] for r in rows), max(r[1][1] for r in rows), max(r[2][1] for r in rows)))
    print("tinstall also downloads, checks and installs the auto-update component; the reference installs the "
          "runtime package only.")


if __name__ == "__main__":
    main()
