"""The install ping under Wine: registry effects and real requests to the fixture
update server (install_ping_win_test.exe holds the cases; this file sets up the
server on four-digit ports, so that the maker's host name with its port is an
allowed ping address, the trust and the rules)."""
import os
import unittest

from served import ServedTestCase
from wine_prefix import BUILD, run_gtest_program

PING_PATHS = ("/ping/ok", "/ping/ok,suite7", "/ping/codes", "/ping/removal", "/ping/hook")


class InstallPing(ServedTestCase):
    four_digit_ports = True

    @classmethod
    def serve(cls, server):
        for path in PING_PATHS:
            server.add_rule(path, method="POST", body="<response/>")

    def test_install_ping(self):
        code, output, failed = run_gtest_program(
            self.prefix, os.path.join(BUILD, "install_ping_win_test.exe"), self.work,
            env=dict(TDS_TEST_PING_HTTPS=self.server.https_url(""), TDS_TEST_PING_HTTP=self.server.http_url(""),
                     TDS_TEST_RECORD="Z:" + self.record))
        self.assertEqual([], failed, output[-6000:])
        self.assertEqual(0, code, output[-6000:])
        # Every request that reached the server was a ping POST from the installer's agent.
        pings = [r for r in self.server.requests if r.path.startswith("/ping/")]
        self.assertTrue(pings)
        self.assertEqual({("POST", "tupdate")}, {(r.method, r.header("User-Agent")) for r in pings})
        for r in pings:
            body = r.body.decode("latin-1")
            self.assertTrue(body.startswith('<?xml version="1.0" encoding="UTF-8"?> <request> '), body)
            self.assertTrue(body.endswith("</request>"), body)
            self.assertLessEqual(len(r.body), 2047)


if __name__ == "__main__":
    unittest.main()
