"""The dialogs, strings and pictures of the shipped program in its eleven UI
languages, read from the built executable as the program reads them (the string
tables and dialogs unpacked from the program's packed stream, found by name and
language as Windows finds them): every dialog and string exists in every
language with the English layout, translations are not English copies,
placeholders, links and access keys survive translation."""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

from pe_file import PACK_TYPE, PACKED_TYPES, RT_BITMAP, RT_DIALOG, RT_HTML, RT_MANIFEST, RT_RCDATA, RT_STRING, PeFile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
EXE = os.path.join(ROOT, "build", "win32", "tinstall.exe")
PRODUCT_SETTINGS = os.path.join(ROOT, "src", "product", "product_settings.h")

ENGLISH = 1033
LANGUAGES = {"de": 1031, "es": 1034, "fr": 1036, "it": 1040, "ja": 1041, "ko": 1042, "pt_BR": 1046,
             "sv": 1053, "zh_CN": 2052, "zh_TW": 1028}

# Dialog id: size in dialog units.
DIALOGS = {105: (333, 140), 108: (259, 61), 109: (253, 94), 110: (333, 218), 112: (333, 218), 113: (333, 218),
           117: (333, 218), 118: (333, 218), 119: (333, 218), 120: (333, 218), 2043: (333, 120), 4003: (333, 218)}
PAGES_WITH_BANNER = [110, 112, 113, 117, 118, 119, 120, 2043, 4003]
LINKS = {105: [1014], 110: [487001, 487002], 112: [487001, 487002], 117: [3041, 3046], 118: [3069], 120: [6005]}
PROGRESS_BARS = {105: [1006], 4003: [4005]}

# Strings that are the same in every language, kept once in the English table:
# addresses (product settings) and three texts that are their own names.
LANGUAGE_NEUTRAL_STRINGS = {2034, 2035, 2036, 2063, 3070, 6006, 3083, 3084, 3086}
# Texts that are rightly the same as English: the address that dialog 109 shows
# (a product setting), and words that a language shares with English.
SAME_IN_EVERY_LANGUAGE = {"https://www.teko.example/help/download.html"}
SAME_AS_ENGLISH = {(name, text) for name in ["de", "es", "fr", "it", "ja", "ko", "pt_BR", "sv", "zh_CN", "zh_TW"]
                   for text in SAME_IN_EVERY_LANGUAGE} | {("de", "OK"), ("fr", "OK"), ("it", "OK"), ("pt_BR", "OK"), ("sv", "OK"), ("ja", "OK")}

PLACEHOLDER = re.compile(r"%[-+ #0]*\d*(?:\.\d+)?[sdf]")
ACCESS_KEY = re.compile(r"&(.)")


def placeholders(text):
    return PLACEHOLDER.findall(text)


def access_key(text):
    match = ACCESS_KEY.search(text.replace("&&", ""))
    return match.group(1).lower() if match else None


class DialogResources(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.exe = PeFile(EXE)
        cls.english = cls.exe.dialogs(ENGLISH)

    def test_english_dialogs_have_the_sizes_controls_and_kinds_of_the_flow(self):
        for ident, size in DIALOGS.items():
            with self.subTest(dialog=ident):
                dialog = self.english[ident]
                self.assertEqual(size, dialog.size)
                self.assertEqual(("MS Sans Serif", 8), dialog.font)
                kinds = {c.id: c.cls.lower() for c in dialog.controls}
                for link in LINKS.get(ident, []):
                    self.assertEqual("syslink", kinds[link], "control %d" % link)
                for bar in PROGRESS_BARS.get(ident, []):
                    self.assertEqual("msctls_progress32", kinds[bar], "control %d" % bar)
                if ident in PAGES_WITH_BANNER:
                    self.assertEqual("static", kinds[2040])
                    self.assertEqual((0, 0, 333), next(c.rect[:3] for c in dialog.controls if c.id == 2040))
        self.assertEqual({1016, 1017, 1019, 487001, 487002, 1025, 1014, 2040, 1, 2},
                         {c.id for c in self.english[110].controls})
        self.assertEqual({1031, 2040, 1014, 1032, 1033, 1034, 1028, 1029, 1, 2},
                         {c.id for c in self.english[113].controls})
        self.assertEqual({2040, 1014, 3067, 3071, 3068, 3069, 3065, 2},
                         {c.id for c in self.english[118].controls})
        self.assertEqual({2040, 1014, 4004, 4006, 4005}, {c.id for c in self.english[4003].controls})
        self.assertEqual("", self.english[2043].caption)

    def test_the_pages_buttons_sit_on_one_row(self):
        # Moving from one page to the next, the buttons stay where they were.
        rows = {}
        for ident in (110, 113, 117, 118, 119, 120):
            for control in self.english[ident].controls:
                if control.id in (1, 2, 1029) and control.cls.lower() == "button":
                    rows.setdefault(control.rect[1], []).append((ident, control.id))
        self.assertEqual(1, len(rows), rows)

    def test_every_language_has_every_dialog_with_the_english_layout(self):
        for name, lang in LANGUAGES.items():
            dialogs = self.exe.dialogs(lang)
            for ident in DIALOGS:
                with self.subTest(language=name, dialog=ident):
                    self.assertIn(ident, dialogs)
                    ours, english = dialogs[ident], self.english[ident]
                    self.assertEqual(english.size, ours.size)
                    self.assertEqual(english.style, ours.style)
                    self.assertEqual(("MS Sans Serif", 8), ours.font, "one template font: one size in pixels")
                    self.assertEqual([(c.id, c.cls, c.style, c.rect) for c in english.controls],
                                     [(c.id, c.cls, c.style, c.rect) for c in ours.controls])

    def test_dialog_texts_are_translated(self):
        for name, lang in LANGUAGES.items():
            dialogs = self.exe.dialogs(lang)
            for ident, english in self.english.items():
                ours = dialogs[ident]
                texts = [(english.caption, ours.caption)] + [
                    (e.text, o.text) for e, o in zip(english.controls, ours.controls) if isinstance(e.text, str)]
                for e, o in texts:
                    with self.subTest(language=name, dialog=ident, text=e):
                        self.assertEqual(e == "", o == "", "text present in one language only")
                        if e and e != o:
                            continue
                        if e:
                            self.assertIn((name, e), SAME_AS_ENGLISH, "an English copy")

    def test_links_keep_their_tags_and_addresses_are_the_product_settings(self):
        for lang in [ENGLISH] + list(LANGUAGES.values()):
            dialogs = self.exe.dialogs(lang)
            for ident, controls in LINKS.items():
                for control in controls:
                    text = next(c.text for c in dialogs[ident].controls if c.id == control)
                    with self.subTest(language=lang, dialog=ident, control=control):
                        self.assertEqual(1, text.count("<l>"), text)
                        self.assertEqual(1, text.count("</l>"), text)
                        self.assertLess(text.index("<l>"), text.index("</l>"), text)
            home = next(c.text for c in dialogs[105].controls if c.id == 1014)
            self.assertIn("<l>%s</l>" % self.settings()["TDS_HOME_PAGE_TEXT"], home)
            address = next(c.text for c in dialogs[109].controls if c.id == 205)
            self.assertEqual(self.settings()["TDS_DOWNLOAD_HELP_PAGE_URL"], address)

    def test_access_keys_are_unique_within_each_dialog_and_survive_translation(self):
        for lang in [ENGLISH] + list(LANGUAGES.values()):
            dialogs = self.exe.dialogs(lang)
            for ident, dialog in dialogs.items():
                keys = [access_key(c.text) for c in dialog.controls if isinstance(c.text, str)]
                with self.subTest(language=lang, dialog=ident):
                    present = [k for k in keys if k]
                    self.assertEqual(len(present), len(set(present)), "keys %s" % present)
                    english = [access_key(c.text) is not None for c in self.english[ident].controls
                               if isinstance(c.text, str)]
                    self.assertEqual(english, [k is not None for k in keys], "a control lost its key")

    @staticmethod
    def settings():
        with open(PRODUCT_SETTINGS, encoding="utf-8") as f:
            return dict(re.findall(r'^#define (TDS_\w+) "([^"]*)"', f.read(), re.M))


class StringResources(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.exe = PeFile(EXE)
        cls.english = cls.exe.string_table(ENGLISH)

    def test_the_flow_strings_exist_in_english(self):
        expected = {2007: "Estimated time left: %d hours %d min %.0f sec",
                    2008: "Estimated time left: %d hour %d min %.0f sec",
                    2009: "Estimated time left: %d min %.0f sec", 2010: "Estimated time left: %.0f sec",
                    2037: "Welcome to Teko", 2042: "Are you sure you want to cancel Teko %s installation?",
                    2043: "Teko Setup",
                    2046: "Change Destination Folder\nTeko will be installed in the selected folder.",
                    3072: "Error Code: %d", 2056: "You have successfully installed Teko",
                    2061: "Teko Setup - Restart Browser"}
        for ident, text in expected.items():
            self.assertEqual(text, self.english.get(ident), "string %d" % ident)
        self.assertEqual(2, self.english[2039].count(". ") + self.english[2039].endswith("."),
                         "two sentences")

    def test_address_strings_are_the_product_settings(self):
        settings = DialogResources.settings()
        expected = {2034: "TDS_DOWNLOAD_HELP_PAGE_URL", 2035: "TDS_LICENSE_URL", 2036: "TDS_DATA_COLLECTION_URL",
                    3070: "TDS_HELP_CENTER_URL", 2063: "TDS_UPDATE_SETTINGS_URL", 6006: "TDS_SECURITY_PROMPTS_URL"}
        for ident, macro in expected.items():
            self.assertEqual(settings[macro], self.english[ident])
            self.assertTrue(self.english[ident].startswith("https://"))

    def test_every_string_is_translated_with_the_same_placeholders(self):
        for name, lang in LANGUAGES.items():
            ours = self.exe.string_table(lang)
            for ident, english in self.english.items():
                with self.subTest(language=name, string=ident):
                    if ident in LANGUAGE_NEUTRAL_STRINGS:
                        self.assertNotIn(ident, ours, "kept once, in English")
                        continue
                    self.assertIn(ident, ours)
                    self.assertEqual(placeholders(english), placeholders(ours[ident]))
                    if ours[ident] == english:
                        self.assertIn((name, english), SAME_AS_ENGLISH, "an English copy")
            self.assertEqual([], sorted(set(ours) - set(self.english)), "strings English lacks")


class PagesSpeakTheDialogsWords(unittest.TestCase):
    """The removal pages and the dialogs are one program: in every language the pages'
    titles, status label and buttons use the dialogs' words for the same things."""

    PAGE_DIR = os.path.join(ROOT, "resources", "html")
    WIX = "{http://schemas.microsoft.com/wix/2006/localization}"

    def page_strings(self, page, locale):
        root = ET.parse(os.path.join(self.PAGE_DIR, "%s_%s.wxl" % (page, locale))).getroot()
        return {s.get("Id"): s.text or "" for s in root.iter(self.WIX + "String")}

    def test_titles_status_and_buttons_are_the_dialogs_words(self):
        exe = PeFile(EXE)
        for locale, lang in [("en", ENGLISH)] + sorted(LANGUAGES.items()):
            dialogs, strings = exe.dialogs(lang), exe.string_table(lang)

            def control(dialog, ident):
                return next(c.text for c in dialogs[dialog].controls if c.id == ident)

            pages = {page: self.page_strings(page, locale) for page in
                     ("tekoscrub", "tekoscrub_versions", "tekoscrub_progress", "tekoscrub_complete", "tekoscrub_drs")}
            with self.subTest(locale=locale):
                self.assertEqual(dialogs[4003].caption, pages["tekoscrub_progress"]["title"])
                self.assertEqual(dialogs[117].caption, pages["tekoscrub_complete"]["title"])
                for page, texts in pages.items():
                    self.assertTrue(texts["title"].startswith(strings[2043] + " - "), (page, texts["title"]))
                # "Status:" of the progress dialog, French spacing included.
                status = control(4003, 4006)
                label = status[:status.index(":")]
                self.assertEqual(label.strip(), pages["tekoscrub_progress"]["statusLbl"].strip())
                self.assertEqual(label != label.rstrip(), pages["tekoscrub_progress"]["statusLbl"] !=
                                 pages["tekoscrub_progress"]["statusLbl"].rstrip(), "space before the colon")
                next_button = control(113, 1)
                for page, button in (("tekoscrub_versions", "nextBtn"), ("tekoscrub_progress", "nextBtn"),
                                     ("tekoscrub_complete", "closeBtn"), ("tekoscrub_drs", "nextBtn")):
                    self.assertEqual(next_button, pages[page][button], page)
                self.assertEqual(control(117, 1029), pages["tekoscrub_versions"]["backBtn"])


# Each picture's resources drawn at 100, 150 and 200 % of its size at 96 DPI.
PICTURE_SIZES = {2041: (22041, 32041), 3036: (23036, 33036), 3066: (23066, 33066), 4007: (24007, 34007)}


def png_header(data):
    """(width, height, bits, colour type) of a PNG file's bytes."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n" and data[12:16] == b"IHDR", data[:16]
    return struct.unpack_from(">IIBB", data, 16)


class PackedTexts(unittest.TestCase):
    def test_texts_and_pages_are_stored_only_packed_the_texts_in_every_language(self):
        for build in ("win32", "win64"):
            with self.subTest(build=build):
                exe = PeFile(os.path.join(ROOT, "build", build, "tinstall.exe"))
                stored = exe.raw_resources()
                self.assertEqual([], sorted(k for k in stored if k[0] in (RT_STRING, RT_DIALOG, RT_HTML)),
                                 "texts or pages stored unpacked beside the packed ones")
                self.assertEqual([(PACK_TYPE, 1)], sorted({(k[0], k[1]) for k in stored if k[0] == PACK_TYPE}))
                for packed_type, kind in PACKED_TYPES.items():
                    languages = sorted({lang for (k, _, lang) in stored if k == packed_type})
                    # The pages carry their languages in their string files, under one resource language.
                    expected = [ENGLISH] if kind == RT_HTML else sorted([ENGLISH] + list(LANGUAGES.values()))
                    self.assertEqual(expected, languages, packed_type)
                # Every entry's bytes lie apart from every other's.
                places = sorted(struct.unpack("<II", data) for (kind, _, _), data in stored.items()
                                if kind in PACKED_TYPES)
                for (offset, size), (next_offset, _) in zip(places, places[1:]):
                    self.assertLessEqual(offset + size, next_offset)
                self.assertTrue(all(offset % 4 == 0 for offset, _ in places), "DWORD-aligned templates")


class Pictures(unittest.TestCase):
    def test_pictures_are_small_palette_pngs_drawn_at_three_sizes(self):
        resources = PeFile(EXE).resources()
        self.assertEqual([], [name for (kind, name, _) in resources if kind == RT_BITMAP], "no bitmaps")
        pictures = {name: data for (kind, name, _), data in resources.items() if kind == RT_RCDATA}
        self.assertEqual(set(PICTURE_SIZES) | {i for pair in PICTURE_SIZES.values() for i in pair}, set(pictures))
        for name, (at150, at200) in PICTURE_SIZES.items():
            with self.subTest(picture=name):
                width, height, bits, colour_type = png_header(pictures[name])
                self.assertTrue(0 < width <= 500 and 0 < height <= 200, (width, height))
                for ident, scale in ((name, 2), (at150, 3), (at200, 4)):
                    w, h, bits, colour_type = png_header(pictures[ident])
                    self.assertEqual(3, colour_type, "a palette picture")
                    self.assertLessEqual(bits, 8)
                    self.assertEqual((width * scale // 2, height * scale // 2), (w, h), "picture %d" % ident)
        # As bitmaps the pictures at 100 % alone took about 80 KB.
        self.assertLess(sum(len(d) for d in pictures.values()), 24 * 1024)

    def test_the_pictures_are_those_make_artwork_draws(self):
        drawn = tempfile.mkdtemp(prefix="tds-artwork.")
        try:
            subprocess.run([sys.executable, os.path.join(ROOT, "scripts", "make_artwork"), drawn], check=True,
                           timeout=300)
            for folder in ("art", "html"):
                for name in sorted(os.listdir(os.path.join(drawn, folder))):
                    with self.subTest(picture=folder + "/" + name):
                        with open(os.path.join(drawn, folder, name), "rb") as a, \
                                open(os.path.join(ROOT, "resources", folder, name), "rb") as b:
                            self.assertTrue(a.read() == b.read(), "run scripts/make_artwork and commit what it drew")
            self.assertEqual(12, len(os.listdir(os.path.join(drawn, "art"))))
            self.assertEqual(["info.png", "loader.gif", "masthead_fill.png", "masthead_left.png", "warning32.png"],
                             sorted(os.listdir(os.path.join(drawn, "html"))))
        finally:
            shutil.rmtree(drawn, ignore_errors=True)

    def test_manifest_declares_per_monitor_dpi_awareness_with_a_system_fallback(self):
        resources = PeFile(EXE).resources()
        manifest = next(data for (kind, ident, _), data in resources.items()
                        if kind == RT_MANIFEST and ident == 1).decode("utf-8")
        self.assertRegex(manifest, r'<dpiAware xmlns="http://schemas\.microsoft\.com/SMI/2005/WindowsSettings">'
                                   r'true/pm</dpiAware>')
        self.assertRegex(manifest, r'<dpiAwareness xmlns="http://schemas\.microsoft\.com/SMI/2016/WindowsSettings">'
                                   r'PerMonitorV2, PerMonitor</dpiAwareness>')
        self.assertRegex(manifest, r'<application xmlns="urn:schemas-microsoft-com:asm\.v3">\s*<windowsSettings>')


if __name__ == "__main__":
    unittest.main()
