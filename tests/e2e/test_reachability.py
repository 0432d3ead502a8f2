"""The reachability check under Wine: the installer asks the description's address before it
goes on (HEAD through WinINet), with the address set by the registry value
InstallerXmlURL and the fixture update server behind the maker's host name."""
import os
import unittest

from program import EXIT_RECORD, TINSTALL
from served import HOST_NAMES, ServedTestCase, closed_port
from wine_prefix import BUILD



class Reachability(ServedTestCase):
    @classmethod
    def serve(cls, server):
        os.makedirs(os.path.join(cls.root, "update"))
        with open(os.path.join(cls.root, "update", "present.xml"), "w") as f:
            f.write("<teko-update/>\n")
        server.add_rule("/update/proxy.xml", status=407, body="auth")

    def setUp(self):
        super().setUp()
        self.flag = os.path.join(self.prefix.local_low, "Dovra", "Teko", "TEKO_INSTALL_FLAG")

    def run_with_description(self, url):
        """Runs a silent installation; returns its exit code as the shell sees it and its part of the log."""
        self.prefix.set_description_url(url)
        before = len(self.prefix.read_log())
        code, _ = self.prefix.run(TINSTALL, "/s", timeout=180)
        return code, self.prefix.read_log()[before:]

    def assert_stopped_at_stage_13(self, log):
        self.assertNotIn(EXIT_RECORD, log, "the reachability check exits without the final clean-up")
        self.assertFalse(os.path.exists(self.flag), "the flag is released")

    def test_nothing_listening_exits_minus_1(self):
        url = "https://%s:%d/update/1.8.0/1.8.0_40-b26.xml" % (HOST_NAMES[0], closed_port())
        code, log = self.run_with_description(url)
        self.assertEqual(255, code, log[-3000:])  # -1
        self.assertIn("WARNING: Resource is unreachable: ", log)
        self.assertIn("HttpSendRequest failed: system error 12029", log)
        self.assert_stopped_at_stage_13(log)

    def test_missing_package_address_exits_minus_7_and_missing_description_minus_1(self):
        for path, expected in (("/update/tre1.8.0_40full.MSI", 249), ("/update/missing.xml", 255)):
            with self.subTest(path=path):
                code, log = self.run_with_description(self.server.https_url(path))
                self.assertEqual(expected, code, log[-3000:])
                self.assertIn("WARNING: Resource is unreachable: NotFound", log)
                self.assert_stopped_at_stage_13(log)
                self.assertTrue(any(r.method == "HEAD" and r.path == path for r in self.server.requests))

    def test_reachable_description_and_proxy_authentication_go_on(self):
        for path in ("/update/present.xml", "/update/proxy.xml"):
            with self.subTest(path=path):
                code, log = self.run_with_description(self.server.https_url(path))
                self.assertIn(EXIT_RECORD, log, "the run went past the reachability check to a later exit")
                if path.endswith("proxy.xml"):
                    self.assertIn("Resource is unreachable: ProxyAuthRequired", log)
                else:
                    self.assertNotIn("Resource is unreachable", log)
                self.assertTrue(any(r.method == "HEAD" and r.path == path for r in self.server.requests))


if __name__ == "__main__":
    unittest.main()
