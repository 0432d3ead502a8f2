"""Keys typed as a keyboard types them: real key events on the Xvfb display
(xdotool), which Wine turns into WM_KEYDOWN, WM_CHAR and WM_KEYUP as it does a
keyboard's, rather than posted messages. For test cases that have a prefix
(self.prefix), its display (self.display), a dialog driver (self.driver) and
`walk` (InteractiveCase)."""
import subprocess
import time

from dialogs import DriverError, window

# How long a page must stay up untouched after it appears: a key left over from the page
# before closed the completion pane 30-300 ms after it appeared.
STAYS_UP = 2.0
XDOTOOL_BOUND = 20


class Keyboard:
    def xdotool(self, *args):
        done = subprocess.run(["xdotool", *args], env={"DISPLAY": self.display.name}, capture_output=True,
                              text=True, timeout=XDOTOOL_BOUND)
        self.assertEqual(0, done.returncode, "xdotool %s: %s" % (" ".join(args), done.stderr))
        return done.stdout

    def x_window(self, title):
        """The X window of the top-level Wine window titled `title`, once the driver saw it up."""
        self.walk(*window(title, timeout=180))
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % title],
                                   env={"DISPLAY": self.display.name}, capture_output=True, text=True,
                                   timeout=XDOTOOL_BOUND).stdout.split()
            if found:
                return found[-1]
            time.sleep(0.2)
        self.fail("no X window titled %r" % title)

    def type_keys(self, title, *keys):
        """Types `keys` as a keyboard does: through the X server to the window with the focus."""
        self.xdotool("windowfocus", self.x_window(title))
        for key in keys:
            self.xdotool("key", key)

    def assert_waits(self, title):
        """The page titled `title` appears and is still up STAYS_UP seconds later."""
        self.walk(*window(title, timeout=180))
        time.sleep(STAYS_UP)
        try:
            self.driver.controls(*window(title, timeout=1))
        except DriverError as e:
            self.fail("%s closed by itself: %s\n%s" % (title, e, self.prefix.read_log()[-3000:]))
