"""HttpConnection and the connectivity checks, run for real under Wine against
the fixture update server over HTTPS with the maker's host names (net_win_test.exe
holds the cases; this file sets up the server, the trust and the rules)."""
import os
import shutil
import socket
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

from trust import HostTrust
from wine_prefix import BUILD, Display, WinePrefix

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "fixtures"))
from update_server import HOST_NAMES, TestCA, UpdateServer  # noqa: E402

MIB = 1024 * 1024


def closed_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Network(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="tds-net.")
        root = os.path.join(cls.work, "root")
        os.makedirs(os.path.join(root, "files"))
        with open(os.path.join(root, "files", "small.txt"), "w") as f:
            f.write("small file\n")
        cls.record = os.path.join(cls.work, "requests.jsonl")
        cls.ca = TestCA.make(os.path.join(cls.work, "ca"))
        cls.server = UpdateServer(root=root, ca=cls.ca, record_path=cls.record).start()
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
        }
        for path, answer in rules.items():
            cls.server.add_rule(path, **answer)
        cls.trust = HostTrust(cls.ca.ca_cert, HOST_NAMES).__enter__()
        cls.display = Display()

    @classmethod
    def tearDownClass(cls):
        cls.display.close()
        cls.trust.__exit__(None, None, None)
        cls.server.stop()
        shutil.rmtree(cls.work, ignore_errors=True)

    def test_http_connection_and_connectivity_checks(self):
        prefix = WinePrefix(self.display)
        try:
            report = os.path.join(self.work, "net_win_test.xml")
            prefix.env.update(TDS_TEST_HTTPS=self.server.https_url("").rstrip("/"),
                              TDS_TEST_HTTP=self.server.http_url("").rstrip("/"),
                              TDS_TEST_CLOSED="https://%s:%d" % (HOST_NAMES[0], closed_port()),
                              TDS_TEST_RECORD="Z:" + self.record)
            code, output = prefix.run(os.path.join(BUILD, "net_win_test.exe"), "--gtest_output=xml:Z:" + report,
                                      timeout=240)
            results = os.environ.get("TDS_RESULTS_DIR")
            if results and os.path.exists(report):
                shutil.copy(report, os.path.join(results, "net_win_test.xml"))
            failed = [c.get("name") for c in ET.parse(report).getroot().iter("testcase")
                      if c.find("failure") is not None] if os.path.exists(report) else ["(no report)"]
            self.assertEqual([], failed, output[-6000:])
            self.assertEqual(0, code, output[-6000:])
        finally:
            prefix.close()


if __name__ == "__main__":
    unittest.main()
