"""The end of an interactive installation: the completion panes that the installed
runtime's deployment library asks for (its double answers as each test says and
records every request), walked with Next, Back and Close by the dialog driver, and
the restore or reset of hidden security prompts carried out afterwards. Pictures of
the panes go to build/results/pictures/<test>."""
import os
import shutil
import struct

from dialogs import resource_text, window
from wine_prefix import BUILD, wait_until, windows_path
from test_interactive import COMPLETE, RUN_BOUND, WELCOME, InteractiveCase

PLUGIN = resource_text("en", "T_PLUGIN_CAPTION")
RESTORE = resource_text("en", "T_RESTORE_CAPTION")


def request(kind, value):
    """The 44-byte request record of query `kind` in hex, as the double records it."""
    flags = [1 if kind == k else 0 for k in (1, 2, 3, 4)]
    return struct.pack("<11i", 44, 4, 0, 0, 0, 2, *flags, value).hex()


def call(kind, value):
    return "runtime=yes request=%s count=1" % request(kind, value)


class DeployCase(InteractiveCase):
    """An interactive installation whose runtime's deployment library double answers
    from C:\\deploy.ini and records to C:\\deploy_calls.log."""

    def setUp(self):
        super().setUp()
        self.settings = self.prefix.c("deploy.ini")
        self.record = self.prefix.c("deploy_calls.log")
        self.prefix.env["TDS_DEPLOY_SETTINGS"] = r"C:\deploy.ini"
        self.prefix.env["TDS_DEPLOY_RECORD"] = r"C:\deploy_calls.log"

    def answers(self, **answers):
        with open(self.settings, "w") as f:
            f.write("[answers]\n" + "".join("%s=%d\n" % item for item in answers.items()))

    def calls(self):
        if not os.path.exists(self.record):
            return []
        with open(self.record) as f:
            return f.read().splitlines()

    def install_to_first_pane(self, title):
        self.start()
        self.walk(*window(WELCOME, timeout=120), "click", "1")
        return self.driver.controls(*window(title, timeout=RUN_BOUND))


class CompletionPanes(DeployCase):
    def test_plugin_restore_complete_with_back_and_reset_when_unticked(self):
        self.answers(query1=0, query2=1)
        plugin = self.install_to_first_pane(PLUGIN)
        self.assertEqual(resource_text("en", "T_PLUGIN_TITLE"), plugin[5001]["text"])
        records = self.walk(*window(PLUGIN), *self.driver.picture_words("1 plug-in disabled"), "click", "1",
                            *window(RESTORE), "controls", *self.driver.picture_words("2 restore prompts"),
                            "click", "1", *window(COMPLETE), "controls",
                            *self.driver.picture_words("3 complete"), "click", "1029",
                            *window(RESTORE), "click", "1029", *window(PLUGIN), "click", "1",
                            *window(RESTORE), "check", "6001", "off", "click", "1",
                            *window(COMPLETE), "click", "cancel", "gone")
        restore, complete = [{c["id"]: c for c in r["controls"]} for r in records if r["cmd"] == "controls"]
        self.assertTrue(restore[1029]["visible"], "Back on the restore pane after the plug-in pane")
        self.assertTrue(restore[6001]["checked"], "the box starts ticked")
        self.assertTrue(complete[1029]["visible"], "Back on the complete pane")
        self.assertFalse(complete[3039]["visible"], "no verify sentence after the plug-in pane")

        code, log = self.finish()
        self.assertEqual(0, code, log[-4000:])
        self.assertEqual([call(1, 0), call(2, 30), call(4, 0)], self.calls())
        self.assertIn("Adding TekoPlugin pane. It will be shown.", log)
        self.assertIn("Adding  RestoreSecurity pane. It will be shown.", log)
        self.assertIn("Checkbox for restoreSecurityPrompts is NOT selected. Calling deploy to "
                      "doResetUserPreviousDecisions...", log)
        self.assertNotIn("Executor.exec()", log.split("The Setup Complete dialog is closed")[-1],
                         "no verify page opens")
        self.assert_nothing_left(log, 0)

    def test_only_hidden_prompts_two_panes_and_clear_when_ticked(self):
        self.answers(query1=1, query2=1)
        restore = self.install_to_first_pane(RESTORE)
        self.assertFalse(restore[1029]["visible"], "no Back on the first pane")
        records = self.walk(*window(RESTORE), "click", "1", *window(COMPLETE), "controls", "click", "1029",
                            *window(RESTORE), "click", "1", *window(COMPLETE), "click", "cancel", "gone")
        complete = {c["id"]: c for c in [r for r in records if r["cmd"] == "controls"][0]["controls"]}
        self.assertTrue(complete[1029]["visible"])
        code, log = self.finish()
        self.assertEqual(0, code, log[-4000:])
        self.assertEqual([call(1, 0), call(2, 30), call(3, 30)], self.calls())
        self.assertNotIn("Adding TekoPlugin pane", log)
        self.assert_nothing_left(log, 0)

    def test_library_that_fails_leaves_only_the_complete_pane(self):
        self.answers(query1=0, query2=1, **{"return": 0})
        complete = self.install_to_first_pane(COMPLETE)
        self.assertFalse(complete[1029]["visible"], "no panes before it")
        self.walk(*window(COMPLETE), "click", "cancel", "gone")
        code, log = self.finish()
        self.assertEqual(0, code, log[-4000:])
        self.assertEqual([call(1, 0), call(2, 30)], self.calls())
        self.assertIn("ERROR: RegisterDeployEx call failed", log)
        self.assertNotIn("Adding TekoPlugin pane", log)
        self.assertNotIn("RestoreSecurity pane", log)


VERIFY_PAGE = "https://www.teko.example/verify9/?src=install"
QUESTION = resource_text("en", "IDS_RESTART_BROWSER_CAPTION")


class BrowserRestart(DeployCase):
    """The restart flags and the browsers' registrations in the registry view of the 32-bit
    installer, with browser doubles running and a double of the desktop shell that records
    what it was asked to open."""

    def setUp(self):
        super().setUp()
        self.browsers = self.prefix.c("browsers.record")
        self.prefix.env["TDS_FIXTURE_RECORD"] = r"C:\browsers.record"
        self.prefix.env["TDS_TEST_DESKTOP_SHELL"] = windows_path(os.path.join(BUILD, "fake_shell.exe"))
        self.prefix.import_reg(r"""
[HKEY_LOCAL_MACHINE\SOFTWARE\TekoSoft]
"IERESTART"="1"
"FIREFOXRESTART"="1"

[HKEY_LOCAL_MACHINE\SOFTWARE\Mozilla\Mozilla Firefox]
"CurrentVersion"="52.0"

[HKEY_LOCAL_MACHINE\SOFTWARE\Mozilla\Mozilla Firefox\52.0\Main]
"Install Directory"="C:\\Firefox"

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\IEXPLORE.EXE]
@="C:\\IE\\iexplore.exe"
""")
        # The registered browsers are the doubles at the registered paths; the same
        # doubles where they were built are programs of the same name elsewhere.
        doubles = os.path.join(BUILD, "doubles")
        registered = {}
        for browser, folder in (("iexplore", "IE"), ("firefox", "Firefox")):
            os.makedirs(self.prefix.c(folder), exist_ok=True)
            registered[browser] = self.prefix.c(folder, browser + ".exe")
            shutil.copyfile(os.path.join(doubles, browser, browser + ".exe"), registered[browser])
        self.ie = [self.start_double(registered["iexplore"], "--windows", "2"),
                   self.start_double(registered["iexplore"])]
        self.firefox = self.start_double(registered["firefox"])
        self.strangers = [self.start_double(os.path.join(doubles, browser, browser + ".exe"))
                          for browser in ("iexplore", "firefox")]
        self.assertEqual(5, self.record_text().count("started"), self.record_text())

    def start_double(self, program, *args):
        """Starts a browser double once it has recorded its start. On a loaded machine Wine now
        and then loses a start (the child dies while it initialises): such a start is made again."""
        for _ in range(3):
            started = self.record_text().count("started")
            process = self.prefix.start(program, *args)
            if wait_until(lambda: self.record_text().count("started") > started):
                return process
            process.kill()
            process.wait(30)
        self.fail("%s never started: %s" % (program, self.record_text()))

    def record_text(self):
        if not os.path.exists(self.browsers):
            return ""
        with open(self.browsers, encoding="latin-1") as f:
            return f.read()

    def flags(self):
        return [name for name in ("IERESTART", "FIREFOXRESTART")
                if self.prefix.reg_value(r"HKLM\SOFTWARE\TekoSoft", name) is not None]

    def test_accepted_restart_closes_and_reopens_firefox_first(self):
        complete = self.install_to_first_pane(COMPLETE)
        self.assertTrue(complete[3044]["visible"] and complete[3044]["checked"], "the restart box, ticked")
        self.assertTrue(complete[3043]["visible"], "the note to save one's work")
        self.assertFalse(complete[3039]["visible"], "no verify sentence when browsers restart")
        self.walk(*window(COMPLETE), *self.driver.picture_words("complete with restart"), "click", "cancel", "gone")
        code, log = self.finish()
        self.assertEqual(0, code, log[-4000:])
        self.assertEqual([], self.flags(), "both flags deleted")
        for process in self.ie + [self.firefox]:
            self.assertEqual(3, process.wait(30), "each browser ended on the close request")
        for process in self.strangers:
            self.assertIsNone(process.poll(), "a program of the same name elsewhere runs on")
        record = self.record_text()
        self.assertEqual(4, record.count("close request"), record)
        firefox = record.find("program=C:\\Firefox\\firefox.exe\nargs= -new-window " + VERIFY_PAGE)
        ie = record.find("program=C:\\IE\\iexplore.exe\nargs= " + VERIFY_PAGE)
        self.assertNotEqual(-1, firefox, record)
        self.assertNotEqual(-1, ie, record)
        self.assertLess(firefox, ie, "Firefox is opened again first")
        self.assertLess(record.rfind("close request"), firefox, "closed before anything is opened")
        self.assertIn("The installer will restart browser", log)

    def test_unticked_restart_asks_and_cancel_deletes_the_flags_only(self):
        self.install_to_first_pane(COMPLETE)
        self.walk(*window(COMPLETE), "check", "3044", "off", "click", "cancel")
        text = self.driver.controls(*window(QUESTION, cls="#32770"))[65535]["text"]
        self.assertEqual(resource_text("en", "IDS_RESTART_BROWSER"), text)
        self.driver.picture(*window(QUESTION, cls="#32770"), name="restart question")
        self.walk(*window(QUESTION, cls="#32770"), "click", "cancel", "gone")
        code, log = self.finish()
        self.assertEqual(0, code, log[-4000:])
        self.assertEqual([], self.flags(), "both flags deleted")
        record = self.record_text()
        self.assertNotIn("close request", record)
        self.assertNotIn("program=", record)
        self.assertNotIn("The installer will restart browser", log)
        for process in self.ie + [self.firefox]:
            self.assertIsNone(process.poll(), "the browsers still run")
