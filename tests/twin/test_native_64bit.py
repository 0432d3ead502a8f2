"""What only the 64-bit twin shows: the installer as a native 64-bit process, the
branches that the product (a 32-bit process) never takes. It installs the 64-bit
runtime, registered in the 64-bit registry view and downloaded into its own
folder, offers no verify page, and ignores the browsers' restart flags. Run with TDS_BUILD_DIR naming the twin's build (scripts/test)."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "e2e"))
from dialogs import window  # noqa: E402
from program import BITS, EXIT_RECORD, RUNTIME_KEY, TINSTALL, UNINSTALL_KEY  # noqa: E402
from served import ServedTestCase  # noqa: E402
from test_download import AU, DESCRIPTION_PATH, FULL, serve_packages  # noqa: E402
from test_interactive import COMPLETE, RUN_BOUND, WELCOME, InteractiveCase  # noqa: E402

PRODUCT_CODE_64 = "{D3E07B19-5C8A-4E21-B64F-8A86418040F0}"
NO_VERIFY_PAGE = "The installer is 64 bit, set bShowVerifyPage = FALSE"


class Twin(unittest.TestCase):
    def test_the_build_under_test_is_the_64_bit_twin(self):
        self.assertEqual(64, BITS, "run with TDS_BUILD_DIR naming the 64-bit twin's build")


class NativeSilentInstall(ServedTestCase):
    four_digit_ports = True

    @classmethod
    def serve(cls, server):
        serve_packages(cls.root, server, post_status=server.https_url("/ping"))
        server.add_rule("/ping", method="POST", body="<response/>")

    def test_installs_the_64_bit_runtime_in_the_64_bit_view_from_its_own_download_folder(self):
        self.prefix.set_description_url(self.server.https_url(DESCRIPTION_PATH))
        code, _ = self.prefix.run(TINSTALL, "/s", timeout=400)
        log = self.prefix.read_log()
        self.assertEqual(0, code, log[-4000:])
        self.assertIn(EXIT_RECORD + "0", log)
        self.assertIn(NO_VERIFY_PAGE, log)
        self.assertIn("\\Dovra\\Teko\\tre1.8.0_40_x64\\" + FULL, log, "the 64-bit runtime's download folder")
        self.assertEqual("26", self.prefix.reg_value(RUNTIME_KEY, "BuildNumber", 64))
        self.assertIsNone(self.prefix.reg_value(RUNTIME_KEY, "BuildNumber", 32), "nothing in the 32-bit view")
        self.assertIsNotNone(self.prefix.reg_query(UNINSTALL_KEY + PRODUCT_CODE_64, view=64))
        self.assertTrue(os.path.exists(self.prefix.c("Program Files", "Teko", "tre1.8.0_40", "release")))
        self.assertFalse(os.path.exists(self.prefix.c("Program Files (x86)", "Teko", "tre1.8.0_40")))
        # The auto-update component is a 32-bit package on every width.
        self.assertEqual("2.8.40.26", self.prefix.reg_value(r"HKLM\SOFTWARE\TekoSoft\Auto Update", "AUVersion", 32))
        pings = [r.body.decode("latin-1") for r in self.server.requests
                 if r.method == "POST" and r.path == "/ping" and r.header("User-Agent") == "tupdate"]
        self.assertEqual(1, len(pings))
        self.assertIn("<evar4>amd64</evar4><evar5>amd64</evar5>", pings[0], "a 64-bit process on 64-bit Windows")


class NativeCompletion(InteractiveCase):
    """A native 64-bit process neither offers the verify page nor a browser restart: the
    restart flags that the runtime package left are not its business and stay."""

    def test_complete_pane_offers_no_verify_page_and_ignores_the_restart_flags(self):
        self.prefix.import_reg('[HKEY_LOCAL_MACHINE\\SOFTWARE\\TekoSoft]\n"IERESTART"="1"\n"FIREFOXRESTART"="1"\n',
                               view=64)
        self.start()
        self.walk(*window(WELCOME, timeout=120), "click", "1")
        complete = self.driver.controls(*window(COMPLETE, timeout=RUN_BOUND))
        self.assertFalse(complete[3039]["visible"], "no verify sentence")
        self.assertFalse(complete[3044]["visible"], "no restart box")
        self.walk(*window(COMPLETE), "click", "cancel", "gone")
        code, log = self.finish()
        self.assertEqual(0, code, log[-4000:])
        self.assertIn(NO_VERIFY_PAGE, log)
        self.assertIn("The installer is 64 bit online, set bShowVerifyPage = FALSE", log)
        self.assertNotIn("restart flag is set", log)
        for name in ("IERESTART", "FIREFOXRESTART"):
            self.assertEqual("1", self.prefix.reg_value(r"HKLM\SOFTWARE\TekoSoft", name, 64), name + " stays")
        self.assertNotIn("will be closed", log, "no browser is closed")
        self.assert_nothing_left(log, 0)


if __name__ == "__main__":
    unittest.main()
