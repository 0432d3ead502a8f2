"""The removal pages inside the program: every file of resources/html (the
files the page tests load) is an RT_HTML resource of tinstall.exe, named by
its file name in upper case, in US English, byte for byte."""
import os
import unittest

from pe_file import RT_HTML, PeFile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PAGE_DIR = os.path.join(ROOT, "resources", "html")
LANG_EN_US = 1033
PAGES = ["tekoscrub", "tekoscrub_versions", "tekoscrub_progress", "tekoscrub_complete", "tekoscrub_drs"]
LOCALES = ["de", "en", "es", "fr", "it", "ja", "ko", "pt_BR", "sv", "zh_CN", "zh_TW"]
# The page set's share of the product's size.
MAX_PAGE_SET_BYTES = 96 * 1024


def page_set():
    """{resource name: file} of the page set: pages, scripts, style, pictures, string files."""
    files = [f for f in os.listdir(PAGE_DIR) if not f.endswith(".rc")]
    return {f.upper(): f for f in files}


class PageResources(unittest.TestCase):
    def test_the_page_set_is_complete(self):
        expected = {p + ".html" for p in PAGES} | {"%s_%s.wxl" % (p, l) for p in PAGES for l in LOCALES} | {
            "runtime.js", "host.js", "l10n.js", "layout.js", "rtutils.js", "common.css", "masthead_left.png",
            "masthead_fill.png", "info.png", "warning32.png", "loader.gif"}
        self.assertEqual(71, len(expected))
        self.assertEqual(sorted(expected), sorted(page_set().values()))

    def test_every_file_is_an_html_resource_of_both_builds(self):
        for build in ("win32", "win64"):
            with self.subTest(build=build):
                resources = PeFile(os.path.join(ROOT, "build", build, "tinstall.exe")).resources()
                html = {(name, lang): data for (kind, name, lang), data in resources.items() if kind == RT_HTML}
                self.assertEqual(sorted((name, LANG_EN_US) for name in page_set()), sorted(html))
                for name, file in page_set().items():
                    with open(os.path.join(PAGE_DIR, file), "rb") as f:
                        self.assertEqual(f.read(), html[(name, LANG_EN_US)], file)

    def test_the_page_set_stays_small(self):
        size = sum(os.path.getsize(os.path.join(PAGE_DIR, f)) for f in page_set().values())
        self.assertLessEqual(size, MAX_PAGE_SET_BYTES)


if __name__ == "__main__":
    unittest.main()
