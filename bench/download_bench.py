#!/usr/bin/env python3
"""Download benchmark (not a test): one 64 MiB package through the installer's own
download, digest and uncompression under Wine, against curl, sha256sum and xz -d.

    sudo python3 bench/download_bench.py [--build build/win32-test] [--size-mib 64] [--repeat 3]

Needs root (tests/e2e/trust.py maps the maker's host names and trusts the test CA
for the run) and a 32-bit test build (win32-test) with download_bench.exe. Each stage runs --repeat
times on both sides; the medians are compared. Prints each stage's time, the ratio
product / reference, and the peak memory of each run.
"""
import argparse
import hashlib
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
FULL = "tre1.8.0_40full.msi"
STAGES = ("download", "digest", "uncompress")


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
    """Runs a reference tool under /usr/bin/time -v: (seconds, peak resident bytes, CPU seconds)."""
    report = tempfile.NamedTemporaryFile(prefix="bench-time.", delete=False)
    report.close()
    start = time.perf_counter()
    subprocess.run(["/usr/bin/time", "-v", "-o", report.name] + args, check=True, **kwargs)
    seconds = time.perf_counter() - start
    with open(report.name) as f:
        text = f.read()
    peak = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", text).group(1)) * 1024
    cpu = sum(float(re.search(r"%s time \(seconds\): ([\d.]+)" % kind, text).group(1)) for kind in ("User", "System"))
    os.unlink(report.name)
    return seconds, peak, cpu


def mib(n):
    return "%.1f MiB" % (n / (1 << 20))


def package_file(build, size_mib):
    """The benchmark package; making it takes minutes, so it is kept beside the build."""
    cached = os.path.join(build, "bench-package-%d.lzma" % size_mib)
    if not os.path.exists(cached):
        make_package(cached + ".new", size_mib << 20)
        os.rename(cached + ".new", cached)
    return cached


def measure(build, size_mib=64, repeat=3, say=print):
    """Runs both sides; returns {stage: {"product": [s...], "reference": [s...], "product_cpu": [s...],
    "reference_cpu": [s...], "product_peak": bytes, "reference_peak": bytes}} with the bare WinINet loop
    as stage "wininet_bare" (product side only)."""
    bench_exe = os.path.join(build, "download_bench.exe")
    if not os.path.exists(bench_exe):
        raise SystemExit("no %s: build the win32-test preset first" % bench_exe)
    os.environ["TDS_BUILD_DIR"] = build
    sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
    sys.path.insert(0, os.path.join(ROOT, "tests", "fixtures"))
    from served import free_four_digit_port  # noqa: E402
    from trust import HostTrust  # noqa: E402
    from update_server import HOST_NAMES, TestCA, UpdateServer  # noqa: E402
    from wine_prefix import Display, WinePrefix  # noqa: E402

    results = {stage: {"product": [], "reference": [], "product_cpu": [], "reference_cpu": [], "product_peak": 0,
                       "reference_peak": 0}
               for stage in STAGES + ("wininet_bare",)}
    work = tempfile.mkdtemp(prefix="tds-bench.")
    try:
        root = os.path.join(work, "root", "ESD")
        os.makedirs(root)
        package = os.path.join(root, FULL)
        shutil.copy(package_file(build, size_mib), package)
        with open(package, "rb") as f:
            digest = hashlib.sha256(f.read()).hexdigest()
        say("package: %s compressed (%d MiB plain)" % (mib(os.path.getsize(package)), size_mib))
        ca = TestCA.make(os.path.join(work, "ca"))
        server = UpdateServer(root=os.path.join(work, "root"), ca=ca, https_port=free_four_digit_port()).start()
        display = Display()
        prefix = None
        try:
            with HostTrust(ca.ca_cert, HOST_NAMES):
                url = server.https_url("/ESD/" + FULL)
                # The reference tools.
                ref_dir = os.path.join(work, "ref")
                os.makedirs(ref_dir)
                ref_file = os.path.join(ref_dir, FULL)
                for _ in range(repeat):
                    for stage, run in (
                            ("download", lambda: timed(["curl", "-sS", "--fail", "--cacert", ca.ca_cert, "-o",
                                                        ref_file, url])),
                            ("digest", lambda: timed(["sha256sum", ref_file], stdout=subprocess.DEVNULL)),
                            ("uncompress", lambda: timed(["xz", "-d", "--format=lzma", "-k", "-c", ref_file],
                                                         stdout=open(ref_file + ".plain", "wb")))):
                        seconds, peak, cpu = run()
                        results[stage]["reference"].append(seconds)
                        results[stage]["reference_cpu"].append(cpu)
                        results[stage]["reference_peak"] = max(results[stage]["reference_peak"], peak)
                # The product's routines under Wine.
                prefix = WinePrefix(display)
                folder = prefix.c("bench")
                os.makedirs(folder)
                code, output = prefix.run(bench_exe, url, "C:\\bench", digest, str(repeat), timeout=3600)
                if code != 0:
                    raise SystemExit("download_bench.exe failed (%d):\n%s" % (code, output))
                for line in output.splitlines():
                    parts = line.split()
                    if len(parts) == 4 and parts[0] in results:
                        results[parts[0]]["product"].append(float(parts[1]))
                        results[parts[0]]["product_cpu"].append(float(parts[3]))
                        results[parts[0]]["product_peak"] = max(results[parts[0]]["product_peak"], int(parts[2]))
                with open(os.path.join(folder, FULL), "rb") as a, open(ref_file + ".plain", "rb") as b:
                    same = a.read() == b.read()
                say("product and reference uncompressed outputs identical: %s" % same)
        finally:
            if prefix is not None:
                prefix.close()
            display.close()
            server.stop()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return results


def report(results, say=print):
    say("%-13s %10s %10s %8s %10s %10s %8s %14s %14s" % ("stage", "product s", "ref s", "ratio", "prod cpu",
                                                        "ref cpu", "cpu ratio", "product peak", "ref peak"))
    for stage in STAGES:
        r = results[stage]
        p, q = statistics.median(r["product"]), statistics.median(r["reference"])
        pc, qc = statistics.median(r["product_cpu"]), statistics.median(r["reference_cpu"])
        say("%-13s %10.3f %10.3f %8.2f %10.3f %10.3f %8.2f %14s %14s" % (
            stage, p, q, p / q, pc, qc, pc / qc if qc else float("nan"), mib(r["product_peak"]),
            mib(r["reference_peak"])))
    bare = results["wininet_bare"]
    say("%-13s %10.3f %10s %8s %10.3f %10s %8s %14s" % ("bare WinINet", bare["product"][0], "", "",
                                                        bare["product_cpu"][0], "", "", mib(bare["product_peak"])))
    say("download / bare WinINet: %.2f" % (statistics.median(results["download"]["product"]) / bare["product"][0]))
    say("(medians of %d runs; wall-clock runs of the product: %s. CPU time is the process's user and kernel time"
        " (product: the whole Wine process, the job's thread and WinINet's included) and is less disturbed by"
        " other work on the machine; for the download the server's side is in neither. Product peaks are the"
        " Wine process's PeakWorkingSetSize so far, cumulative across stages; reference peaks are each tool's"
        " maximum resident set size)"
        % (len(results["download"]["product"]),
           "; ".join("%s %s" % (s, " ".join("%.3f" % x for x in results[s]["product"])) for s in STAGES)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "win32-test"))
    parser.add_argument("--size-mib", type=int, default=64)
    parser.add_argument("--repeat", type=int, default=3)
    options = parser.parse_args()
    results = measure(os.path.abspath(options.build), options.size_mib, options.repeat)
    print()
    report(results)


if __name__ == "__main__":
    main()
