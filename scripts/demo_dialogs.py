#!/usr/bin/env python3
"""Shows what the installer looks like: runs the program users get,
build/win32/tinstall.exe (the 32-bit product), under Wine's WoW64 and Xvfb, walks its dialogs with the dialog driver and saves a picture of each
dialog it passed into one folder, plus one contact sheet (ImageMagick montage).
Called by scripts/demo.

    demo_dialogs.py --interactive [LANG [DPI]]
                                     an interactive installation against the fixture
                                     update server at the built-in address with the
                                     maker's packages: welcome, download, change folder,
                                     progress, completion (needs root, as scripts/demo),
                                     in English or in LANG (/lang=), at DPI
    demo_dialogs.py --dialogs LANG [DPI]
                                     every dialog of the test switches in one language
                                     (a language id such as 1041, or its resource folder
                                     such as ja), at the display scaling DPI (96, 144, 192)
"""
import os
import shutil
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from dialogs import (LOCALES, TEST_SWITCHES, Driver, DriverError, has_locale, resource_text,  # noqa: E402
                     show_test_switch, window)
from wine_prefix import Display, WinePrefix  # noqa: E402

TINSTALL = os.path.join(ROOT, "build", "win32", "tinstall.exe")
DEMO = os.path.join(ROOT, "build", "demo")
BOUND = 300


def fresh_folder(name):
    folder = os.path.join(DEMO, name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    return folder


def contact_sheet(folder, pictures):
    sheet = os.path.join(folder, "contact-sheet.png")
    subprocess.run(["montage", "-label", "%t", *pictures, "-tile", "3x", "-geometry", "+8+8",
                    "-background", "#d8d8d8", sheet], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=120)
    return sheet


def report(folder, pictures):
    present = [p for p in pictures if os.path.exists(p)]
    print("\nPictures (%d) in %s:" % (len(present), folder))
    for path in present:
        print("  " + os.path.basename(path))
    if present:
        print("Contact sheet: %s" % contact_sheet(folder, present))
    return 0 if len(present) == len(pictures) else 1


def language(lang_text):
    """(language id, locale) of a language id (1041) or a locale (ja); None when unknown."""
    if lang_text.isdigit() and int(lang_text) in LOCALES:
        return int(lang_text), LOCALES[int(lang_text)]
    lang = {v: k for k, v in LOCALES.items()}.get(lang_text)
    if lang is None:
        print("unknown language %s; one of: %s" % (lang_text, ", ".join(
            "%d (%s)" % (k, v) for k, v in sorted(LOCALES.items()))))
        return None
    if not has_locale(lang_text):
        print("note: the resources have no %s texts yet; the dialogs fall back to English" % lang_text)
    return lang, lang_text


def dialogs(lang_text, dpi=96):
    chosen = language(lang_text)
    if chosen is None:
        return 2
    lang, locale = chosen
    folder = fresh_folder("dialogs-%s%s" % (locale, "" if dpi == 96 else "-%d" % dpi))
    display = Display()
    prefix = WinePrefix(display)
    try:
        prefix.setup_gui(dpi=None if dpi == 96 else dpi)
        driver = Driver(prefix, folder)
        for n, (switch, name, has, _, close) in enumerate(TEST_SWITCHES, 1):
            try:
                code, controls = show_test_switch(prefix, driver, TINSTALL, switch, has, close, lang=lang,
                                                  picture="%d %s" % (n, name))
                print("%-24s %-40s exit %d" % (switch, controls[None]["title"] or "(no caption)", code))
            except DriverError as e:
                print("%-24s failed: %s" % (switch, str(e).splitlines()[-1]))
        return report(folder, driver.pictures)
    finally:
        prefix.close()
        display.close()


def interactive(lang_text=None, dpi=96):
    from served import MakerServer

    chosen = language(lang_text) if lang_text else (None, "en")
    if chosen is None:
        return 2
    lang, locale = chosen
    folder = fresh_folder("interactive" + ("" if lang is None else "-" + locale) + ("" if dpi == 96 else "-%d" % dpi))
    display = Display()
    prefix = None
    try:
        with MakerServer() as maker:
            # Packages served slowly, so that the download dialog can be seen at work.
            maker.server.add_rule("/ESD/tre1.8.0_40full.msi", delay=0.1, chunk=256)
            maker.server.add_rule("/ESD/au.msi", delay=0.25, chunk=32768)
            prefix = WinePrefix(display)
            del prefix.env["TDS_TEST_TRUSTED_OWNER"]  # the product has no test hooks
            prefix.setup_gui(dpi=None if dpi == 96 else dpi)
            driver = Driver(prefix, folder)
            print("Running: tinstall.exe (interactive%s), walked by the dialog driver" % (
                "" if lang is None else ", /lang=%d" % lang))
            installer = prefix.start(TINSTALL, *([] if lang is None else ["/lang=%d" % lang]))
            walked = [
                ("welcome: tick Change destination folder, Install",
                 window(resource_text(locale, "T_WELCOME_CAPTION"), timeout=120) + driver.picture_words("1 welcome")
                 + ["check", "1025", "on", "click", "1"]),
                # A moment into the download the bar and the estimate have moved.
                ("download", window(resource_text(locale, "T_DOWNLOAD_CAPTION"), timeout=60) + ["sleep", "1500"]
                 + driver.picture_words("2 download")),
                # The progress dialog lives as long as Windows Installer works: a second or so here.
                ("change folder: Next; progress",
                 window(has=1034, cls="#32770", timeout=120) + driver.picture_words("3 change folder")
                 + ["click", "1"] + window(has=4006, cls="#32770", timeout=120) + driver.picture_words("4 progress")),
                ("completion: Close",
                 window(has=3037, cls="#32770", timeout=120) + driver.picture_words("5 complete")
                 + ["click", "cancel", "gone"]),
            ]
            for what, words in walked:
                try:
                    records = driver.run(*words, timeout=BOUND)
                    hidden = [r for r in records if r["cmd"] == "picture" and not r["shown"]]
                    print("  %s%s" % (what, " (the dialog went away while its picture was taken)" if hidden else ""))
                except DriverError as e:
                    print("  %s: %s" % (what, str(e).splitlines()[-1]))
            code = installer.wait(BOUND)
            signed = code - 256 if code > 127 else code
            print("\nExit code: %d" % signed)
            print("Runtime registration: %s" % (prefix.reg_value(
                r"HKLM\SOFTWARE\TekoSoft\Teko Runtime Environment\1.8.0_40", "BuildNumber", 32) or "(none)"))
            status = report(folder, driver.pictures)
            return status if signed == 0 else 1
    finally:
        if prefix:
            prefix.close()
        display.close()


if __name__ == "__main__":
    if sys.argv[1:2] == ["--interactive"] and len(sys.argv) <= 4:
        if len(sys.argv) == 4 and not sys.argv[3].isdigit():
            sys.exit(2)
        sys.exit(interactive(sys.argv[2] if len(sys.argv) > 2 else None,
                             int(sys.argv[3]) if len(sys.argv) == 4 else 96))
    if sys.argv[1:2] == ["--dialogs"] and len(sys.argv) in (3, 4):
        if len(sys.argv) == 4 and not sys.argv[3].isdigit():
            sys.exit(2)
        sys.exit(dialogs(sys.argv[2], int(sys.argv[3]) if len(sys.argv) == 4 else 96))
    print(__doc__)
    sys.exit(2)
