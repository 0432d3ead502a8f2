"""The installer's options under Wine: the command line, the install
configuration file named by INSTALLCFG and the runtime configuration file left
by an earlier installation, and how their errors end the run."""
import os
import shutil
import unittest

from test_first_stages import TINSTALL, records
from wine_prefix import WineTestCase

LOAD_FAILED = "Error occurred while loading configuration settings. Exiting installer."
MIB = 1048576


class Configuration(WineTestCase):
    def setUp(self):
        super().setUp()
        self.runtime_file = self.prefix.c("ProgramData", "Corvane", "Teko", "teko.settings.cfg")
        self.flag_folder = os.path.join(self.prefix.local_low, "Dovra")

    def write(self, path, data):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)

    def messages(self):
        return [r[4] for r in records(self.prefix.read_log())]

    def assert_options_refused(self, code, messages):
        self.assertEqual(176, code)  # -80 as the shell sees it
        self.assertEqual(LOAD_FAILED, messages[-1])
        self.assertFalse(any(m.startswith("Wrapper exit code") for m in messages), "no final clean-up on -80")
        self.assertFalse(os.path.exists(self.flag_folder), "the run stopped before the flag stage")

    def test_on_off_values_are_compared_exactly(self):
        code, _ = self.prefix.run(TINSTALL, "/s", "INSTALL_SILENT=enable")
        messages = self.messages()
        self.assert_options_refused(code, messages)
        self.assertIn("Loading arg INSTALL_SILENT=enable failed with 313", messages)
        self.assertIn("Unable to install Teko\r\n\r\nThere are errors in the following switches:\r\n"
                      "\"INSTALL_SILENT=enable\";.\r\n\r\nCheck that the commands are valid and try again.",
                      messages)
        self.assertFalse(os.path.exists(self.runtime_file), "nothing is written")

    def test_errors_of_the_options_are_in_the_language_windows_chooses_for_the_program(self):
        # The options, which may name the UI language, are still being read: the texts are
        # those of the user's UI language, which Wine takes from LANG.
        self.prefix.env["LANG"] = self.prefix.env["LC_ALL"] = "de_DE.UTF-8"
        code, _ = self.prefix.run(TINSTALL, "/s", "INSTALL_SILENT=enable")
        messages = self.messages()
        self.assert_options_refused(code, messages)
        german = [m for m in messages if m.startswith("Teko kann nicht installiert werden\r\n\r\n"
                                                       "Die folgenden Schalter enthalten Fehler:\r\n"
                                                       "\"INSTALL_SILENT=enable\";.")]
        self.assertEqual(1, len(german), messages)

    def test_bad_line_of_the_install_configuration_file_is_named(self):
        self.write(self.prefix.c("cfg", "setup.cfg"), b"EULA=1\nX=1\nSTATIC=1\n")
        code, _ = self.prefix.run(TINSTALL, "/s", r"INSTALLCFG=C:\cfg\setup.cfg")
        messages = self.messages()
        self.assert_options_refused(code, messages)
        self.assertIn("Unable to install Teko\r\n\r\nConfiguration file C:\\cfg\\setup.cfg is malformed in line 2."
                      "\r\nCheck data and formatting of the file.", messages)
        self.assertFalse(os.path.exists(self.runtime_file))

    def test_runtime_file_of_an_earlier_installation_is_read(self):
        self.write(self.runtime_file, b"eula=1\r\n")
        code, _ = self.prefix.run(TINSTALL, "/s", "/h")
        self.assertEqual(254, code)
        messages = self.messages()
        working = [m for m in messages if m.startswith("|------!!!!Working config!!!!")]
        self.assertEqual(1, len(working), messages)
        self.assertIn("\r\nEULA = 1\r\n", working[0])
        self.assertIn("\r\nCMDLINE = EULA=\"1\"\r\n", working[0])
        self.assertEqual("Wrapper exit code: -2", messages[-1])
        with open(self.runtime_file, "rb") as f:
            self.assertEqual(b"eula=1\r\n", f.read(), "the file is only read before the installation")

    def test_runtime_file_reached_through_a_link_or_owned_by_a_user_is_ignored(self):
        # Wine shows a Unix symbolic link as a plain file or folder, never as a reparse
        # point; the installer sees where the link leads instead.
        planted = self.prefix.c("users", "Public", "planted")
        self.write(os.path.join(planted, "Teko", "teko.settings.cfg"), b"eula=1\r\n")
        corvane = self.prefix.c("ProgramData", "Corvane")
        teko = os.path.join(corvane, "Teko")

        def link_the_file():
            os.makedirs(teko)
            os.symlink(os.path.join(planted, "Teko", "teko.settings.cfg"), self.runtime_file)

        def link_the_makers_folder():
            os.symlink(planted, corvane)

        def write_the_file():
            # Without the test build's trust in the Wine user, the user owns every file.
            self.write(self.runtime_file, b"eula=1\r\n")
            del self.prefix.env["TDS_TEST_TRUSTED_OWNER"]

        cases = [
            ("the file is a link", link_the_file, "\\Corvane\\Teko\\teko.settings.cfg leads to "),
            ("the maker's folder is a link", link_the_makers_folder, "\\Corvane leads to "),
            ("the owner is a user", write_the_file, "\\Corvane owned by S-1-5-21-0-0-0-1000"),
        ]
        for what, plant, reason in cases:
            with self.subTest(what):
                if os.path.islink(corvane):
                    os.remove(corvane)
                elif os.path.exists(corvane):
                    shutil.rmtree(corvane)
                if os.path.exists(self.prefix.log_path):
                    os.remove(self.prefix.log_path)
                plant()
                code, _ = self.prefix.run(TINSTALL, "/s", "/h")
                self.assertEqual(254, code)
                messages = self.messages()
                warnings = [m for m in messages if m.startswith("The runtime configuration file is ignored: ")]
                self.assertEqual(1, len(warnings), messages)
                self.assertIn(reason, warnings[0])
                working = [m for m in messages if m.startswith("|------!!!!Working config!!!!")]
                self.assertEqual(1, len(working), messages)
                self.assertNotIn("EULA = 1", working[0], "the file was not read")

    def test_install_configuration_file_of_1_mib_is_too_long(self):
        path = self.prefix.c("cfg", "big.cfg")
        for size, expected in ((MIB, 176), (MIB - 1, 254)):
            with self.subTest(size=size):
                line = b"\nEULA=1\n"
                self.write(path, b"#" * (size - len(line)) + line)
                self.assertEqual(size, os.path.getsize(path))
                code, _ = self.prefix.run(TINSTALL, "/s", "/h", r"INSTALLCFG=C:\cfg\big.cfg")
                self.assertEqual(expected, code)
                messages = self.messages()
                too_long = ("Unable to install Teko\r\n\r\nConfiguration file C:\\cfg\\big.cfg is too long."
                            "\r\nCheck that the file is correct.")
                if expected == 176:
                    self.assertIn(too_long, messages)
                    self.assertIn("Install Configuration file import failed with 315", messages)
                    self.assertEqual(LOAD_FAILED, messages[-1])
                else:
                    self.assertNotIn(too_long, messages)
                    self.assertEqual("Wrapper exit code: -2", messages[-1])
                os.remove(self.prefix.log_path)

    def test_configuration_error_test_switch_exits_0_without_clean_up(self):
        code, _ = self.prefix.run(TINSTALL, "/s", "TEST_CONFIG_FILE_ERRORS=313")
        self.assertEqual(0, code)
        messages = self.messages()
        self.assertIn("TEST_CONFIG_FILE_ERRORS enabled.", messages)
        self.assertIn("Show error 313", messages)
        self.assertEqual("Unable to install Teko\r\n\r\nConfiguration file <path_to_config_file> is malformed in "
                         "line <line number>.\r\nCheck data and formatting of the file.", messages[-1])
        self.assertFalse(os.path.exists(self.flag_folder))


if __name__ == "__main__":
    unittest.main()
