"""The program users get, run as they run it: the very build/win32/tinstall.exe that
ships (no test hooks) under Wine's WoW64, against the fixture update server behind
the maker's host names on the standard ports, with nothing set in the registry: it
fetches the description from its built-in address and installs the maker's packages
of this build (tests/fixtures/release), whose digests it carries (served.MakerServer)."""
import glob
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from dialogs import Driver, picture_dir, resource_text, window  # noqa: E402
from keyboard import Keyboard  # noqa: E402
from served import PRODUCT_DESCRIPTION_PATH, RELEASE, MakerServer  # noqa: E402
from wine_prefix import Display, WinePrefix, wait_until  # noqa: E402

PRODUCT = os.path.join(ROOT, "build", "win32", "tinstall.exe")
FULL, AU = "tre1.8.0_40full.msi", "au.msi"
RUNTIME_KEY = r"HKLM\SOFTWARE\TekoSoft\Teko Runtime Environment\1.8.0_40"
AU_KEY = r"HKLM\SOFTWARE\TekoSoft\Auto Update"
EXIT_RECORD = "Wrapper exit code: "
RUN_BOUND = 400

WELCOME = resource_text("en", "T_WELCOME_CAPTION")
COMPLETE = resource_text("en", "T_COMPLETE_CAPTION")
ERROR_CAPTION = resource_text("en", "IDS_ERROR_CAPTION")


def read(path):
    with open(path, "rb") as f:
        return f.read()


@unittest.skipIf(os.environ.get("TDS_NO_32BIT"), "this kernel runs no 32-bit programs")
class ShippedInstaller(Keyboard, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.maker = MakerServer().__enter__()
        cls.server = cls.maker.server
        cls.display = Display()

    @classmethod
    def tearDownClass(cls):
        cls.display.close()
        cls.maker.__exit__(None, None, None)

    def setUp(self):
        self.server.clear_rules()
        self.maker.answer_pings()
        self.server.clear_requests()
        self.prefix = WinePrefix(self.display)
        # The product trusts no test owner: under Wine every file is the Wine user's, and the
        # shipped program sees that user as what it is, not as an administrator.
        del self.prefix.env["TDS_TEST_TRUSTED_OWNER"]
        teko = os.path.join(self.prefix.local_low, "Dovra", "Teko")
        self.flag = os.path.join(teko, "TEKO_INSTALL_FLAG")
        self.downloads = {FULL: os.path.join(teko, "tre1.8.0_40", FULL), AU: os.path.join(teko, "AU", AU)}
        self.runtime_dir = self.prefix.c("Program Files (x86)", "Teko", "tre1.8.0_40")

    def tearDown(self):
        self.prefix.close()

    def run_product(self, *args):
        code, _ = self.prefix.run(PRODUCT, *args, timeout=RUN_BOUND)
        return code, self.prefix.read_log()

    def working_folders(self):
        return glob.glob(self.prefix.c("windows", "Temp", "tinstall-*"))

    def assert_nothing_left(self, log, code):
        self.assertIn(EXIT_RECORD + str(code), log, "the final clean-up ran")
        for path in list(self.downloads.values()) + [self.flag]:
            self.assertFalse(os.path.exists(path), path)
        self.assertEqual([], self.working_folders(), "the working folder goes in the clean-up")
        self.assertIsNone(self.prefix.reg_value(r"HKLM\SOFTWARE\TekoSoft", "InstallStatus", 32))

    def test_silent_installation_from_the_built_in_address(self):
        code, log = self.run_product("/s")
        self.assertEqual(0, code, log[-4000:])
        self.assertIn(("GET", PRODUCT_DESCRIPTION_PATH, "update.teko.example"),
                      [(r.method, r.path, r.header("Host")) for r in self.server.requests],
                      "the description from the built-in address, on the standard port")
        # The 32-bit runtime, where a 32-bit program's installation puts it.
        self.assertEqual("26", self.prefix.reg_value(RUNTIME_KEY, "BuildNumber", 32))
        self.assertIsNone(self.prefix.reg_value(RUNTIME_KEY, "BuildNumber", 64))
        self.assertTrue(os.path.exists(os.path.join(self.runtime_dir, "release")))
        self.assertEqual("2.8.40.26", self.prefix.reg_value(AU_KEY, "AUVersion", 32))
        taureg = self.prefix.c("Program Files (x86)", "Common Files", "Teko", "Teko Update", "taureg.log")
        self.assertIn(" -r tre 1.8.0_40-b26", read(taureg).decode("latin-1"))
        pings = self.maker.pings()
        self.assertEqual(1, len(pings), "one final ping")
        for field in ("<evar26>0</evar26>", "<evar4>i586</evar4>", "<products>;tre|0~32bit</products>"):
            self.assertIn(field, pings[0])
        self.assert_nothing_left(log, 0)

    def test_download_only_leaves_the_maker_s_packages_as_they_came(self):
        code, log = self.run_product("-download")
        self.assertEqual(0, code, log[-4000:])
        for name, path in self.downloads.items():
            self.assertEqual(read(os.path.join(RELEASE, name)), read(path), name)
        self.assertIsNone(self.prefix.reg_value(RUNTIME_KEY, "BuildNumber", 32), "nothing installed")
        self.assertFalse(os.path.exists(self.flag))

    def test_usage_box_then_exit_minus_2(self):
        installer = self.prefix.start(PRODUCT, "/h")
        driver = Driver(self.prefix, picture_dir(self.id()))
        controls = driver.controls(*window(ERROR_CAPTION, cls="#32770", timeout=120))
        self.assertIn("Usage: ", controls[65535]["text"])
        driver.run(*window(ERROR_CAPTION, cls="#32770"), "click", "ok", "gone", timeout=60)
        self.assertEqual(256 - 2, installer.wait(RUN_BOUND))
        self.assertIn(EXIT_RECORD + "-2", self.prefix.read_log())

    def test_option_it_cannot_load_ends_the_run_with_minus_80(self):
        code, log = self.run_product("/s", "INSTALL_SILENT=enable")
        self.assertEqual(256 - 80, code, log[-4000:])
        self.assertIn("Loading arg INSTALL_SILENT=enable failed with 313", log)
        self.assertNotIn(EXIT_RECORD, log, "no final clean-up on -80")
        # (A run of the test before may still be heard on its way out: only this run's own requests count.)
        self.assertEqual([], [r.path for r in self.server.requests
                              if r.path == PRODUCT_DESCRIPTION_PATH or r.path.startswith("/ESD/")
                              or r.method == "POST"], "nothing fetched, nothing sent")

    def test_cut_package_is_refused_and_nothing_is_left(self):
        whole = read(os.path.join(RELEASE, FULL))
        self.server.add_rule("/ESD/" + FULL, body=whole[:len(whole) // 2])
        code, log = self.run_product("/s")
        self.assertEqual(256 - 64, code, log[-4000:])
        self.assertIn("tre1.8.0_40full.msi\" file failed: expected=", log)
        self.assertIsNone(self.prefix.reg_value(RUNTIME_KEY, "BuildNumber", 32), "nothing installed")
        self.assertIsNone(self.prefix.reg_value(AU_KEY, "AUVersion", 32))
        self.assert_nothing_left(log, -64)

    def test_interactive_installation_walked_by_keyboard_to_the_complete_pane(self):
        self.prefix.setup_gui()
        self.driver = Driver(self.prefix, picture_dir(self.id()))
        installer = self.prefix.start(PRODUCT)
        self.x_window(WELCOME)
        self.driver.picture(*window(WELCOME), name="welcome")
        self.type_keys(WELCOME, "alt+i")  # Install
        self.assert_waits(COMPLETE)
        self.driver.picture(*window(COMPLETE), name="complete")
        self.type_keys(COMPLETE, "Return")  # the focus is on Close
        self.assertEqual(0, installer.wait(RUN_BOUND))
        log = self.prefix.read_log()
        self.assertEqual("26", self.prefix.reg_value(RUNTIME_KEY, "BuildNumber", 32))
        self.assertTrue(wait_until(lambda: not self.working_folders(), seconds=10))
        self.assert_nothing_left(log, 0)

    def walk(self, *words):
        return self.driver.run(*words, timeout=RUN_BOUND)


if __name__ == "__main__":
    unittest.main()
