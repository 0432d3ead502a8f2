#!/usr/bin/env python3
"""Runs tinstall.exe (the 64-bit twin) under Wine end to end against the fixture
update server, then tells what happened: the exit code, what was installed
(registry and files), what the registration tool was called with, the pings the
server received and the installer's log. Called by scripts/demo; needs root (the
maker's host names are mapped to 127.0.0.1 and a test authority is trusted for
the run, then both are taken out again)."""
import os
import re
import shutil
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from served import HOST_NAMES, TestCA, start_server  # noqa: E402
from trust import HostTrust  # noqa: E402
from wine_prefix import BUILD, Display, WinePrefix  # noqa: E402

PACKAGES = os.path.join(BUILD, "packages")
DESCRIPTION_PATH = "update/1.8.0/1.8.0_40-b26.xml"
RUNTIME_KEY = r"HKLM\SOFTWARE\TekoSoft\Teko Runtime Environment\1.8.0_40"


def description(base_url, ping_url):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<teko-update>\n'
            '  <information version="1.0" xml:lang="en">\n'
            '    <msi-url>%s</msi-url>\n'
            '    <online-options>ADDLOCAL=ALL</online-options>\n'
            '    <post-status>%s</post-status>\n'
            '  </information>\n</teko-update>\n' % (base_url, ping_url))


def indent(text):
    return "\n".join("  " + line for line in text.replace("\r", "").splitlines())


def main(args):
    work = tempfile.mkdtemp(prefix="tds-demo.")
    root = os.path.join(work, "root")
    os.makedirs(os.path.join(root, "ESD"))
    os.makedirs(os.path.join(root, os.path.dirname(DESCRIPTION_PATH)))
    for name in ("tre1.8.0_40full.msi", "au.msi"):
        shutil.copy(os.path.join(PACKAGES, name), os.path.join(root, "ESD", name))
    ca = TestCA.make(os.path.join(work, "ca"))
    server = start_server(True, root=root, ca=ca)
    server.add_rule("/ping", method="POST", body="<response/>")
    with open(os.path.join(root, DESCRIPTION_PATH), "w") as f:
        f.write(description(server.https_url("/ESD"), server.https_url("/ping")))
    display = Display()
    prefix = None
    try:
        with HostTrust(ca.ca_cert, HOST_NAMES):
            prefix = WinePrefix(display)
            url = server.https_url("/" + DESCRIPTION_PATH)
            prefix.set_description_url(url)
            print("Update server: %s" % url)
            print("Running: tinstall.exe %s" % " ".join(args))
            code, _ = prefix.run(os.path.join(BUILD, "tinstall.exe"), *args, timeout=600)
            signed = code - 256 if code > 127 else code
            print("\nExit code: %d (the shell sees %d)" % (signed, code))

            print("\nRuntime registration (%s):" % RUNTIME_KEY)
            print(indent(prefix.reg_query(RUNTIME_KEY) or "(none)"))
            print("\nAuto-update component:")
            print(indent(prefix.reg_query(r"HKLM\SOFTWARE\Wow6432Node\TekoSoft\Auto Update", "AUVersion") or "(none)"))
            home = prefix.c("Program Files", "Teko", "tre1.8.0_40")
            files = sorted(os.path.relpath(os.path.join(d, n), home) for d, _, names in os.walk(home) for n in names)
            print("\nRuntime files in C:\\Program Files\\Teko\\tre1.8.0_40:")
            print(indent("\n".join(files) or "(none)"))
            taureg_log = prefix.c("Program Files (x86)", "Common Files", "Teko", "Teko Update", "taureg.log")
            print("\nRegistration tool called with:")
            print(indent(open(taureg_log, errors="replace").read() if os.path.exists(taureg_log) else "(not called)"))
            print("\nRequests the server received:")
            for r in server.requests:
                print("  %s %s %s" % (r.method, r.target, r.header("User-Agent", "")))
            for r in server.requests:
                if r.method == "POST":
                    body = r.body.decode("utf-8", "replace")
                    # The access text is not for the screen either.
                    body = re.sub(r"(<prop20>)([^<]*)", lambda m: m.group(1) + "X" * len(m.group(2)), body)
                    print("\nPing body:\n" + indent(body))
            print("\nLog (%TEMP%\\tusched.log):")
            print(indent(prefix.read_log()))
            return 0 if signed == 0 else 1
    finally:
        if prefix:
            prefix.close()
        display.close()
        server.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:] or ["/s"]))
