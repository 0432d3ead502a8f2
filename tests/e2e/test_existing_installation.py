"""What the installer does about runtimes already on the machine and about the
Windows it runs on, run for real under Wine (silent runs of tinstall.exe)."""
import json
import os
import unittest

from program import PROGRAM_FILES
from test_first_stages import TINSTALL, records
from wine_prefix import WineTestCase, windows_path

RUNTIME_KEY = r"HKEY_LOCAL_MACHINE\SOFTWARE\TekoSoft\Teko Runtime Environment\1.8.0_40"


def runtime_registration(build, mode=None, home="C:\\\\%s\\\\Teko\\\\tre1.8.0_40" % PROGRAM_FILES):
    text = '[%s]\n"TekoHome"="%s"\n"BuildNumber"="%d"\n\n[%s\\MSI]\n"FullVersion"="1.8.0_40-b%02d"\n' % (
        RUNTIME_KEY, home, build, RUNTIME_KEY, build)
    if mode:
        text += '"MODE"="%s"\n' % mode
    return text


class ExistingInstallation(WineTestCase):
    def messages(self):
        return [r[4] for r in records(self.prefix.read_log())]

    def test_newer_build_of_this_release_ends_the_run_with_exit_0_and_touches_nothing(self):
        self.prefix.import_reg(runtime_registration(27))
        before = self.prefix.reg_query(RUNTIME_KEY + r"\MSI")
        code, _ = self.prefix.run(TINSTALL, "/s", "/h")
        self.assertEqual(0, code)
        messages = self.messages()
        self.assertIn("Existing build: 27 is newer than current build: 26", messages)
        self.assertEqual("A newer TRE  build already exists. Exit install", messages[-1])
        self.assertFalse(any(m.startswith("Wrapper exit code") for m in messages), "no final clean-up")
        self.assertEqual(before, self.prefix.reg_query(RUNTIME_KEY + r"\MSI"))
        teko = os.path.join(self.prefix.local_low, "Dovra", "Teko")
        self.assertEqual([], os.listdir(teko), "no flag, no download left behind")

    def test_static_copy_of_this_release_refuses_a_silent_non_static_installation(self):
        self.prefix.import_reg(runtime_registration(26, mode="S"))
        code, _ = self.prefix.run(TINSTALL, "/s", "/h")
        self.assertEqual(255, code)  # -1
        messages = self.messages()
        self.assertIn("Existing build: 26 is same/older than current build: 26", messages)
        self.assertFalse(any(m.startswith("Wrapper exit code") for m in messages), "no final clean-up")

    def test_same_build_that_windows_installer_does_not_know_is_left_and_the_run_goes_on(self):
        self.prefix.import_reg(runtime_registration(26))
        code, _ = self.prefix.run(TINSTALL, "/s", "/h")
        self.assertEqual(254, code)  # on to the usage stage
        self.assertEqual("Wrapper exit code: -2", self.messages()[-1])
        self.assertIsNotNone(self.prefix.reg_query(RUNTIME_KEY))

    def test_windows_xp_is_warned_about_and_the_run_goes_on(self):
        self.prefix.import_reg('[HKEY_CURRENT_USER\\Software\\Wine]\n"Version"="winxp64"\n')
        code, _ = self.prefix.run(TINSTALL, "/s", "/h")
        self.assertEqual(254, code)
        messages = self.messages()
        self.assertIn("This is an unsupported operationg system.", messages)
        self.assertEqual("Wrapper exit code: -2", messages[-1])

    def test_windows_7_is_not_warned_about(self):
        code, _ = self.prefix.run(TINSTALL, "/s", "/h")
        self.assertEqual(254, code)
        self.assertNotIn("This is an unsupported operationg system.", self.messages())

    def test_older_runtime_and_auto_update_versions_are_found_for_the_pings(self):
        self.prefix.import_reg(
            '[HKEY_LOCAL_MACHINE\\SOFTWARE\\TekoSoft\\Teko Runtime Environment\\1.7.0_80]\n"TekoHome"="C:\\\\tre7"\n')
        # The auto-update component is a 32-bit package whatever the installer's width.
        self.prefix.import_reg('[HKEY_LOCAL_MACHINE\\SOFTWARE\\TekoSoft\\Auto Update]\n"AUVersion"="2.8.35.0"\n',
                               view=32)
        code, _ = self.prefix.run(TINSTALL, "/s", "/h")
        self.assertEqual(254, code)
        messages = self.messages()
        self.assertIn("This is a Family Upgrade install", messages)
        self.assertNotIn("No Old TRE Version found\r\n", messages)
        self.assertNotIn("No Old AU Version found\r\n", messages)

    def test_clean_machine_has_no_older_versions(self):
        code, _ = self.prefix.run(TINSTALL, "/s", "/h")
        self.assertEqual(254, code)
        messages = self.messages()
        self.assertIn("No Old TRE Version found\r\n", messages)
        self.assertIn("No Old AU Version found\r\n", messages)
        self.assertNotIn("This is a Family Upgrade install", messages)



class InstalledSameBuild(WineTestCase):
    """A copy of this very build installed through Windows Installer is removed first."""

    def test_installed_copy_is_removed_with_msiexec_and_the_run_goes_on(self):
        from test_packages import PACKAGES
        with open(os.path.join(PACKAGES, "packages.json")) as f:
            default = json.load(f)["variants"]["default"]
        package = windows_path(os.path.join(default["dir"], "plain", "tre1.8.0_40full.msi"))
        code, out = self.prefix.run("msiexec", "/i", package, "/qn", timeout=180)
        self.assertEqual(0, code, out)
        uninstall_key = r"HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall" + "\\" + default["product_code"]
        self.assertIsNotNone(self.prefix.reg_query(RUNTIME_KEY))
        self.assertIsNotNone(self.prefix.reg_query(uninstall_key))

        code, _ = self.prefix.run(TINSTALL, "/s", "/h", timeout=240)
        self.assertEqual(254, code)  # removed, then on to the usage stage
        log = self.prefix.read_log()
        self.assertIn("Existing build: 26 is same/older than current build: 26", log)
        self.assertIn("msiexec.exe\" /x %s /qn" % default["product_code"], log)
        self.assertIsNone(self.prefix.reg_query(uninstall_key), "the product is gone")
        self.assertIsNone(self.prefix.reg_query(RUNTIME_KEY), "and so is its registration")


if __name__ == "__main__":
    unittest.main()
