"""The install ping under Wine: registry effects and real requests to the fixture
update server (install_ping_win_test.exe holds the cases; this file sets up the
server on four-digit ports, so that the maker's host name with its port is an
allowed ping address, the trust and the rules)."""
import os
import random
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

PING_PATHS = ("/ping/ok", "/ping/ok,suite7", "/ping/codes", "/ping/removal", "/ping/hook")


def free_four_digit_port():
    for _ in range(200):
        port = random.randint(5000, 9999)
        with socket.socket() as s:
            try:
                s.bind(("127.0.0.1", port))
            except OSError:
                continue
            return port
    raise RuntimeError("no free four-digit port")


def start_server(**kwargs):
    """An update server on four-digit ports (retried when another run takes a port first)."""
    for _ in range(20):
        server = UpdateServer(https_port=free_four_digit_port(), http_port=free_four_digit_port(), **kwargs)
        try:
            return server.start()
        except OSError:
            for half in server._servers:  # never served: shutdown() would wait for ever
                half.server_close()
    raise RuntimeError("cannot start the update server on four-digit ports")


class InstallPing(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="tds-ping.")
        root = os.path.join(cls.work, "root")
        os.makedirs(root)
        cls.record = os.path.join(cls.work, "requests.jsonl")
        cls.ca = TestCA.make(os.path.join(cls.work, "ca"))
        cls.server = start_server(root=root, ca=cls.ca, record_path=cls.record)
        for path in PING_PATHS:
            cls.server.add_rule(path, method="POST", body="<response/>")
        cls.trust = HostTrust(cls.ca.ca_cert, HOST_NAMES).__enter__()
        cls.display = Display()

    @classmethod
    def tearDownClass(cls):
        cls.display.close()
        cls.trust.__exit__(None, None, None)
        cls.server.stop()
        shutil.rmtree(cls.work, ignore_errors=True)

    def test_install_ping(self):
        prefix = WinePrefix(self.display)
        try:
            report = os.path.join(self.work, "install_ping_win_test.xml")
            prefix.env.update(TDS_TEST_PING_HTTPS=self.server.https_url(""),
                              TDS_TEST_PING_HTTP=self.server.http_url(""),
                              TDS_TEST_RECORD="Z:" + self.record)
            code, output = prefix.run(os.path.join(BUILD, "install_ping_win_test.exe"),
                                      "--gtest_output=xml:Z:" + report, timeout=240)
            results = os.environ.get("TDS_RESULTS_DIR")
            if results and os.path.exists(report):
                shutil.copy(report, os.path.join(results, "install_ping_win_test.xml"))
            failed = [c.get("name") for c in ET.parse(report).getroot().iter("testcase")
                      if c.find("failure") is not None] if os.path.exists(report) else ["(no report)"]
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
        finally:
            prefix.close()


if __name__ == "__main__":
    unittest.main()
