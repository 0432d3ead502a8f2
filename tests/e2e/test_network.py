"""HttpConnection and the connectivity checks, run for real under Wine against
the fixture update server over HTTPS with the maker's host names (net_win_test.exe
holds the cases; this file sets up the server, the trust and the rules)."""
import os
import unittest

from served import HOST_NAMES, ServedTestCase, closed_port
from wine_prefix import BUILD, run_gtest_program

MIB = 1024 * 1024


class Network(ServedTestCase):
    # Addresses on the maker's hosts count as the maker's only with a four-digit port.
    four_digit_ports = True

    @classmethod
    def serve(cls, server):
        os.makedirs(os.path.join(cls.root, "files"))
        with open(os.path.join(cls.root, "files", "small.txt"), "w") as f:
            f.write("small file\n")
        rules = {
            "/status/export-denied": dict(status=403, reason="Export Denied", body="no"),
            "/status/forbidden": dict(status=403, reason="Forbidden", body="no"),
            "/status/bad-request": dict(status=400, body="bad"),
            "/status/proxy-auth": dict(status=407, body="auth"),
            "/status/server-error": dict(status=500, body="oops"),
            "/big/exact": dict(body=b"x" * MIB),
            "/big/exact-unannounced": dict(body=b"x" * MIB, length=False),
            "/big/over": dict(body=b"x" * (MIB + 1)),
            "/big/over-unannounced": dict(body=b"x" * (MIB + 1), length=False),
            "/nolength": dict(body="no length here\n", length=False),
            "/country": dict(headers={"COUNTRY": "DE"}, body="country"),
            "/ping": dict(method="POST", body="<response/>"),
            "/": dict(body="root"),
            "/a?b=1": dict(body="query"),
            # Redirects to another path of the maker's host, to a host that is not the
            # maker's (the same server by its address) and to plain HTTP.
            "/redirect/within": dict(status=302, headers={"Location": server.https_url("/files/small.txt")}),
            "/redirect/elsewhere": dict(status=302, headers={
                "Location": server.https_url("/files/small.txt", host="localhost")}),
            "/redirect/plain": dict(status=302, headers={"Location": server.http_url("/files/small.txt")}),
            # 1 KiB every quarter second: about 8 s for the whole body.
            "/trickle": dict(body=b"t" * 32 * 1024, chunk=1024, delay=0.25),
        }
        for path, answer in rules.items():
            server.add_rule(path, **answer)

    def test_http_connection_and_connectivity_checks(self):
        code, output, failed = run_gtest_program(
            self.prefix, os.path.join(BUILD, "net_win_test.exe"), self.work,
            env=dict(TDS_TEST_HTTPS=self.server.https_url("").rstrip("/"),
                     TDS_TEST_HTTP=self.server.http_url("").rstrip("/"),
                     TDS_TEST_CLOSED="https://%s:%d" % (HOST_NAMES[0], closed_port()),
                     TDS_TEST_RECORD="Z:" + self.record))
        self.assertEqual([], failed, output[-6000:])
        self.assertEqual(0, code, output[-6000:])


if __name__ == "__main__":
    unittest.main()
