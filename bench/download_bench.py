#!/usr/bin/env python3
"""Download benchmark (not a test): one 64 MiB package through the installer's own
download, digest and uncompression under Wine, against curl, sha256sum and xz -d.

    sudo python3 bench/download_bench.py [--build build/win64] [--size-mib 64]

Needs root (tests/e2e/trust.py maps the maker's host names and trusts the test CA
for the run) and a win64 build with download_bench.exe. Prints each stage's time,
the ratio product / reference, and the peak memory of each run.
"""
import argparse
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
FULL = "tre1.8.0_40full.msi"


def make_package(path, size):
    """Random bytes with a little text between them (incompressible-ish), compressed with
    xz --format=lzma as the server keeps packages. Returns the plain size."""
    plain = path + ".plain"
    block = 1 << 20
    with open(plain, "wb") as f:
        for i in range(size // block):
            f.write(os.urandom(block - 4096))
            f.write((b"Teko runtime package block %08d\n" % i) * 128)
    with open(plain, "rb") as src, open(path, "wb") as dst:
        subprocess.run(["xz", "--format=lzma", "-c"], stdin=src, stdout=dst, check=True)
    os.remove(plain)


def timed(args, **kwargs):
    """Runs a reference tool under /usr/bin/time -v: (seconds, peak resident bytes)."""
    report = tempfile.NamedTemporaryFile(prefix="bench-time.", delete=False)
    report.close()
    start = time.perf_counter()
    subprocess.run(["/usr/bin/time", "-v", "-o", report.name] + args, check=True, **kwargs)
    seconds = time.perf_counter() - start
    with open(report.name) as f:
        peak = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", f.read()).group(1)) * 1024
    os.unlink(report.name)
    return seconds, peak


def mib(n):
    return "%.1f MiB" % (n / (1 << 20))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "win64"))
    parser.add_argument("--size-mib", type=int, default=64)
    options = parser.parse_args()
    build = os.path.abspath(options.build)
    bench_exe = os.path.join(build, "download_bench.exe")
    if not os.path.exists(bench_exe):
        raise SystemExit("no %s: build the win64 preset first" % bench_exe)
    os.environ["TDS_BUILD_DIR"] = build
    sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
    sys.path.insert(0, os.path.join(ROOT, "tests", "fixtures"))
    from served import free_four_digit_port  # noqa: E402
    from trust import HostTrust  # noqa: E402
    from update_server import HOST_NAMES, TestCA, UpdateServer  # noqa: E402
    from wine_prefix import Display, WinePrefix  # noqa: E402

    work = tempfile.mkdtemp(prefix="tds-bench.")
    try:
        root = os.path.join(work, "root", "ESD")
        os.makedirs(root)
        package = os.path.join(root, FULL)
        start = time.perf_counter()
        make_package(package, options.size_mib << 20)
        size = os.path.getsize(package)
        with open(package, "rb") as f:
            digest = hashlib.sha256(f.read()).hexdigest()
        print("package: %s compressed (%d MiB plain), made in %.1f s" % (mib(size), options.size_mib,
                                                                        time.perf_counter() - start))
        ca = TestCA.make(os.path.join(work, "ca"))
        server = UpdateServer(root=os.path.join(work, "root"), ca=ca, https_port=free_four_digit_port()).start()
        display = Display()
        prefix = None
        try:
            with HostTrust(ca.ca_cert, HOST_NAMES):
                url = server.https_url("/ESD/" + FULL)
                print("url: " + url)
                # The reference tools.
                ref_dir = os.path.join(work, "ref")
                os.makedirs(ref_dir)
                ref_file = os.path.join(ref_dir, FULL)
                ref = {}
                ref["download"] = timed(["curl", "-sS", "--fail", "--cacert", ca.ca_cert, "-o", ref_file, url])
                ref["digest"] = timed(["sha256sum", ref_file], stdout=subprocess.DEVNULL)
                ref["uncompress"] = timed(["xz", "-d", "--format=lzma", "-k", "-c", ref_file],
                                          stdout=open(ref_file + ".plain", "wb"))
                # The product's routines under Wine.
                prefix = WinePrefix(display)
                folder = prefix.c("bench")
                os.makedirs(folder)
                code, output = prefix.run(bench_exe, url, "C:\\bench", digest, timeout=1200)
                if code != 0:
                    raise SystemExit("download_bench.exe failed (%d):\n%s" % (code, output))
                product = {}
                for line in output.splitlines():
                    parts = line.split()
                    if len(parts) == 3 and parts[0] in ("wininet_bare", "download", "digest", "uncompress"):
                        product[parts[0]] = (float(parts[1]), int(parts[2]))
                with open(os.path.join(folder, FULL), "rb") as a, open(ref_file + ".plain", "rb") as b:
                    same = a.read() == b.read()
                print("product and reference uncompressed outputs identical: %s" % same)
        finally:
            if prefix is not None:
                prefix.close()
            display.close()
            server.stop()

        print()
        print("%-11s %10s %10s %8s %14s %14s" % ("stage", "product s", "ref s", "ratio", "product peak", "ref peak"))
        for stage in ("download", "digest", "uncompress"):
            p, r = product[stage], ref[stage]
            print("%-11s %10.3f %10.3f %8.2f %14s %14s" % (stage, p[0], r[0], p[0] / r[0], mib(p[1]), mib(r[1])))
        bare = product["wininet_bare"]
        print("%-11s %10.3f %10s %8s %14s" % ("bare WinINet", bare[0], "", "", mib(bare[1])))
        print()
        print("download / curl:         %.2f" % (product["download"][0] / ref["download"][0]))
        print("download / bare WinINet: %.2f" % (product["download"][0] / bare[0]))
        print("bare WinINet / curl:     %.2f" % (bare[0] / ref["download"][0]))
        print("(product peaks are the Wine process's PeakWorkingSetSize so far, cumulative across stages;"
              " reference peaks are each tool's maximum resident set size)")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
