"""The interactive installation under Wine and Xvfb against the fixture update server,
walked by the dialog driver as a person would: the welcome page, the download, the
progress dialog while Windows Installer works, the completion page; the Change Folder
page with the folder browser and Back; the cancel questions; the error page of a
refused runtime package; the connection-help dialog with Retry and Cancel. Every run
is bounded and every dialog it opens is closed; pictures of the dialogs passed go to
build/results/pictures/<test>."""
import os

from dialogs import Driver, DriverError, picture_dir, resource_text, window
from program import AU_KEY, EXIT_RECORD, PROGRAM_FILES, RUNTIME_DOWNLOAD_FOLDER, RUNTIME_KEY, TINSTALL
from served import HOST_NAMES, UpdateServer, ServedTestCase, free_four_digit_port
from test_download import AU, DESCRIPTION_PATH, FULL, description, serve_packages, working_folder_files

# The whole installation takes seconds; this only ends a broken run.
RUN_BOUND = 300

WELCOME = resource_text("en", "T_WELCOME_CAPTION")
DOWNLOAD = resource_text("en", "T_DOWNLOAD_CAPTION")
FOLDER = resource_text("en", "T_FOLDER_CAPTION")
PROGRESS = resource_text("en", "T_PROGRESS_CAPTION")
COMPLETE = resource_text("en", "T_COMPLETE_CAPTION")
INCOMPLETE = resource_text("en", "T_ERROR_CAPTION")
ERROR_HELP = resource_text("en", "T_ERROR_HELP_CAPTION")
QUESTION = resource_text("en", "IDS_SETUP_CAPTION")


def shell_code(code):
    """An exit code as the shell sees it (its low byte)."""
    return code & 0xFF


class InteractiveCase(ServedTestCase):
    four_digit_ports = True

    @classmethod
    def serve(cls, server):
        serve_packages(cls.root, server, post_status=server.https_url("/ping"))

    def setUp(self):
        self.server.clear_rules()
        self.server.add_rule("/ping", method="POST", body="<response/>")
        self.server.clear_requests()
        super().setUp()
        self.prefix.setup_gui()
        self.prefix.set_description_url(self.server.https_url(DESCRIPTION_PATH))
        self.driver = Driver(self.prefix, picture_dir(self.id()))
        teko = os.path.join(self.prefix.local_low, "Dovra", "Teko")
        self.flag = os.path.join(teko, "TEKO_INSTALL_FLAG")
        self.packages = [os.path.join(teko, RUNTIME_DOWNLOAD_FOLDER, FULL), os.path.join(teko, "AU", AU)]

    def start(self, *args):
        self.installer = self.prefix.start(TINSTALL, *args)

    def finish(self):
        """Waits for the installer's end; returns (exit code as the shell sees it, log)."""
        return self.installer.wait(RUN_BOUND), self.prefix.read_log()

    def walk(self, *words):
        return self.driver.run(*words, timeout=RUN_BOUND)

    def final_pings(self):
        return [r.body.decode("latin-1") for r in self.server.requests
                if r.method == "POST" and r.path == "/ping" and r.header("User-Agent") == "tupdate"]

    def working_folder_files(self):
        """The files of the run's working folder by name, with their paths."""
        return working_folder_files(self.prefix)

    def assert_nothing_left(self, log, code):
        self.assertIn(EXIT_RECORD + str(code), log, "the final clean-up ran")
        for path in self.packages + [self.flag]:
            self.assertFalse(os.path.exists(path), path)
        self.assertEqual({}, self.working_folder_files(), "the working folder goes in the clean-up")
        self.assertIsNone(self.prefix.reg_value(r"HKLM\SOFTWARE\TekoSoft", "InstallStatus"))


class InteractiveInstall(InteractiveCase):
    def test_whole_installation_with_no_arguments(self):
        # Slow packages keep the download dialog up long enough to watch it (about 15 s).
        self.server.add_rule("/ESD/" + FULL, delay=0.1, chunk=2048)
        self.server.add_rule("/ESD/" + AU, delay=0.25, chunk=32768)
        self.start()
        welcome = self.driver.controls(*window(WELCOME, timeout=120))
        self.assertEqual(resource_text("en", "IDS_WELCOME_TITLE"), welcome[1016]["text"])
        self.assertFalse(welcome[1025]["checked"])
        self.assertTrue(welcome[1]["enabled"])
        records = self.walk(*window(WELCOME), *self.driver.picture_words("1 welcome"), "click", "1",
                            *window(DOWNLOAD, timeout=60), *self.driver.picture_words("2 download"),
                            "controls", "sample", "1006", "--timeout", "120",
                            *window(PROGRESS, timeout=120), "sample", "4005", "--timeout", "120",
                            *window(COMPLETE, timeout=120), *self.driver.picture_words("4 complete"), "controls")
        download = {c["id"]: c for c in [r for r in records if r["cmd"] == "controls"][0]["controls"]}
        self.assertEqual((0, 100), (download[1006]["min"], download[1006]["max"]))
        self.assertIn("www.teko.example", download[1014]["text"], "the home page link")
        download_positions, progress_positions = [r["positions"] for r in records if r["cmd"] == "sample"]
        # The bar shows the progress of the current file: it starts again for the second package.
        self.assertGreater(len(set(download_positions) - {0}), 1, "the download bar moved: %s" % download_positions)
        self.assertTrue(all(0 <= p <= 100 for p in download_positions), download_positions)
        self.assertGreater(max(progress_positions, default=0), 0,
                           "the progress bar moved while Windows Installer worked: %s" % progress_positions)
        complete = {c["id"]: c for c in records[-1]["controls"]}
        self.assertEqual(resource_text("en", "IDS_SETUP_COMPLETE_LINE"), complete[3037]["text"])
        self.walk(*window(COMPLETE), "click", "cancel", "gone")

        code, log = self.finish()
        self.assertEqual(0, code, log[-4000:])
        self.assertEqual("26", self.prefix.reg_value(RUNTIME_KEY, "BuildNumber"))
        self.assertTrue(os.path.exists(self.prefix.c(PROGRAM_FILES, "Teko", "tre1.8.0_40", "release")))
        self.assertEqual("2.8.40.26", self.prefix.reg_value(AU_KEY, "AUVersion", 32))
        pings = self.final_pings()
        self.assertEqual(1, len(pings), "one final ping")
        self.assertIn("<products>;tre|0~32bit</products>", pings[0])
        self.assert_nothing_left(log, 0)

    def test_changed_folder_is_where_the_runtime_goes_and_back_keeps_the_box_ticked(self):
        chosen = r"C:\Teko Here"
        os.makedirs(self.prefix.c("Teko Here"))
        self.start()
        self.walk(*window(WELCOME, timeout=120), "check", "1025", "on", "click", "1")
        folder = self.driver.controls(*window(FOLDER, timeout=120))
        self.assertEqual("C:\\%s\\Teko\\tre1.8.0_40\\" % PROGRAM_FILES, folder[1034]["text"], "the proposed folder")
        self.assertTrue(folder[1029]["visible"])
        self.walk(*window(FOLDER), "click", "1029", "gone")
        self.assertTrue(self.driver.controls(*window(WELCOME))[1025]["checked"], "Back keeps the box ticked")
        records = self.walk(*window(WELCOME), "click", "1", *window(FOLDER), "click", "1028",
                            "browse", chosen, "control", "1034", *self.driver.picture_words("3 change folder"),
                            "click", "1", *window(COMPLETE, timeout=120), "click", "cancel", "gone")
        shown = [r for r in records if r["cmd"] == "control"][0]["control"]["text"]
        self.assertEqual(chosen, shown.rstrip("\\"), "the chosen folder is shown")

        code, log = self.finish()
        self.assertEqual(0, code, log[-4000:])
        self.assertIn("Selected Folder: " + chosen, log)
        self.assertEqual(chosen + "\\", self.prefix.reg_value(RUNTIME_KEY + r"\MSI", "INSTALLDIR"))
        self.assertTrue(os.path.exists(self.prefix.c("Teko Here", "release")))
        self.assertFalse(os.path.exists(self.prefix.c(PROGRAM_FILES, "Teko", "tre1.8.0_40", "release")))
        self.assert_nothing_left(log, 0)


class InteractiveCancel(InteractiveCase):
    def question(self):
        """The cancel question's text."""
        return self.driver.controls(*window(QUESTION, cls="#32770"))[65535]["text"]

    def test_welcome_cancel_asks_no_keeps_the_page_yes_declines(self):
        self.start()
        self.walk(*window(WELCOME, timeout=120))
        # A package is asked for once the description is read and the pings are on.
        self.assertIsNotNone(self.server.wait_for_request(lambda r: r.path.startswith("/ESD/"), timeout=120),
                             "the download went on behind the welcome page")
        self.walk(*window(WELCOME), "click", "cancel")
        self.assertEqual(resource_text("en", "IDS_CANCEL_QUESTION") % "1.8.0_40", self.question())
        self.driver.picture(*window(QUESTION), name="cancel question")
        self.walk(*window(QUESTION), "click", "no", "gone", *window(WELCOME), "key", "esc",
                  *window(QUESTION), "click", "yes", "gone")
        code, log = self.finish()
        self.assertEqual(shell_code(-65), code, log[-4000:])
        self.assertIn("Download Cancelled by User", log)
        # The page's "decline" is what holds the ping back: the counters count the
        # attempt and the visitor is forgotten, but nothing is sent.
        self.assertTrue("INFO: No pings: decline" in log, log[-4000:])
        self.assertEqual([], self.final_pings())
        self.assertEqual("0x1", self.prefix.reg_value(r"HKLM\Software\TreMetrics", "InstallAttempts", 32))
        self.assertIsNone(self.prefix.reg_value(r"HKLM\SOFTWARE\TekoSoft\Teko Update\Policy", "VisitorId"))
        self.assert_nothing_left(log, -65)

    def test_cancel_during_the_download_is_reported_as_a_cancel_not_a_decline(self):
        self.server.add_rule("/ESD/" + FULL, delay=0.1, chunk=256)  # the download lasts
        self.start()
        self.walk(*window(WELCOME, timeout=120), "click", "1", *window(DOWNLOAD, timeout=60), "click", "cancel",
                  *window(QUESTION), "click", "yes", "gone")
        code, log = self.finish()
        self.assertEqual(shell_code(-65), code, log[-4000:])
        self.assertFalse("No pings: decline" in log, log[-4000:])
        pings = self.final_pings()
        self.assertEqual(1, len(pings), log[-4000:])
        self.assertIn("<evar24>882</evar24>", pings[0])
        self.assertIn("<products>;tre|-65~32bit</products>", pings[0])
        self.assert_nothing_left(log, -65)

    def test_change_folder_cancel_exits_minus_20_and_a_second_welcome_cancel_exits_0(self):
        self.start()
        self.walk(*window(WELCOME, timeout=120), "check", "1025", "on", "click", "1",
                  *window(FOLDER, timeout=120), "click", "cancel", *window(QUESTION), "click", "yes", "gone")
        code, log = self.finish()
        self.assertEqual(shell_code(-20), code, log[-4000:])
        self.assertIn("The user cancelled from Change Folder dialog.", log)
        self.assertIsNone(self.prefix.reg_value(RUNTIME_KEY, "BuildNumber"), "nothing was installed")
        self.assert_nothing_left(log, -20)

        self.prefix.close_programs()
        self.start()
        self.walk(*window(WELCOME, timeout=120), "check", "1025", "on", "click", "1",
                  *window(FOLDER, timeout=120), "click", "1029", *window(WELCOME), "click", "cancel",
                  *window(QUESTION), "click", "yes", "gone")
        code, log = self.finish()
        self.assertEqual(0, code, log[-4000:])
        self.assertIn("The user cancelled from Welcome dialog.", log)
        self.assertIsNone(self.prefix.reg_value(RUNTIME_KEY, "BuildNumber"), "nothing was installed")

    def test_cancel_while_the_description_downloads_ends_quietly_as_a_cancel(self):
        # The description comes slowly: the welcome page comes after its 30 s wait, while the
        # description still downloads.
        self.server.add_rule(DESCRIPTION_PATH, method="GET", delay=2.0, chunk=4)
        self.start()
        self.walk(*window(WELCOME, timeout=120), "click", "cancel", *window(QUESTION), "click", "yes", "gone")
        try:
            error_box = self.driver.controls(*window(resource_text("en", "IDS_ERROR_CAPTION"), timeout=5))
        except DriverError:
            error_box = None
        if error_box is not None:
            self.walk(*window(resource_text("en", "IDS_ERROR_CAPTION")), "key", "enter", "gone")
            self.fail("an error after the confirmed cancel: " + error_box[65535]["text"])
        code, log = self.finish()
        self.assertEqual(shell_code(-65), code, log[-4000:])
        self.assertIn("Download Cancelled by User", log)
        # Pings are switched on only by a description, so this run sends none.
        self.assertEqual([], self.final_pings())
        self.assert_nothing_left(log, -65)

    def test_refused_runtime_package_shows_the_error_page_with_its_code(self):
        for lang, locale in ((None, "en"), ("1031", "de")):
            with self.subTest(locale=locale):
                self.prefix.env["TDS_TEST_FAIL_INSTALL"] = "1"
                self.start(*(["/lang=" + lang] if lang else []))
                welcome = resource_text(locale, "T_WELCOME_CAPTION")
                incomplete = resource_text(locale, "T_ERROR_CAPTION")
                records = self.walk(*window(welcome, timeout=120), "click", "1",
                                    *window(incomplete, timeout=180), "controls",
                                    *self.driver.picture_words("error page " + locale))
                page = {c["id"]: c for c in records[-2]["controls"]}
                self.assertEqual(resource_text(locale, "IDS_ERROR_CODE") % 1603, page[3071]["text"])
                self.walk(*window(incomplete), "key", "esc", "gone")
                code, log = self.finish()
                self.assertEqual(shell_code(1603), code, log[-4000:])
                # The failure record quotes the command line Windows Installer was given (the
                # last record: the runs share one log); any language but English adds its transform.
                given = [line for line in log.splitlines() if "MsiInstallProduct(" in line]
                self.assertTrue(given, log[-4000:])
                if lang:
                    self.assertIn(" TRANSFORMS=:%s" % lang, given[-1])
                else:
                    self.assertNotIn("TRANSFORMS", given[-1])
                self.assert_nothing_left(log, 1603)
                self.prefix.close_programs()


class PlainHttpPackageFolder(InteractiveCase):
    def test_nothing_is_fetched_from_it_not_even_the_promotional_picture(self):
        # The description names the packages' folder over plain HTTP: the picture of the
        # welcome page, fetched from there before the packages, is refused like them.
        self.server.add_rule(DESCRIPTION_PATH, body=description(self.server.http_url("/ESD")))
        self.start()
        error = resource_text("en", "IDS_ERROR_CAPTION")
        box = self.driver.controls(*window(error, cls="#32770", timeout=120))
        self.assertIn("Download failed: from=" + self.server.http_url("/ESD"), box[65535]["text"])
        self.walk(*window(error, cls="#32770"), "key", "enter", "gone")
        code, log = self.finish()
        self.assertEqual(shell_code(-65), code, log[-4000:])
        self.assertEqual([], [r for r in self.server.requests if r.scheme == "http"], "nothing over plain HTTP")
        self.assertIn("only HTTPS addresses may be fetched, not plain HTTP", log)
        self.assert_nothing_left(log, -65)


class PageThatCannotBeShown(InteractiveCase):
    """TDS_TEST_FAIL_DIALOGS makes the test build fail to create the dialogs it names, as
    when Windows refuses one: a page that is not there never answers for the person."""

    def test_welcome_page_that_fails_first_or_after_back_ends_the_run_as_a_failure(self):
        self.prefix.env["TDS_TEST_FAIL_DIALOGS"] = "110"
        self.start()
        # The download fails: its error box says so (the person cancelled nothing).
        self.walk(*window(resource_text("en", "IDS_ERROR_CAPTION"), cls="#32770", timeout=120), "key", "enter",
                  "gone")
        code, log = self.finish()
        self.assertEqual(shell_code(-65), code, log[-4000:])
        self.assertIn("The welcome page could not be shown (result -1)", log)
        self.assertNotIn("Download Cancelled by User", log)
        self.prefix.close_programs()

        self.prefix.env["TDS_TEST_FAIL_DIALOGS"] = "110@2"
        self.start()
        self.walk(*window(WELCOME, timeout=120), "check", "1025", "on", "click", "1",
                  *window(FOLDER, timeout=120), "click", "1029", "gone")
        code, log = self.finish()
        self.assertEqual(shell_code(-20), code, log[-4000:])
        self.assertIn("The welcome page could not be shown (result -1)", log)
        self.assertIsNone(self.prefix.reg_value(RUNTIME_KEY, "BuildNumber"), "nothing was installed")
        self.assert_nothing_left(log, -20)

    def test_connection_help_dialog_that_fails_ends_with_minus_1_instead_of_asking_again(self):
        self.prefix.env["TDS_TEST_FAIL_DIALOGS"] = "109"
        self.prefix.set_description_url("https://%s:%d%s" % (HOST_NAMES[0], free_four_digit_port(),
                                                             DESCRIPTION_PATH))
        self.start()
        # Counted as Retry, the failed dialog went round the check for ever.
        code = self.installer.wait(90)
        log = self.prefix.read_log()
        self.assertEqual(shell_code(-1), code, log[-4000:])
        self.assertEqual(1, log.count("The connection-help dialog could not be shown (result -1)"), log[-4000:])


class ConnectionHelp(InteractiveCase):
    def test_cancel_exits_minus_1_and_retry_goes_on_once_the_server_listens(self):
        port = free_four_digit_port()
        self.prefix.set_description_url("https://%s:%d%s" % (HOST_NAMES[0], port, DESCRIPTION_PATH))
        self.start()
        help_dialog = self.driver.controls(*window(ERROR_HELP, timeout=120))
        self.assertEqual(resource_text("en", "IDS_CONNECTION_SETTINGS"), help_dialog[204]["text"])
        self.assertIn("teko.example", help_dialog[205]["text"], "the help address")
        self.driver.picture(*window(ERROR_HELP), name="connection help")
        self.walk(*window(ERROR_HELP), "click", "cancel", "gone")
        code, log = self.finish()
        self.assertEqual(shell_code(-1), code, log[-4000:])

        self.prefix.close_programs()
        self.start()
        # Retry while nothing listens asks again.
        self.walk(*window(ERROR_HELP, timeout=120), "click", "1", "gone", *window(ERROR_HELP, timeout=120))
        late = UpdateServer(root=self.root, ca=self.ca, https_port=port, http_port=free_four_digit_port()).start()
        self.addCleanup(late.stop)
        self.walk(*window(ERROR_HELP), "click", "1", "gone", *window(WELCOME, timeout=120), "click", "cancel",
                  *window(QUESTION), "click", "yes", "gone")
        code, log = self.finish()
        self.assertEqual(shell_code(-65), code, "the installation went on to the download: " + log[-4000:])
