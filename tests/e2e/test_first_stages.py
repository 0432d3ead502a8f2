"""The installer's first stages, run for real under Wine: usage, the
installation-in-progress flag, free disk space, and the log they leave."""
import contextlib
import os
import re
import subprocess
import tempfile
import unittest

from program import TINSTALL
from served import ServedTestCase
from wine_prefix import BUILD, USER, WINE_USER_SID, wait_until

FLAG_HOLDER = os.path.join(BUILD, "flag_holder.exe")
RECORD = re.compile(
    r"\[(\d{4})/(\d\d)/(\d\d) (\d\d):(\d\d):(\d\d)\.(\d{3}), tinstall\.exe \(PID: \d+, TID: \d+\), "
    r"([^:\]]+):(\d+) \(([^)]*)\)\]\r\n\t(TRACE|INFO|WARNING|ERROR): (.*?)\r\n(?=\[|$)", re.S)
IN_PROGRESS = ("Another Teko installation is in progress. You must complete that installation "
               "before you can run this installer.")
PROFILE_LIST = r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\ProfileList"


def records(log):
    """The log as (file, line, function, level, message) tuples; the whole text must be records."""
    found = list(RECORD.finditer(log))
    assert sum(len(m.group(0)) for m in found) == len(log), "log holds text outside records:\n" + log
    return [(m.group(8), int(m.group(9)), m.group(10), m.group(11), m.group(12)) for m in found]


class FirstStages(ServedTestCase):
    @classmethod
    def serve(cls, server):
        # Runs that go past the usage stage ask the description's address first (over
        # HTTPS, as every address the installer fetches).
        with open(os.path.join(cls.root, "description.xml"), "w") as f:
            f.write("<teko-update/>\n")

    def answer_description(self):
        self.prefix.set_description_url(self.server.https_url("/description.xml"))

    def setUp(self):
        super().setUp()
        self.flag = os.path.join(self.prefix.local_low, "Dovra", "Teko", "TEKO_INSTALL_FLAG")

    def test_usage_exits_minus_2_through_the_final_clean_up(self):
        code, _ = self.prefix.run(TINSTALL, "/s", "/h")
        self.assertEqual(254, code)  # -2 as the shell sees it
        log = records(self.prefix.read_log())
        self.assertEqual(("logit.cpp", log[-1][1], "logit", "INFO", "Wrapper exit code: -2"), log[-1])
        self.assertFalse(os.path.exists(self.flag), "the flag is released at exit")

    def test_second_installer_refuses_while_the_flag_is_held_and_runs_once_the_holder_is_killed(self):
        holder = self.prefix.start(FLAG_HOLDER)
        self.assertTrue(wait_until(lambda: os.path.exists(self.flag)), "holder never took the flag")

        code, _ = self.prefix.run(TINSTALL, "/s", "/h")
        self.assertEqual(255, code)  # -1: refused before the usage stage
        log = records(self.prefix.read_log())
        self.assertEqual(("INFO", IN_PROGRESS), log[-1][3:])
        self.assertFalse(any(r[4].startswith("Wrapper exit code") for r in log), "no final clean-up on -1")
        self.assertTrue(os.path.exists(self.flag), "the holder's flag is left alone")

        holder.kill()  # the Wine process dies without any clean-up of its own
        holder.wait(10)
        self.assertTrue(wait_until(lambda: not os.path.exists(self.flag)), "a killed holder left its flag behind")
        code, _ = self.prefix.run(TINSTALL, "/s", "/h")
        self.assertEqual(254, code)
        self.assertEqual("Wrapper exit code: -2", records(self.prefix.read_log())[-1][4])

    def test_a_flag_file_that_another_program_holds_stops_no_installer(self):
        """Any program of the user, a low-integrity one included, can hold the flag's file in
        LocalLow: the flag that counts is the installers' own, so the run goes on."""
        holder = self.prefix.start(FLAG_HOLDER, "--file")
        self.assertTrue(wait_until(lambda: os.path.exists(self.flag)), "holder never made the file")
        code, _ = self.prefix.run(TINSTALL, "/s", "/h")
        self.assertEqual(254, code)  # -2: past the flag, at the usage stage
        log = records(self.prefix.read_log())
        self.assertNotIn(("INFO", IN_PROGRESS), [r[3:] for r in log])
        self.assertEqual("Wrapper exit code: -2", log[-1][4])
        holder.kill()
        holder.wait(10)

    def test_too_little_free_space_on_the_user_data_drive_exits_minus_3(self):
        for size_mib, expected in ((14, 253), (17, None)):
            with self.subTest(size_mib=size_mib), self.small_user_data_drive(size_mib) as mount:
                self.answer_description()
                code, _ = self.prefix.run(TINSTALL, "/s")
                last = records(self.prefix.read_log())[-1][4]
                self.assertTrue(os.path.isdir(os.path.join(mount, "Dovra", "Teko")))
                if expected is not None:
                    self.assertEqual(expected, code)
                    self.assertEqual("Wrapper exit code: -3", last)
                else:
                    self.assertNotEqual(253, code)
                    self.assertNotEqual("Wrapper exit code: -3", last)

    def test_download_only_run_logs_the_disk_space_message(self):
        with self.small_user_data_drive(4):
            self.answer_description()
            code, _ = self.prefix.run(TINSTALL, "-download")
            self.assertEqual(253, code)
            messages = [r[4] for r in records(self.prefix.read_log())]
            self.assertIn("This machine does not have enough disk space to install this product.\r\n\r\n\r\n"
                          "Please resolve these issues before reinstalling this product.", messages)
            self.assertEqual("Wrapper exit code: -3", messages[-1])

    @contextlib.contextmanager
    def small_user_data_drive(self, size_mib):
        """Moves the user's profile, and with it the user data folder (AppData\\LocalLow), to
        drive S:, a tmpfs of `size_mib` MiB, as an administrator places profiles on another
        drive; yields the Unix path of the user data folder there. Mounting needs root: the test
        is skipped without it."""
        mount = tempfile.mkdtemp(prefix="tds-disk.")
        try:
            if subprocess.call(["mount", "-t", "tmpfs", "-o", "size=%dm" % size_mib, "tmpfs", mount],
                               stderr=subprocess.DEVNULL) != 0:
                self.skipTest("cannot mount a small file system here (needs root)")
            local_low = os.path.join(mount, "users", USER, "AppData", "LocalLow")
            os.makedirs(local_low)
            self.prefix.map_drive("S", mount)
            # Windows reads the profile's folder from ProfileImagePath; Wine builds it from
            # ProfilesDirectory and the user's name.
            self.prefix.reg_add(PROFILE_LIST, "ProfilesDirectory", "REG_EXPAND_SZ", r"S:\users")
            self.prefix.reg_add(PROFILE_LIST + "\\" + WINE_USER_SID, "ProfileImagePath", "REG_EXPAND_SZ",
                                "S:\\users\\" + USER)
            yield local_low
        finally:
            self.prefix.close_programs()
            subprocess.call(["umount", "-l", mount], stderr=subprocess.DEVNULL)
            os.rmdir(mount)

if __name__ == "__main__":
    unittest.main()
