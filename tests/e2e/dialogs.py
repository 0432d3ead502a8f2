"""Walks the dialogs of a Windows program under Wine with the dialog driver
(tests/fixtures/dialog_driver, built as dialog_driver.exe): every call runs the
driver once in the program's prefix with a short script of commands and returns
its JSON records; a command that fails raises DriverError with the driver's
output. Pictures go to the test's folder under the results folder."""
import json
import os
import re

from wine_prefix import BUILD, ROOT, windows_path

DRIVER = os.path.join(BUILD, "dialog_driver.exe")
RESULTS = os.environ.get("TDS_RESULTS_DIR", os.path.join(ROOT, "build", "results"))


class DriverError(AssertionError):
    pass


def escape(text):
    """Non-ASCII characters as the driver's \\uXXXX escapes (UTF-16 code units)."""
    out = []
    for c in str(text):
        if ord(c) < 0x80:
            out.append(c)
        else:
            units = c.encode("utf-16-le")
            out.extend("\\u%02x%02x" % (units[i + 1], units[i]) for i in range(0, len(units), 2))
    return "".join(out)


def window(title=None, cls=None, has=None, timeout=30):
    """The driver's words that wait for a window and make it the current one."""
    words = ["wait", "--timeout", str(timeout)]
    if title is not None:
        words += ["--title", escape(title)]
    if cls is not None:
        words += ["--class", cls]
    if has is not None:
        words += ["--has", str(has)]
    return words


class Driver:
    def __init__(self, prefix, picture_dir=None):
        self.prefix = prefix
        self.picture_dir = picture_dir
        self.pictures = []

    def run(self, *words, timeout=120):
        """Runs one driver script; returns its records. Raises DriverError when a command failed."""
        code, out = self.prefix.run(DRIVER, *[escape(w) for w in words], timeout=timeout)
        records = [json.loads(line) for line in out.splitlines() if line.startswith("{")]
        if self.picture_dir:
            # What the driver saw, beside the pictures, for reading a failed run afterwards.
            os.makedirs(self.picture_dir, exist_ok=True)
            with open(os.path.join(self.picture_dir, "driver.jsonl"), "a") as f:
                f.write("".join(json.dumps(r) + "\n" for r in records))
        if code != 0 or not records or not records[-1].get("ok"):
            raise DriverError("dialog driver exit %d:\n%s" % (code, out))
        return records

    def controls(self, *selector, timeout=30):
        """The controls of the window `selector` chooses, by id: {id: record}; the window record under None."""
        records = self.run(*selector, "controls", timeout=timeout + 30)
        controls = {c["id"]: c for c in records[-1]["controls"]}
        controls[None] = records[-1]["window"]
        return controls

    def text(self, *selector, control):
        return self.run(*selector, "control", str(control))[-1]["control"]["text"]

    def picture_words(self, name):
        """The words that save the current window as `name`.png in the picture folder."""
        if not self.picture_dir:
            return []
        os.makedirs(self.picture_dir, exist_ok=True)
        path = os.path.join(self.picture_dir, re.sub(r"[^\w.-]", "_", name) + ".png")
        self.pictures.append(path)
        return ["picture", windows_path(path)]

    def picture(self, *selector, name):
        """Saves the window `selector` chooses; returns the driver's picture record (or None without a folder)."""
        words = self.picture_words(name)
        return self.run(*selector, *words)[-1] if words else None


def picture_dir(test_id):
    """The folder for the pictures of one test: build/results/pictures/<test>."""
    return os.path.join(RESULTS, "pictures", test_id.split(".", 1)[-1])


RESOURCES = os.path.join(ROOT, "resources")
# The UI languages of the product by language id, with their resource folders.
LOCALES = {1033: "en", 1031: "de", 1034: "es", 1036: "fr", 1040: "it", 1041: "ja", 1042: "ko", 1046: "pt_BR",
           1053: "sv", 2052: "zh_CN", 1028: "zh_TW"}


def has_locale(locale):
    return os.path.exists(os.path.join(RESOURCES, locale, "strings.rc"))


def resource_text(locale, name):
    """The text of string `name` (IDS_...) or dialog text `name` (T_...) in `locale`'s resource
    files, as the program shows it; None when the language lacks it."""
    for file_name, pattern in (("strings.rc", r'^\s*%s\s+"((?:[^"]|"")*)"\s*$'),
                               ("dialogs.rc", r'^#define\s+%s\s+"((?:[^"]|"")*)"\s*$')):
        path = os.path.join(RESOURCES, locale, file_name)
        if not os.path.exists(path):
            continue
        with open(path, encoding="utf-8") as f:
            m = re.search(pattern % re.escape(name), f.read(), re.M)
        if m:
            return m.group(1).replace('""', '"').replace("\\n", "\n").replace("\\t", "\t").replace("\\\\", "\\")
    return None


# The installer's test switches: each shows one dialog with sample data and exits 0.
# (switch, picture name, a control only that dialog has, its caption's text name, words that close it)
TEST_SWITCHES = (
    ("TEST_WELCOME_DIALOG", "welcome", 1025, "T_WELCOME_CAPTION", ["click", "1"]),
    ("TEST_CHANGE_DIALOG", "change folder", 1034, "T_FOLDER_CAPTION", ["click", "1"]),
    ("TEST_PROGRESS_DIALOG", "progress", 4006, "T_PROGRESS_CAPTION", ["key", "esc"]),
    ("TEST_SETUPERROR_DIALOG", "incomplete", 3071, "T_ERROR_CAPTION", ["key", "esc"]),
    ("TEST_FINAL_DIALOG", "complete", 3037, "T_COMPLETE_CAPTION", ["click", "cancel"]),
    ("TEST_ERRORHELP_DIALOG", "connection help", 204, "T_ERROR_HELP_CAPTION", ["click", "cancel"]),
    ("TEST_RETRYSPLASH_DIALOG", "retry splash", 2044, None, ["key", "esc"]),
)


def show_test_switch(prefix, driver, program, switch, has, close, lang=None, picture=None, bound=120):
    """Runs `program` with one test switch, reads its dialog's controls, saves its picture as
    `picture`, closes it; returns (the installer's exit code, the controls by id)."""
    args = [switch + "=1"] + (["/lang=%d" % lang] if lang else [])
    process = prefix.start(program, *args)
    try:
        words = window(has=has, cls="#32770", timeout=bound) + ["controls"]
        words += driver.picture_words(picture) if picture else []
        records = driver.run(*words, *close, "gone", timeout=bound + 30)
        controls = {c["id"]: c for c in records[1]["controls"]}
        controls[None] = records[1]["window"]
        return process.wait(bound), controls
    finally:
        if process.poll() is None:
            process.kill()
