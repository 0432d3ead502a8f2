"""The removal of out-of-date runtimes after an interactive installation, under Wine
against the fixture server, with real removals of older test runtimes (installed
first with msiexec). Wine has no HTML engine, so the removal pages are played by the
test build's scripted page host (TDS_TEST_REMOVAL_PAGES): it sends each page the
notifications the page would send and logs the script calls the dialogs make. The
latest-version document comes from the fixture server (TDS_TEST_LATEST_VERSIONS_URL).
Each run is checked on its exit code, the registry, the log and the final ping's list1."""
import json
import os
import re
import shutil
import unittest

from dialogs import window
from program import PACKAGES, TINSTALL
from test_interactive import COMPLETE, WELCOME, InteractiveCase
from wine_prefix import BUILD, windows_path

LATEST_PATH = "/applet/tekoLatestVersion.xml"
RUNTIMES = r"HKLM\SOFTWARE\TekoSoft\Teko Runtime Environment"
UNINSTALL = r"HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall"
# Families 1.6.0 to 1.8.0, each with a baseline above the older test runtimes; the
# 1.8.0 range leaves 1.8.0_05 out of the preselection.
LATEST = """<?xml version="1.0" encoding="UTF-8"?>
<treVersions>
  <family id="1.6.0"><latestVersion>1.6.0_91</latestVersion><baselineVersion>1.6.0_91</baselineVersion>
    <ranges><range><minVersion>1.6.0_10</minVersion><maxVersion>1.6.0_91</maxVersion></range></ranges></family>
  <family id="1.7.0"><latestVersion>1.7.0_76</latestVersion><baselineVersion>1.7.0_75</baselineVersion>
    <ranges><range><minVersion>1.7.0_10</minVersion><maxVersion>1.7.0_76</maxVersion></range></ranges></family>
  <family id="1.8.0"><latestVersion>1.8.0_40</latestVersion><baselineVersion>1.8.0_40</baselineVersion>
    <ranges><range><minVersion>1.8.0_11</minVersion><maxVersion>1.8.0_40</maxVersion></range></ranges></family>
</treVersions>
"""
# The whole list1 text: version tokens, then one status token.
GRAMMAR = re.compile(r"(untre~-?\d+~\d+\.\d+(\.\d+)?(_\d+)?:(32|64);)*uninstaller~ua(100|500|101|102)~XX")


def older(name):
    with open(os.path.join(PACKAGES, "packages.json")) as f:
        return json.load(f)["older"][name]


class RemovalCase(InteractiveCase):
    def setUp(self):
        super().setUp()
        self.server.add_rule(LATEST_PATH, body=LATEST)
        self.prefix.env["TDS_TEST_LATEST_VERSIONS_URL"] = self.server.https_url(LATEST_PATH, host="www.teko.example")

    def install_older(self, *names):
        for name in names:
            code, out = self.prefix.run("msiexec", "/i", windows_path(older(name)["msi"]), "/qn", timeout=180)
            self.assertEqual(0, code, out)
            self.assertTrue(self.registered(name), name)

    def registered(self, name):
        release, bits = name.split("-")
        return self.prefix.reg_query(RUNTIMES + "\\" + release, view=int(bits)) is not None

    def uninstall_key(self, name):
        return self.prefix.reg_query(UNINSTALL + "\\" + older(name)["product_code"], view=older(name)["bits"])

    def install(self, *steps, program=None, cwd=None):
        """An interactive installation whose removal pages get `steps`, of `program` (the built
        tinstall.exe by default) started in the folder `cwd`; returns (exit code, log, list1 or None)."""
        script = os.path.join(self.prefix.path, "removal-pages.txt")
        with open(script, "w") as f:
            f.write("\n".join(steps) + "\n")
        self.prefix.env["TDS_TEST_REMOVAL_PAGES"] = windows_path(script)
        if os.path.exists(self.prefix.log_path):
            os.remove(self.prefix.log_path)  # the log of this run only
        if program:
            self.installer = self.prefix.start(program, cwd=cwd)
        else:
            self.start()
        self.walk(*window(WELCOME, timeout=120), "click", "1", *window(COMPLETE, timeout=240), "click", "cancel",
                  "gone")
        code, log = self.finish()
        pings = self.final_pings()
        self.assertEqual(1, len(pings), "one final ping")
        found = re.search(r"<list1>(.*?)</list1>", pings[0])
        list1 = found.group(1) if found else None
        if list1 is not None:
            self.assertRegex(list1, "^" + GRAMMAR.pattern + "$")
        return code, log, list1


class RemovalOfOutOfDateRuntimes(RemovalCase):
    def test_uninstall_on_the_first_page_removes_both_out_of_date_runtimes(self):
        self.install_older("1.6.0_45-32", "1.7.0_51-32")
        # Started from Downloads, where any program of the user can save a MsiExec.exe, and
        # from a current folder holding one too: the removals must run Windows Installer's own.
        downloads = self.prefix.c("users", "root", "Downloads")
        current = self.prefix.c("users", "root", "current folder")
        for folder in (downloads, current):
            os.makedirs(folder, exist_ok=True)
            shutil.copy(os.path.join(BUILD, "exit_with.exe"), os.path.join(folder, "MsiExec.exe"))
        program = os.path.join(downloads, "tinstall.exe")
        shutil.copy(TINSTALL, program)
        record = self.prefix.c("msiexec-double.record")
        self.prefix.env["TDS_FIXTURE_RECORD"] = windows_path(record)
        code, log, list1 = self.install("tekoscrub.html|next", "tekoscrub_progress.html|next", program=program,
                                        cwd=current)
        self.assertEqual(0, code, log[-4000:])
        self.assertFalse(os.path.exists(record), "a MsiExec.exe of the user's folders ran")
        for name in ("1.6.0_45-32", "1.7.0_51-32"):
            self.assertFalse(self.registered(name), name + " registration is gone")
            self.assertIsNone(self.uninstall_key(name), name + " uninstall key is gone")
        self.assertIn("Out-of-date Teko versions detected: 2", log)
        self.assertIn("Scripted page tekoscrub_progress.html: setStatus('Teko(TM) 6 Update 45','1','2')", log)
        self.assertIn("Scripted page tekoscrub_progress.html: showProgressView(0)", log)
        self.assertIn("untre~0~1.6.0_45:32;", list1)
        self.assertIn("untre~0~1.7.0_51:32;", list1)
        self.assertTrue(list1.endswith("uninstaller~ua100~XX"), list1)

    def test_scan_code_and_a_failing_removal_after_back_drops_the_ticks(self):
        self.install_older("1.8.0_20-64", "1.7.0_51-64")
        # Registered, but unknown to Windows Installer: every code ends 1605.
        self.prefix.reg_add(RUNTIMES + r"\1.8.0_05", "TekoHome", "REG_SZ", r"C:\Program Files\Teko\tre1.8.0_05",
                            view=64)
        # Sorted: 1.7.0_51, 1.8.0_05 (not preselected), 1.8.0_20.
        code, log, list1 = self.install("tekoscrub.html|a,manageListLink",
                                        "tekoscrub_versions.html|checkbox_clicked,000|back",
                                        "tekoscrub.html|a,manageListLink",
                                        "tekoscrub_versions.html|checkbox_clicked,111|next",
                                        "tekoscrub_progress.html|a,viewListLink",
                                        "tekoscrub_complete.html|next")
        self.assertEqual(0, code, log[-4000:])
        self.assertEqual(2, log.count("Scripted page tekoscrub_versions.html: updateListItems('101');"),
                         "the list came back with the preselection")
        self.assertFalse(self.registered("1.8.0_20-64"), "found under its scan-form code")
        self.assertFalse(self.registered("1.7.0_51-64"))
        self.assertIn("Out-of-date Teko uninstall error: 1.8.0_05", log)
        self.assertIn("Scripted page tekoscrub_complete.html: addListItem('remainingList', 'Teko 8 Update 5 (64-bit)');",
                      log)
        self.assertIn("untre~0~1.7.0_51:64;untre~1605~1.8.0_05:64;untre~0~1.8.0_20:64;uninstaller~ua500~XX", list1)

    def test_a_removal_that_asks_for_a_restart_counts_as_removed(self):
        self.install_older("1.7.0_45-64")
        code, log, list1 = self.install("tekoscrub.html|next", "tekoscrub_progress.html|next")
        self.assertEqual(0, code, log[-4000:])
        self.assertFalse(self.registered("1.7.0_45-64"))
        self.assertIn("1.7.0_45 64bit successfully uninstalled", log)
        self.assertIn("Out-of-date Teko uninstall success: 1.7.0_45", log)
        self.assertEqual("untre~3010~1.7.0_45:64;uninstaller~ua500~XX", list1)

    def test_remind_me_later_and_an_empty_list_keep_everything(self):
        self.install_older("1.6.0_45-32", "1.8.0_25-64")
        kept = "untre~-20~1.6.0_45:32;untre~-20~1.8.0_25:64;uninstaller~ua101~XX"
        for steps, ignored in ((["tekoscrub.html|cancel"], True),
                               (["tekoscrub.html|a,manageListLink", "tekoscrub_versions.html|checkbox_clicked,00|next"],
                                False)):
            with self.subTest(steps=steps):
                self.server.clear_requests()
                code, log, list1 = self.install(*steps)
                self.assertEqual(0, code, log[-4000:])
                self.assertTrue(self.registered("1.6.0_45-32"))
                self.assertTrue(self.registered("1.8.0_25-64"))
                self.assertNotIn("Scripted page show tekoscrub_progress.html", log)
                self.assertEqual(ignored, "Setting isIgnoredByUser to: 1" in log)
                self.assertEqual(kept, list1)

    def test_rule_set_shows_the_information_page_only(self):
        self.install_older("1.6.0_45-32")
        rules = self.prefix.c("windows", "Dovra", "Teko", "Deployment")
        os.makedirs(rules, exist_ok=True)
        with open(os.path.join(rules, "DeploymentRuleSet.tkz"), "wb") as f:
            f.write(b"PK")
        code, log, list1 = self.install("tekoscrub_drs.html|next")
        self.assertEqual(0, code, log[-4000:])
        self.assertTrue(self.registered("1.6.0_45-32"), "nothing is removed")
        self.assertIn("Scripted page tekoscrub_drs.html: addListItem('Teko(TM) 6 Update 45');", log)
        self.assertIn("DRS detected, skipping out-of-date Teko uninstall", log)
        self.assertEqual("uninstaller~ua102~XX", list1)

    def test_a_page_that_fails_leaves_its_decisions_in_the_ping(self):
        # No step for the list page: the scripted host fails it as a broken page would fail.
        self.install_older("1.6.0_45-32")
        code, log, list1 = self.install("tekoscrub.html|a,manageListLink")
        self.assertEqual(0, code, log[-4000:])
        self.assertRegex(log, r"\(tscrub::runSequence\)\]\r?\n\tERROR: ")
        self.assertTrue(self.registered("1.6.0_45-32"))
        self.assertEqual("untre~-20~1.6.0_45:32;uninstaller~ua101~XX", list1, "kept, not secure")

    def test_unusable_document_skips_the_removal_with_an_error_record(self):
        # A missing document, a server that never answers (bounded wait), a malformed version text.
        self.install_older("1.6.0_45-32")
        malformed = '<treVersions><family id="1.6.0"><baselineVersion>new</baselineVersion></family></treVersions>'
        for answer in ({"status": 404}, {"hang": True, "stall_seconds": 60}, {"body": malformed}):
            with self.subTest(answer=answer):
                self.server.clear_rules()
                self.server.add_rule("/ping", method="POST", body="<response/>")
                self.server.add_rule(LATEST_PATH, **answer)
                self.server.clear_requests()
                code, log, list1 = self.install()
                self.assertEqual(0, code, log[-4000:])
                self.assertRegex(log, r"\(tscrub::runSequence\)\]\r?\n\tERROR: ")
                self.assertNotIn("Scripted page run", log)
                self.assertTrue(self.registered("1.6.0_45-32"))
                self.assertEqual("untre~-22~1.6.0_45:32;uninstaller~ua100~XX", list1)


if __name__ == "__main__":
    unittest.main()
