#!/usr/bin/env python3
"""Shows what the removal pages look like: every page (the progress page in both
of its views) in headless Chromium, served as the program's resources are, with
what the program shows in them, in one language or in all eleven. Saves a
picture of each page and one contact sheet per language (ImageMagick montage),
plus, for all languages, one sheet with a row per language. Called by
scripts/demo.

    demo_pages.py [LANG [DPI]]   LANG: a locale (de, ja, pt_BR, ...) or "all" (the
                                 default); DPI: 96 (the default) or 144, 192: the
                                 page drawn as a browser scaled for that display
"""
import os
import shutil
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "pages"))
from devtools import CHROMIUM  # noqa: E402
from page_host import HEIGHT, LOCALES, PAGES, SAMPLE_CALLS, WIDTH, PageServer, open_browser, stand_ins  # noqa: E402

DEMO = os.path.join(ROOT, "build", "demo")
# Each page as the program shows it; the progress page also once the removals are done.
VIEWS = [(page, page, []) for page in PAGES if page != "tekoscrub_progress"]
VIEWS.insert(2, ("tekoscrub_progress", "tekoscrub_progress", []))
VIEWS.insert(3, ("tekoscrub_progress_done", "tekoscrub_progress", ["showProgressView(0)"]))


def montage(pictures, sheet, columns):
    subprocess.run(["montage", "-label", "%t", *pictures, "-tile", "%dx" % columns, "-geometry", "+8+8",
                    "-background", "#d8d8d8", sheet], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=300)
    return sheet


def shoot(browser, server, locale, folder, scale):
    pictures = []
    for name, page, more in VIEWS:
        tab = browser.new_tab(WIDTH, HEIGHT, scale)
        try:
            tab.before_scripts(stand_ins(locale))
            tab.open(server.base_url + page + ".html")
            for call in SAMPLE_CALLS[page] + more:
                tab.eval(call)
            path = os.path.join(folder, "%s_%s.png" % (name, locale))
            tab.screenshot(path)
            pictures.append(path)
        finally:
            tab.close()
    return pictures


def main(argv):
    lang = argv[0] if argv else "all"
    if lang != "all" and lang not in LOCALES:
        print("unknown locale %s; one of: all, %s" % (lang, ", ".join(LOCALES)))
        return 2
    dpi = int(argv[1]) if len(argv) > 1 and argv[1].isdigit() else 96
    if len(argv) > 2 or (len(argv) > 1 and not argv[1].isdigit()):
        print(__doc__)
        return 2
    if not os.access(CHROMIUM, os.X_OK):
        print("Chromium is not installed (%s)" % CHROMIUM)
        return 2
    locales = LOCALES if lang == "all" else [lang]
    folder = os.path.join(DEMO, "pages-%s%s" % (lang, "" if dpi == 96 else "-%d" % dpi))
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    server = PageServer()
    browser = open_browser()
    try:
        sheets, everything = [], []
        for locale in locales:
            pictures = shoot(browser, server, locale, folder, dpi / 96.0)
            everything += pictures
            sheets.append(montage(pictures, os.path.join(folder, "contact-sheet-%s.png" % locale), 3))
            print("%-6s %d pages" % (locale, len(pictures)))
        if len(locales) > 1:
            sheets.append(montage(everything, os.path.join(folder, "contact-sheet.png"), len(VIEWS)))
    finally:
        browser.close()
        server.close()
    print("\nPictures (%d) in %s" % (len(everything), folder))
    for sheet in sheets:
        print("Contact sheet: %s" % sheet)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
