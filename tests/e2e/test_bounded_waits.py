"""Waits that a server cannot stretch, under Wine: a package server that stalls or
breaks off part-way (the next attempt asks for the rest with "Range" and appends a
206 whose Content-Range continues the file, or starts again from byte 0 on a 200;
the digest check still refuses a wrongly joined file), and metrics and
country-lookup servers that accept the request and never answer."""
import os
import unittest

from program import EXIT_RECORD, PACKAGES, RUNTIME_DOWNLOAD_FOLDER, RUNTIME_KEY, TINSTALL
from served import ServedTestCase, TestCA, start_server
from test_download import DESCRIPTION_PATH, FULL, read, serve_packages

PACKAGE = read(os.path.join(PACKAGES, FULL))
HALF = len(PACKAGE) // 2


class BoundedWaits(ServedTestCase):
    four_digit_ports = True

    @classmethod
    def serve(cls, server):
        serve_packages(cls.root, server)

    def setUp(self):
        self.server.clear_rules()
        self.server.clear_requests()
        self.server.ranges = False
        super().setUp()
        teko = os.path.join(self.prefix.local_low, "Dovra", "Teko")
        self.runtime = os.path.join(teko, RUNTIME_DOWNLOAD_FOLDER, FULL)
        self.prefix.set_description_url(self.server.https_url(DESCRIPTION_PATH))
        # The test build's installer only: short waits between attempts and a short stall bound.
        self.prefix.env["TDS_TEST_DOWNLOAD_WAIT_UNIT_MS"] = "20"
        self.prefix.env["TDS_TEST_DOWNLOAD_STALL_MS"] = "3000"

    def tearDown(self):
        self.server.ranges = False
        super().tearDown()

    def run_installer(self, *args):
        # Nothing the servers below do ends by itself: only the installer's own bounds end its waits.
        code, _ = self.prefix.run(TINSTALL, *args, timeout=300)
        return code, self.prefix.read_log()

    def package_gets(self):
        return [r for r in self.server.requests if r.method == "GET" and r.path == "/ESD/" + FULL]

    def test_stalled_package_is_resumed_with_a_range_and_installed(self):
        self.server.ranges = True
        self.server.add_rule("/ESD/" + FULL, method="GET", file="ESD/" + FULL, stall_after=HALF, times=1)
        code, log = self.run_installer("/s")
        self.assertEqual(0, code, log[-4000:])
        gets = self.package_gets()
        self.assertEqual([None, "bytes=%d-" % HALF], [r.header("Range") for r in gets])
        self.assertIn("Resuming the download of %s at byte %d" % (self.server.https_url("/ESD/" + FULL), HALF), log)
        # Windows reports the timed-out wait as 12002; Wine 8 reports it as 12030 (connection aborted).
        self.assertRegex(log, r"failed: error 712, detail 120(02|30)\r?\n", "the stalled attempt timed out")
        self.assertEqual("26", self.prefix.reg_value(RUNTIME_KEY, "BuildNumber"))
        self.assertIn(EXIT_RECORD + "0", log)

    def test_broken_off_or_trickling_package_is_resumed_or_started_again(self):
        changed = bytes(b ^ 0x5A for b in PACKAGE)
        full_range = "bytes %d-%d/%d" % (HALF, len(PACKAGE) - 1, len(PACKAGE))
        cut = dict(file="ESD/" + FULL, cut_after=HALF, times=1)
        half = "bytes=%d-" % HALF
        cases = [
            # (name, server honours ranges, first answer, later answers, Range headers sent (patterns),
            #  exit as the shell sees it, log text)
            ("resumed", True, cut, [], [None, half], 0, "Resuming the download of"),
            ("no range support", False, cut, [], [None, half], 0, "from its start again"),
            ("trickle", True, dict(file="ESD/" + FULL, chunk=1, delay=1.0, times=1), [],
             [None, r"bytes=[1-9][0-9]*-"], 0, "bytes of %s in 3000 ms" % self.server.https_url("/ESD/" + FULL)),
            ("range of another start", True, cut,
             [dict(status=206, headers={"Content-Range": "bytes 0-%d/%d" % (len(PACKAGE) - 1, len(PACKAGE))},
                   body=PACKAGE, times=1)],
             [None, half, None], 0, "does not continue byte %d" % HALF),
            ("changed file joined", True, cut,
             [dict(status=206, headers={"Content-Range": full_range}, body=changed[HALF:], times=1)],
             [None, half], 256 - 63, "tre1.8.0_40full.msi is corrupt."),
        ]
        for name, ranges, first, rules, ranges_sent, expected, text in cases:
            with self.subTest(name):
                self.server.clear_rules()
                self.server.clear_requests()
                self.server.ranges = ranges
                for rule in [first] + rules:
                    self.server.add_rule("/ESD/" + FULL, method="GET", **rule)
                before = len(self.prefix.read_log())
                code, log = self.run_installer("-download")
                log = log[before:]
                self.assertEqual(expected, code, log[-4000:])
                sent = [r.header("Range") for r in self.package_gets()]
                self.assertEqual(len(ranges_sent), len(sent), sent)
                for pattern, header in zip(ranges_sent, sent):
                    if pattern is None:
                        self.assertIsNone(header)
                    else:
                        self.assertRegex(header or "", "^" + pattern + "$")
                self.assertIn(text, log)
                if expected == 0:
                    self.assertEqual(PACKAGE, read(self.runtime))

    def test_trickling_package_ends_by_its_deadline_scaled_to_its_size_and_by_the_runs_bound(self):
        # 4 KiB every quarter second: the stall bound (1 KiB in 3 s) never trips, and the
        # package would take about 17 s.
        trickle = dict(method="GET", file="ESD/" + FULL, chunk=4096, delay=0.25)
        cases = [
            # (name, the test build's deadline base (ms), slowest rate (bytes/s), run bound (ms),
            #  exit as the shell sees it, log text)
            ("deadline", 2000, 65536, None, 256 - 62,
             "did not end within its deadline of %d ms" % (2000 + len(PACKAGE) * 1000 // 65536)),
            ("deadline of a larger file", 2000, 8192, None, 0, None),
            ("run's bound", 2000, 1024, 8000, 256 - 62, "did not end within its deadline of "),
        ]
        for name, base, rate, bound, expected, text in cases:
            with self.subTest(name):
                self.server.clear_rules()
                self.server.clear_requests()
                self.server.add_rule("/ESD/" + FULL, **trickle)
                self.prefix.env["TDS_TEST_DOWNLOAD_DEADLINE_BASE_MS"] = str(base)
                self.prefix.env["TDS_TEST_DOWNLOAD_SLOWEST_RATE"] = str(rate)
                self.prefix.env.pop("TDS_TEST_DOWNLOAD_RUN_BOUND_MS", None)
                if bound:
                    self.prefix.env["TDS_TEST_DOWNLOAD_RUN_BOUND_MS"] = str(bound)
                before = len(self.prefix.read_log())
                code, log = self.run_installer("-download")
                log = log[before:]
                self.assertEqual(expected, code, log[-4000:])
                if expected == 0:
                    self.assertEqual(PACKAGE, read(self.runtime))
                    continue
                self.assertIn(text, log)
                self.assertIn("failed: error 713, detail 1460", log, "ERROR_TIMEOUT")
                self.assertEqual(1, len(self.package_gets()), "no attempt after the deadline")

    def test_silent_description_server_is_no_answer_after_the_check_bound(self):
        self.server.add_rule(DESCRIPTION_PATH, method="HEAD", hang=True)
        code, log = self.run_installer("/s")
        self.assertEqual(255, code, log[-3000:])  # -1: the description cannot be reached
        # Windows reports the timed-out wait as 12002; Wine 8 reports it as 12030.
        self.assertRegex(log, r"WARNING: Resource is unreachable: [^\r\n]*HttpSendRequest failed: system error 120(02|30) ")
        self.assertEqual([], self.package_gets())

    def test_silent_metrics_and_lookup_servers_do_not_hold_the_installation(self):
        self.server.add_rule(DESCRIPTION_PATH, body=(
            '<?xml version="1.0" encoding="UTF-8"?>\n<teko-update>\n'
            '  <information version="1.0" xml:lang="en"><msi-url>%s</msi-url>'
            '<online-options>ADDLOCAL=ALL</online-options><post-status>%s</post-status>'
            '<cntry-lookup>%s</cntry-lookup></information>\n</teko-update>\n'
            % (self.server.https_url("/ESD"), self.server.https_url("/ping"), self.server.https_url("/country"))))
        self.server.add_rule("/ping", method="POST", hang=True)
        self.server.add_rule("/country", method="HEAD", hang=True)
        code, log = self.run_installer("/s")
        self.assertEqual(0, code, log[-4000:])
        self.assertEqual("26", self.prefix.reg_value(RUNTIME_KEY, "BuildNumber"))
        lookups = [r for r in self.server.requests if r.path == "/country"]
        pings = [r for r in self.server.requests if r.path == "/ping"]
        self.assertEqual(["tucheck"], [r.header("User-Agent") for r in lookups])
        self.assertEqual(["tupdate"], [r.header("User-Agent") for r in pings])
        self.assertIn("<evar8>YY</evar8>", pings[0].body.decode("latin-1"), "the lookup found no country")
        self.assertIsNone(self.prefix.reg_value(r"HKLM\SOFTWARE\TekoSoft\Teko Update\Policy", "Country"))
        # Each wait ended at its bound: Windows reports 12002 (timed out), Wine 8 reports 12030.
        for where in ("GetCountry", "SendHeadRequest"):
            self.assertRegex(log, r"\(%s\)\]\r?\n\tERROR: Exception with message '[^']*HttpSendRequest failed: "
                                  r"system error 120(02|30) " % where)
        self.assertIn("Ping Values: ", log, "the sent values are logged after the failure")
        self.assertIn(EXIT_RECORD + "0", log)

    def test_silent_run_never_asks_about_the_ping_servers_certificate(self):
        # A metrics server whose certificate comes from an authority the host does not trust.
        stranger = start_server(True, ca=TestCA.make(os.path.join(self.work, "untrusted-ca")))
        self.addCleanup(stranger.stop)
        stranger.add_rule("/ping", method="POST", body="ok")
        self.server.add_rule(DESCRIPTION_PATH, body=(
            '<?xml version="1.0" encoding="UTF-8"?>\n<teko-update>\n'
            '  <information version="1.0" xml:lang="en"><msi-url>%s</msi-url>'
            '<online-options>ADDLOCAL=ALL</online-options><post-status>%s</post-status>'
            '</information>\n</teko-update>\n' % (self.server.https_url("/ESD"), stranger.https_url("/ping"))))
        # A certificate dialog is modal and nobody answers it here: the run would never end.
        code, _ = self.prefix.run(TINSTALL, "/s", timeout=120)
        log = self.prefix.read_log()
        self.assertEqual(0, code, log[-4000:])
        self.assertEqual([], stranger.requests, "no request got past the handshake")
        # 12045: the certificate's authority is not trusted (Wine may name another certificate error).
        self.assertRegex(log, r"\(SendHeadRequest\)\]\r?\n\tERROR: Exception with message '[^']*HttpSendRequest "
                              r"failed: system error 120(45|55|57|38|37)")
        self.assertIn("Ping Values: ", log)
        self.assertIn(EXIT_RECORD + "0", log)


if __name__ == "__main__":
    unittest.main()
