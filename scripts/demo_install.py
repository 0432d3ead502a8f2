#!/usr/bin/env python3
"""Runs the program users get, build/win32/tinstall.exe (the 32-bit product, no test
hooks), under Wine's WoW64 end to end against the fixture update server as it meets
it on a user's machine: nothing set in the registry, the description at its built-in
address, the maker's packages of this build on the standard ports. Then tells what
happened: the exit code, what was installed (registry and files), what the
registration tool was called with, the pings the server received and the
installer's log. Called by scripts/demo; needs root (the maker's host names are
mapped to 127.0.0.1 and a test authority is trusted for the run, then both are taken
out again)."""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from served import MakerServer  # noqa: E402
from wine_prefix import Display, WinePrefix  # noqa: E402

PRODUCT = os.path.join(ROOT, "build", "win32", "tinstall.exe")
RUNTIME_KEY = r"HKLM\SOFTWARE\TekoSoft\Teko Runtime Environment\1.8.0_40"


def indent(text):
    return "\n".join("  " + line for line in text.replace("\r", "").splitlines())


def main(args):
    display = Display()
    prefix = None
    try:
        with MakerServer() as maker:
            server = maker.server
            prefix = WinePrefix(display)
            del prefix.env["TDS_TEST_TRUSTED_OWNER"]  # the product has no test hooks
            print("Update server: the built-in address https://update.teko.example/... (127.0.0.1:443)")
            print("Running: tinstall.exe %s" % " ".join(args))
            code, _ = prefix.run(PRODUCT, *args, timeout=600)
            signed = code - 256 if code > 127 else code
            print("\nExit code: %d (the shell sees %d)" % (signed, code))

            print("\nRuntime registration (%s, 32-bit view):" % RUNTIME_KEY)
            print(indent(prefix.reg_query(RUNTIME_KEY, view=32) or "(none)"))
            print("\nAuto-update component:")
            print(indent(prefix.reg_query(r"HKLM\SOFTWARE\TekoSoft\Auto Update", "AUVersion", view=32) or "(none)"))
            home = prefix.c("Program Files (x86)", "Teko", "tre1.8.0_40")
            files = sorted(os.path.relpath(os.path.join(d, n), home) for d, _, names in os.walk(home) for n in names)
            print("\nRuntime files in C:\\Program Files (x86)\\Teko\\tre1.8.0_40:")
            print(indent("\n".join(files) or "(none)"))
            taureg_log = prefix.c("Program Files (x86)", "Common Files", "Teko", "Teko Update", "taureg.log")
            print("\nRegistration tool called with:")
            print(indent(open(taureg_log, errors="replace").read() if os.path.exists(taureg_log) else "(not called)"))
            print("\nRequests the server received:")
            for r in server.requests:
                print("  %s %s %s %s" % (r.method, r.header("Host", ""), r.target, r.header("User-Agent", "")))
            for body in maker.pings():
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

if __name__ == "__main__":
    sys.exit(main(sys.argv[1:] or ["/s"]))
