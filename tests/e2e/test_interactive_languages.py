"""The dialogs in the user's language under Wine: every test switch shows its dialog
and exits 0; /lang=1041 shows Japanese dialogs; /lang=1031 /h shows the usage box in
German. Pictures go to build/results/pictures/<test>."""
import os
import unittest

from dialogs import Driver, LOCALES, TEST_SWITCHES, has_locale, picture_dir, resource_text, show_test_switch, window
from program import TINSTALL
from wine_prefix import BUILD, WinePrefix, WineTestCase, windows_path

RUN_BOUND = 120


class LanguageDialogs(WineTestCase):
    def setUp(self):
        super().setUp()
        self.prefix.setup_gui()
        self.driver = Driver(self.prefix, picture_dir(self.id()))

    def test_every_test_switch_shows_its_dialog_and_exits_0(self):
        for switch, name, has, caption, close in TEST_SWITCHES:
            with self.subTest(switch=switch):
                code, controls = show_test_switch(self.prefix, self.driver, TINSTALL, switch, has, close,
                                                  picture=name)
                self.assertEqual(0, code)
                if caption:
                    self.assertEqual(resource_text("en", caption), controls[None]["title"])
                self.assertIn(switch + " enabled.", self.prefix.read_log())

    @unittest.skipUnless(has_locale(LOCALES[1041]), "no Japanese resources yet")
    def test_lang_1041_shows_japanese_dialogs(self):
        ja = LOCALES[1041]
        code, controls = show_test_switch(self.prefix, self.driver, TINSTALL, "TEST_WELCOME_DIALOG", 1025,
                                          ["click", "1"], lang=1041, picture="welcome ja")
        self.assertEqual(0, code)
        self.assertEqual(resource_text(ja, "T_WELCOME_CAPTION"), controls[None]["title"])
        self.assertEqual(resource_text(ja, "IDS_WELCOME_TITLE"), controls[1016]["text"])
        self.assertNotEqual(resource_text("en", "IDS_WELCOME_TITLE"), controls[1016]["text"])

    def test_lang_1031_usage_box_is_german(self):
        installer = self.prefix.start(TINSTALL, "/lang=1031", "/h")
        caption = resource_text("de", "IDS_ERROR_CAPTION")
        box = self.driver.controls(*window(caption, timeout=RUN_BOUND))
        self.assertEqual(resource_text("de", "IDS_USAGE") % windows_path(TINSTALL), box[65535]["text"])
        self.driver.picture(*window(caption), name="usage de")
        self.driver.run(*window(caption), "key", "enter", "gone")
        self.assertEqual(256 - 2, installer.wait(RUN_BOUND))

    def test_dialogs_follow_the_display_scaling(self):
        widths = {}
        for dpi in (96, 144, 192):
            with self.subTest(dpi=dpi):
                prefix = WinePrefix(self.display)
                try:
                    prefix.setup_gui(dpi=dpi)
                    driver = Driver(prefix, picture_dir(self.id()))
                    code, controls = show_test_switch(prefix, driver, TINSTALL, "TEST_WELCOME_DIALOG", 1025,
                                                      ["click", "1"], picture="welcome %d dpi" % dpi)
                finally:
                    prefix.close()
                self.assertEqual(0, code)
                left, _, right, _ = controls[None]["rect"]
                widths[dpi] = right - left
                banner = controls[2040]["rect"]
                self.assertGreater(banner[2] - banner[0], 0.9 * widths[dpi], "the banner spans the page")
        self.assertAlmostEqual(1.5, widths[144] / widths[96], delta=0.05, msg=widths)
        self.assertAlmostEqual(2.0, widths[192] / widths[96], delta=0.05, msg=widths)

    def test_welcome_page_by_keyboard_alone(self):
        installer = self.prefix.start(TINSTALL, "TEST_WELCOME_DIALOG=1")
        welcome = window(has=1025, cls="#32770", timeout=RUN_BOUND)
        label = self.driver.controls(*welcome)[1025]["text"]
        access_key = label[label.index("&") + 1].lower()
        # The access key ticks the box; Esc asks, Enter takes the question's default (No);
        # Enter on the page presses Install.
        self.driver.run(*welcome, "key", "alt+" + access_key, "expect", "1025", "checked",
                        "key", "esc", *window(resource_text("en", "IDS_SETUP_CAPTION")), "key", "enter", "gone",
                        *welcome, "expect", "1025", "checked", "key", "enter", "gone")
        self.assertEqual(0, installer.wait(RUN_BOUND))
