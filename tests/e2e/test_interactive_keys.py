"""The interactive installation walked with real key events typed on the Xvfb display
(xdotool), which Wine turns into WM_KEYDOWN, WM_CHAR and WM_KEYUP as it does a keyboard's,
rather than posted messages. A key that ends one page must never act on the next: every
page waits for the person after Enter, Space, an access key and a click. Every link the
mouse can open is reached with Tab and opened with Enter or Space."""
import time

from dialogs import window
from keyboard import Keyboard
from test_interactive import COMPLETE, ERROR_HELP, FOLDER, INCOMPLETE, TINSTALL, WELCOME, InteractiveCase


class KeyboardWalk(Keyboard, InteractiveCase):
    def test_enter_held_past_the_welcome_page_never_closes_the_complete_pane(self):
        self.start()
        welcome = self.x_window(WELCOME)
        time.sleep(3)  # the download has finished: the pages follow each other at once
        # Enter goes down on the welcome page and comes up only once the next page is there.
        self.xdotool("keydown", "--window", welcome, "Return")
        self.assert_waits(COMPLETE)
        complete = self.x_window(COMPLETE)
        self.xdotool("keyup", "--window", complete, "Return")
        self.assert_waits(COMPLETE)
        # Space pressed and released on the pane's Close button closes it.
        self.xdotool("key", "--window", complete, "space")
        code, log = self.finish()
        self.assertEqual(0, code, log[-4000:])
        self.assertEqual(1, log.count("Cancel is pushed, exit ShowDialogs"), log[-4000:])
        self.assertIn("of a key pressed before it appeared", log)
        self.assert_nothing_left(log, 0)

    def tap_on_the_welcome_page_then_the_complete_pane_waits(self, key):
        self.start()
        self.x_window(WELCOME)
        time.sleep(3)  # the download has finished: the pages follow each other at once
        self.type_keys(WELCOME, key)
        self.assert_waits(COMPLETE)
        self.type_keys(COMPLETE, "space")  # on the pane's Close button
        code, log = self.finish()
        self.assertEqual(0, code, log[-4000:])
        self.assertEqual(1, log.count("Cancel is pushed, exit ShowDialogs"), log[-4000:])

    def test_enter_tapped_on_the_welcome_page_leaves_the_complete_pane_waiting(self):
        self.tap_on_the_welcome_page_then_the_complete_pane_waits("Return")

    def test_space_tapped_on_the_install_button_leaves_the_complete_pane_waiting(self):
        self.tap_on_the_welcome_page_then_the_complete_pane_waits("space")

    def test_access_keys_and_enter_through_the_folder_page_then_the_complete_pane_waits(self):
        self.start()
        # Alt+C ticks "Change destination folder", Alt+I is Install.
        self.type_keys(WELCOME, "alt+c", "alt+i")
        self.assert_waits(FOLDER)
        self.type_keys(FOLDER, "Return")
        self.assert_waits(COMPLETE)
        # The focus is on Close: Enter closes the pane.
        self.type_keys(COMPLETE, "Return")
        code, log = self.finish()
        self.assertEqual(0, code, log[-4000:])
        self.assert_nothing_left(log, 0)

    def opened_links(self, since, count):
        """The links the installer opened since `since` (a log length), once there are `count`."""
        deadline = time.monotonic() + 20
        while True:
            log = self.prefix.read_log()[since:]
            opened = [line.split("Opening the link ", 1)[1].strip() for line in log.splitlines()
                      if "Opening the link " in line]
            if len(opened) >= count or time.monotonic() > deadline:
                return opened
            time.sleep(0.2)

    def test_links_are_reached_with_tab_and_opened_with_enter_or_space(self):
        cases = (
            # (test switch, page, keys from the page's first focus, links opened, words that close it)
            ("TEST_SETUPERROR_DIALOG", INCOMPLETE, ["Tab", "Return", "space"], 2, ["key", "esc"]),
            ("TEST_WELCOME_DIALOG", WELCOME, ["Tab", "Return", "Tab", "space"], 2, ["click", "1"]),
            # The connection-help dialog's address: Retry, Cancel, then the address.
            ("TEST_ERRORHELP_DIALOG", ERROR_HELP, ["Tab", "Tab", "Return", "space"], 2, ["click", "cancel"]),
        )
        for switch, title, keys, count, close in cases:
            with self.subTest(page=title):
                since = len(self.prefix.read_log())
                self.installer = self.prefix.start(TINSTALL, switch + "=1")
                self.type_keys(title, *keys)
                opened = self.opened_links(since, count)
                self.assertEqual(count, len(opened), opened)
                self.assertTrue(all(url.startswith("http") for url in opened), opened)
                self.walk(*window(title), *close, "gone")
                self.assertEqual(0, self.installer.wait(60))
                self.prefix.close_programs()
