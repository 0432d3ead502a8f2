"""The dialog driver under Wine against a target dialog of our own and against the
installer's usage box: it reads what a person would see, does what a person would
do (and nothing a person could not: a disabled button stays unpressed), chooses
folders in the folder browser and saves pictures. Also proves the prefix's GUI
set-up: captions, CJK glyphs and the display's scaling."""
import os
import tempfile

from dialogs import Driver, DriverError, picture_dir, window
from program import TINSTALL
from wine_prefix import BUILD, WinePrefix, WineTestCase

TARGET = os.path.join(BUILD, "dialog_target.exe")
TITLE = "Driver Target"
QUESTION = "Target question"
# The driver and the target dialog start in a second or two; this bounds a broken run.
RUN_BOUND = 90


class DialogDriverTest(WineTestCase):
    def setUp(self):
        super().setUp()
        self.prefix.setup_gui()
        self.driver = Driver(self.prefix, picture_dir(self.id()))

    def start_target(self, *args, prefix=None):
        """Starts the target dialog; returns a function that waits for its end and returns (exit code, record)."""
        prefix = prefix or self.prefix
        output = tempfile.NamedTemporaryFile(prefix="tds-target.", delete=False).name
        self.addCleanup(os.unlink, output)
        process = prefix.start(TARGET, *args, output=output)

        def finish():
            code = process.wait(RUN_BOUND)
            with open(output, "rb") as f:
                lines = f.read().decode("utf-8", "replace").splitlines()
            return code, dict(line.split("=", 1) for line in lines if "=" in line)
        return finish

    def test_reads_and_drives_controls_and_answers_a_message_box(self):
        finish = self.start_target()
        target = window(TITLE)
        controls = self.driver.controls(*target)
        self.assertEqual("Driver Target", controls[None]["title"])
        self.assertFalse(controls[1025]["checked"])
        self.assertEqual((0, 100), (controls[4005]["min"], controls[4005]["max"]))
        self.assertFalse(controls[1030]["enabled"])
        self.assertEqual("&Tick me", controls[1025]["text"])

        records = self.driver.run(*target, "check", "1025", "on", "settext", "1034", "typed text",
                                  *self.driver.picture_words("target"))
        self.assertTrue(records[1]["control"]["checked"])
        self.assertEqual("typed text", records[2]["control"]["text"])
        picture = records[-1]
        left, top, right, bottom = records[0]["window"]["rect"]
        self.assertEqual((right - left, bottom - top), (picture["width"], picture["height"]))
        self.assertGreater(picture["colours"], 8, "the picture shows the dialog, not an empty area")

        with self.assertRaises(DriverError, msg="a state that does not come is reported"):
            self.driver.run(*target, "expect", "1030", "enabled", "--timeout", "0.3")
        with self.assertRaises(DriverError, msg="a disabled button cannot be pressed"):
            self.driver.run(*target, "click", "1030")
        with self.assertRaises(DriverError, msg="a missing control is reported"):
            self.driver.run(*target, "click", "4242")

        # Cancel asks; No keeps the dialog; Esc asks again; Yes ends it.
        self.driver.run(*target, "click", "cancel")
        question = self.driver.controls(*window(QUESTION))
        self.assertEqual("Leave the target?", question[65535]["text"])
        self.driver.picture(*window(QUESTION), name="question")
        self.driver.run(*window(QUESTION), "click", "no", "gone", *target, "key", "esc",
                        *window(QUESTION), "click", "yes", "gone")
        code, record = finish()
        self.assertEqual(2, code)
        self.assertEqual({"result": "2", "checked": "1", "edit": "typed text"},
                         {k: record[k] for k in ("result", "checked", "edit")})

    def test_chooses_a_folder_in_the_folder_browser_and_presses_enter(self):
        os.makedirs(self.prefix.c("Chosen folder", "inner"))
        finish = self.start_target()
        records = self.driver.run(*window(TITLE), "click", "1028", "browse", r"C:\Chosen folder\inner",
                                  "control", "1034", "key", "enter")
        self.assertEqual("#32770", records[2]["browser"]["class"])
        self.assertEqual(r"C:\Chosen folder\inner", records[3]["control"]["text"])
        code, record = finish()
        self.assertEqual((1, r"C:\Chosen folder\inner"), (code, record["edit"]))

    def test_samples_a_moving_progress_bar(self):
        finish = self.start_target()
        positions = self.driver.run(*window(TITLE), "sample", "4005", "--timeout", "2")[-1]["positions"]
        self.assertGreater(len(positions), 2, positions)
        self.assertEqual(sorted(positions), positions, "the bar only moves forward")
        self.driver.run(*window(TITLE), "click", "ok")
        self.assertEqual(1, finish()[0])

    def test_times_out_when_no_window_comes(self):
        with self.assertRaises(DriverError) as raised:
            self.driver.run(*window("No such window", timeout=0.5))
        self.assertIn("no such window came", str(raised.exception))

    def glyphs(self, face, prefix=None):
        finish = self.start_target(face, prefix=prefix)
        Driver(prefix or self.prefix).run(*window(TITLE), "click", "ok")
        return finish()[1]["glyphs"]

    def test_cjk_text_shows_real_glyphs_in_the_faces_the_dialogs_ask_for(self):
        for face in ("MS UI Gothic", "Gulim", "SimSun", "PMingLiU", "Segoe UI", "Dovra Sans", "MS Shell Dlg"):
            with self.subTest(face=face):
                self.assertEqual("distinct", self.glyphs(face))
        # Without the set-up Wine draws empty boxes: the check above can fail.
        bare = WinePrefix(self.display)
        self.addCleanup(bare.close)
        self.assertEqual("same", self.glyphs("MS UI Gothic", prefix=bare))

    def test_log_pixels_scale_the_dialogs(self):
        def width(prefix):
            finish = self.start_target(prefix=prefix)
            left, _, right, _ = Driver(prefix).run(*window(TITLE), "click", "ok")[0]["window"]["rect"]
            finish()
            return right - left

        scaled = WinePrefix(self.display)
        self.addCleanup(scaled.close)
        scaled.setup_gui(dpi=144)
        ratio = width(scaled) / width(self.prefix)
        self.assertAlmostEqual(1.5, ratio, delta=0.1)

    def test_reads_and_closes_the_installers_usage_box(self):
        installer = self.prefix.start(TINSTALL, "/h")
        box = window("Error - Teko Installer")
        controls = self.driver.controls(*box)
        self.assertTrue(controls[65535]["text"].startswith("Usage: "), controls[65535]["text"])
        self.assertTrue(controls[1]["enabled"])
        self.driver.picture(*box, name="usage")
        self.driver.run(*box, "click", "ok", "gone")
        self.assertEqual(256 - 2, installer.wait(RUN_BOUND))
