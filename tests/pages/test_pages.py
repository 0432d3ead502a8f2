"""The removal pages in a real browser (headless Chromium), served as the
program's resources would be and talking to a stand-in window.external:
every page in every locale applies its strings, sends its title, wires its
links, access keys and buttons, fits its window, and answers the calls the
program makes. Pictures of every page in English and Japanese go to the
test output folder."""
import json
import os
import re
import shutil
import unittest
import xml.etree.ElementTree as ET

from devtools import CHROMIUM
from page_host import (HEIGHT, LOCALES, PAGE_DIR, PAGES, ROOT, SAMPLE_CALLS, WIDTH, PageServer, open_browser,
                       stand_ins)

WIX = "{http://schemas.microsoft.com/wix/2006/localization}"
RESULTS = os.path.join(os.environ.get("TDS_RESULTS_DIR", os.path.join(ROOT, "build", "results")), "pages")
PICTURE_LOCALES = ("en", "ja")

# Per page: the link targets of its string ids, its buttons with their notifications (in page
# order), and the calls the program makes into it.
CONTRACTS = {
    "tekoscrub": {
        "links": {"manageListLink": "manageListLink",
                  "moreInfo": "https://www.teko.example/help/outdated-versions.html"},
        "buttons": [("laterBtn", "cancel"), ("uninstallBtn", "next")],
        "host_calls": SAMPLE_CALLS["tekoscrub"],
    },
    "tekoscrub_versions": {
        "links": {"moreInfo": "https://www.teko.example/help/outdated-versions.html"},
        "buttons": [("backBtn", "cancel"), ("nextBtn", "next")],
        "host_calls": SAMPLE_CALLS["tekoscrub_versions"],
    },
    "tekoscrub_progress": {
        "links": {"viewListLink": "viewListLink"},
        "buttons": [("nextBtn", "next")],
        "host_calls": SAMPLE_CALLS["tekoscrub_progress"],
    },
    "tekoscrub_complete": {
        "links": {},
        "buttons": [("closeBtn", "next")],
        "host_calls": SAMPLE_CALLS["tekoscrub_complete"],
    },
    "tekoscrub_drs": {
        "links": {},
        "buttons": [("nextBtn", "next")],
        "host_calls": SAMPLE_CALLS["tekoscrub_drs"],
    },
}

# What does not fit the window: elements of the main area reaching into the footer, anything
# wider than the window, a header or button whose text is cut.
FIT_PROBLEMS = r"""
(function () {
    var problems = [];
    var footerTop = getElement("footer_ctnr").getBoundingClientRect().top;
    function name(e) { return e.id || (e.parentNode && e.parentNode.id + ">" + e.tagName); }
    function inScrollBox(e) {
        for (var p = e.parentNode; p && p.className !== undefined; p = p.parentNode) {
            if (/scrollbox/.test(p.className)) { return true; }
        }
        return false;
    }
    var all = getElement("root").getElementsByTagName("*");
    for (var i = 0; i < all.length; i++) {
        var e = all[i];
        var r = e.getBoundingClientRect();
        if (r.width == 0 && r.height == 0) { continue; }
        if (r.right > innerWidth + 0.5 || r.left < -0.5) { problems.push(name(e) + " is too wide"); }
        if (getElement("main").contains(e) && !inScrollBox(e) && r.bottom > footerTop + 0.5) {
            problems.push(name(e) + " reaches into the footer");
        }
    }
    var header = getElement("header");
    if (header.scrollWidth > getElement("header_ctnr").clientWidth) { problems.push("header text is cut"); }
    var buttons = document.getElementsByTagName("button");
    for (var j = 0; j < buttons.length; j++) {
        var b = buttons[j];
        if (b.offsetWidth && b.scrollWidth > b.clientWidth) { problems.push(b.id + " text is cut"); }
        if (b.offsetWidth && b.getBoundingClientRect().bottom > innerHeight) { problems.push(b.id + " is below the window"); }
    }
    return problems;
})()
"""


# The lines of each element with an id of `ids` as drawn: per line, its characters as
# [character, inside a link, index in the element's text].
LINES = r"""
(function (ids) {
    var out = {};
    for (var k = 0; k < ids.length; k++) {
        var root = document.getElementById(ids[k]);
        if (!root || !root.offsetWidth) { continue; }
        var walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT, null);
        var lines = [], line = null, lineMiddle = 0, index = 0, node;
        while ((node = walker.nextNode())) {
            var inLink = false;
            for (var p = node.parentNode; p && p !== root.parentNode; p = p.parentNode) {
                if (p.tagName && p.tagName.toLowerCase() === "a") { inLink = true; }
            }
            for (var i = 0; i < node.data.length; i++, index++) {
                var range = document.createRange();
                range.setStart(node, i);
                range.setEnd(node, i + 1);
                var rects = range.getClientRects();
                if (!rects.length || rects[0].width === 0) { continue; }
                var middle = (rects[0].top + rects[0].bottom) / 2;
                if (line === null || middle > lineMiddle + rects[0].height / 2) {
                    line = [];
                    lines.push(line);
                    lineMiddle = middle;
                }
                line.push([node.data.charAt(i), inLink, index]);
            }
        }
        out[ids[k]] = {text: root.textContent, lines: lines};
    }
    return out;
})
"""
# Japanese and Chinese: characters that never start a line, and that never end one.
NO_LINE_START = set(u"、。，．・：；？！）」』】〕〉》ー々ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ,.:;!?)")
NO_LINE_END = set(u"（「『【〔〈《(")
KATAKANA = re.compile(u"[\u30A1-\u30FA\u30FC]")
CJK_PUNCTUATION = set(u"、。，．：；？！（）「」『』【】")


def line_faults(locale, sid, drawn):
    """What breaks the lines of one element against the rules of `locale`."""
    faults = []
    text, lines = drawn["text"], drawn["lines"]
    for before, after in zip(lines, lines[1:]):
        (last, last_in_link, at), (first, first_in_link, next_at) = before[-1], after[0]
        at_space = any(c.isspace() for c in text[at + 1:next_at]) or last.isspace() or first.isspace()
        where = "%s: ...%s|%s..." % (sid, "".join(c for c, _, _ in before[-6:]), "".join(c for c, _, _ in after[:6]))
        if at_space:
            continue
        if locale == "ko" and last not in CJK_PUNCTUATION | set(".,:;!?)"):
            faults.append("a Korean word is split: " + where)
        if last_in_link and first_in_link:
            faults.append("a link is split inside a word: " + where)
        if locale == "ja" and KATAKANA.match(last) and KATAKANA.match(first):
            faults.append("a katakana word is split: " + where)
        if locale != "ko" and first in NO_LINE_START:
            faults.append("a line starts with %s: %s" % (first, where))
        if locale != "ko" and last in NO_LINE_END:
            faults.append("a line ends with %s: %s" % (last, where))
    if locale != "ko" and len(lines) > 1:
        letters = [c for c, _, _ in lines[-1] if c not in CJK_PUNCTUATION and not c.isspace()]
        if len(letters) < 3:
            faults.append("the last line holds %s alone: %s" % ("".join(c for c, _, _ in lines[-1]), sid))
    return faults


def wix_strings(page, locale):
    """(id, text) of a string file, in file order."""
    tree = ET.parse(os.path.join(PAGE_DIR, "%s_%s.wxl" % (page, locale)))
    return [(s.get("Id"), s.text or "") for s in tree.getroot().iter(WIX + "String")]


def access_key(text):
    """(key, text without its access-key ampersand) by the pages' rule."""
    at = text.find("&")
    if at >= 0 and at != len(text) - 1:
        return text[at + 1], text[:at] + text[at + 1:]
    return "", text


def shown_text(text, linked):
    if linked:
        text = re.sub(r"\[([^\[\]]+)\]", r"\1", text)
    # A string may mark up a phrase (a span that keeps it on one line).
    return re.sub(r"<[^>]+>", "", access_key(text)[1])


def js(value):
    return json.dumps(value)


class StringFiles(unittest.TestCase):
    def test_every_locale_translates_the_same_ids_as_english(self):
        for page in PAGES:
            english = wix_strings(page, "en")
            for locale in LOCALES:
                with self.subTest(page=page, locale=locale):
                    strings = wix_strings(page, locale)
                    self.assertEqual([i for i, _ in english], [i for i, _ in strings], "ids in file order")
                    for (sid, source), (_, text) in zip(english, strings):
                        self.assertTrue(text.strip(), sid)
                        # Links, access keys and the status placeholders survive translation.
                        self.assertEqual(source.count("["), text.count("["), sid)
                        self.assertEqual(bool(access_key(source)[0]), bool(access_key(text)[0]), sid)
                        for placeholder in ("%TRE_NAME%", "%NUM%", "%TOTAL%"):
                            self.assertEqual(source.count(placeholder), text.count(placeholder), sid)
                    if locale != "en":
                        self.assertNotEqual(dict(english)["title"], dict(strings)["title"], "translated")

    def test_string_files_declare_the_code_page_of_their_language(self):
        code_pages = {"ja": "932", "ko": "949", "zh_CN": "936", "zh_TW": "950"}
        for page in PAGES:
            for locale in LOCALES:
                root = ET.parse(os.path.join(PAGE_DIR, "%s_%s.wxl" % (page, locale))).getroot()
                self.assertEqual(WIX + "WixLocalization", root.tag)
                self.assertEqual("en-us", root.get("Culture"))
                self.assertEqual(code_pages.get(locale, "1252"), root.get("Codepage"), (page, locale))


@unittest.skipUnless(os.access(CHROMIUM, os.X_OK), "Chromium is not installed")
class RemovalPages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = PageServer()
        cls.browser = open_browser()
        os.makedirs(RESULTS, exist_ok=True)

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        cls.server.close()

    def open(self, page, locale):
        tab = self.browser.new_tab(WIDTH, HEIGHT)
        self.addCleanup(tab.close)
        tab.before_scripts(stand_ins(locale))
        tab.open(self.server.base_url + page + ".html")
        return tab

    def calls(self, tab, method=None):
        calls = tab.eval("window.hostCalls")
        return [c for c in calls if method is None or c[0] == method]

    def centre(self, tab, element_id):
        box = tab.eval("(function(){var r=getElement(%s).getBoundingClientRect();"
                       "return [r.left+r.width/2, r.top+r.height/2, r.width];})()" % js(element_id))
        self.assertGreater(box[2], 0, element_id + " is not shown")
        return box[0], box[1]

    def test_every_page_in_every_locale_is_translated_wired_and_fits_its_window(self):
        for page in PAGES:
            contract = CONTRACTS[page]
            for locale in LOCALES:
                with self.subTest(page=page, locale=locale):
                    tab = self.open(page, locale)
                    href = tab.eval("location.href")
                    logs = self.calls(tab, "log")
                    self.assertEqual([], [l for l in logs if l[1] in ("WARNING", "ERROR")], "log records")
                    strings = wix_strings(page, locale)
                    title = dict(strings)["title"]
                    self.assertIn(["setWindowProp", "title", title], self.calls(tab, "setWindowProp"))
                    self.assertEqual(title, tab.eval("document.title"))
                    self.assertEqual("block", tab.eval("getComputedStyle(getElement('root')).display"))

                    for sid, text in strings:
                        if sid == "title":
                            continue
                        shown = tab.eval("getElement(%s).textContent" % js(sid))
                        self.assertEqual(shown_text(text, sid in contract["links"]).split(), shown.split(), sid)
                        self.assertEqual(access_key(text)[0], tab.eval("getElement(%s).accessKey" % js(sid)), sid)

                    # The focus is on the last button.
                    self.assertEqual(contract["buttons"][-1][0], tab.eval("document.activeElement.id"))

                    # What the program shows in the page, as it calls it.
                    for call in contract["host_calls"]:
                        tab.eval(call)
                    self.assertEqual([], tab.eval(FIT_PROBLEMS), "fit")
                    if locale in PICTURE_LOCALES:
                        tab.screenshot(os.path.join(RESULTS, "%s_%s.png" % (page, locale)))
                        if page == "tekoscrub_progress":
                            tab.eval("showProgressView(0)")
                            tab.screenshot(os.path.join(RESULTS, "%s_done_%s.png" % (page, locale)))

                    # Links tell the host their target and do not navigate.
                    if page == "tekoscrub_progress":
                        tab.eval("showProgressView(0)")
                    for sid, target in contract["links"].items():
                        anchor = tab.eval("getElement(%s).getElementsByTagName('a').length" % js(sid))
                        self.assertEqual(1, anchor, sid + " has its link")
                        # The middle of the link's first line: a link may wrap.
                        x, y = tab.eval("(function(){var r=getElement(%s).getElementsByTagName('a')[0]"
                                        ".getClientRects()[0];return [r.left+r.width/2,r.top+r.height/2];})()"
                                        % js(sid))
                        tab.click(x, y)
                        self.assertEqual(["notify", "a", target], self.calls(tab)[-1], sid)
                    self.assertEqual(href, tab.eval("location.href"), "a link navigated")

                    # Each button sends its notification.
                    for button, event in contract["buttons"]:
                        tab.click(*self.centre(tab, button))
                        self.assertEqual(["notify", event], self.calls(tab)[-1], button)
                    self.assertEqual(href, tab.eval("location.href"))

    def test_lines_break_by_the_rules_of_each_language(self):
        # Korean breaks between words; Japanese and Chinese between characters, but
        # never before a closing mark, inside a katakana word or a link, nor so that a
        # line holds a sentence's last character or two alone.
        for locale in ("ja", "ko", "zh_CN", "zh_TW"):
            for page in PAGES:
                views = [SAMPLE_CALLS[page]] + ([["showProgressView(0)"]] if page == "tekoscrub_progress" else [])
                for calls in views:
                    with self.subTest(locale=locale, page=page, calls=calls[-1:]):
                        tab = self.open(page, locale)
                        for call in calls:
                            tab.eval(call)
                        ids = [sid for sid, _ in wix_strings(page, locale) if sid != "title"] + [
                            "header", "uninstallStatus"]
                        drawn = tab.eval(LINES + "(%s)" % js(ids))
                        self.assertTrue(drawn, "nothing drawn")
                        faults = [f for sid, d in drawn.items() for f in line_faults(locale, sid, d)]
                        self.assertEqual([], faults)
                        self.assertEqual(locale.replace("_", "-"), tab.eval("document.documentElement.lang"))

    def test_an_access_key_presses_its_button(self):
        tab = self.open("tekoscrub", "en")
        self.assertEqual("U", tab.eval("getElement('uninstallBtn').accessKey"))
        tab.press_alt("U")
        self.assertEqual(["notify", "next"], self.calls(tab)[-1])

    def test_versions_page_reports_one_status_character_per_check_box_in_list_order(self):
        tab = self.open("tekoscrub_versions", "de")
        for call in CONTRACTS["tekoscrub_versions"]["host_calls"]:
            tab.eval(call)
        state = "(function(){var r=[];for(var i=0;i<3;i++){r.push([getElement(String(i)).checked," \
                "getElement('checkbox'+i).className]);}return r;})()"
        self.assertEqual([[True, "content bold"], [False, "content odd"], [True, "content bold"]], tab.eval(state))

        tab.click(*self.centre(tab, "1"))  # the check box
        self.assertEqual(["notify", "checkbox_clicked", "111"], self.calls(tab)[-1])
        self.assertEqual([[True, "content bold"], [True, "content odd bold"], [True, "content bold"]],
                         tab.eval(state))
        # A click on the text of a line ticks its box too; one notification per click.
        before = len(self.calls(tab, "notify"))
        x, y = tab.eval("(function(){var r=getElement('checkbox0').getElementsByTagName('label')[0]"
                        ".getBoundingClientRect();return [r.right-20, r.top+r.height/2];})()")
        tab.click(x, y)
        notifies = self.calls(tab, "notify")
        self.assertEqual(before + 1, len(notifies))
        self.assertEqual(["notify", "checkbox_clicked", "011"], notifies[-1])
        self.assertEqual("content", tab.eval("getElement('checkbox0').className"))

    def test_progress_page_disables_the_close_button_and_shows_the_status(self):
        tab = self.open("tekoscrub_progress", "fr")
        calls = self.calls(tab)
        close = calls.index(["setWindowProp", "closeButton", "0"])
        self.assertLess(close, calls.index(["getLocale"]), "the close button goes before the layout")
        tab.eval("showProgressView(1)")
        tab.eval("setStatus('Teko 8 Update 20','2','3')")
        self.assertEqual(u"Désinstallation de Teko 8 Update 20 (2 sur 3 versions de Teko)",
                         tab.eval("getElement('uninstallStatus').textContent"))
        shown = "(function(){var r={};var ids=['progressImg','uninstallStatus','nextBtn','viewListLink'," \
                "'completeStatus'];for(var i=0;i<ids.length;i++){r[ids[i]]=getElement(ids[i]).offsetWidth>0;}" \
                "return r;})()"
        self.assertEqual({"progressImg": True, "uninstallStatus": True, "nextBtn": False, "viewListLink": False,
                          "completeStatus": False}, tab.eval(shown))
        tab.eval("showProgressView(0)")
        self.assertEqual({"progressImg": False, "uninstallStatus": False, "nextBtn": True, "viewListLink": True,
                          "completeStatus": True}, tab.eval(shown))
        # A name with markup is shown as text.
        tab.eval("showProgressView(1)")
        tab.eval("setStatus('<b>Teko</b> & co','1','1')")
        self.assertIn("<b>Teko</b> & co", tab.eval("getElement('uninstallStatus').textContent"))

    def test_link_and_access_key_rules_of_the_string_files(self):
        tab = self.open("tekoscrub", "en")
        cases = [
            ("l10n.resolveURLs('a [b] c', 'T')", 'a <a href="#" shadow_href="T">b</a> c'),
            ("l10n.resolveURLs('[#x|X], [#y|Y], [Z]', {x: 'tx', _: 'td'})",
             '<a href="#" shadow_href="tx">X</a>, [#y|Y], <a href="#" shadow_href="td">Z</a>'),
            ("l10n.resolveURLs('[#x|X] [Z]', 'td')", '[#x|X] <a href="#" shadow_href="td">Z</a>'),
            ("l10n.resolveURLs('[a] [] [[b]]', null)", "[a] [] [[b]]"),
            ("l10n.resolveURLs('[] [[b]]', 'T')", '[] [<a href="#" shadow_href="T">b</a>]'),
            ("require('Filename').basename('res://C:%5Cx%5Ctinstall.exe/tekoscrub_drs.html')", "tekoscrub_drs"),
            ("require('Filename').basename('C:\\\\pages\\\\page.html')", "page"),
            ("require('Filename').dir('res://C:%5Cx%5Ctinstall.exe/tekoscrub.html#')", "res://C:%5Cx%5Ctinstall.exe/"),
            ("require('Filename').unix.join('res://a.exe/', '/b.wxl')", "res://a.exe/b.wxl"),
            ("require('Filename').unix.join('res://a.exe', 'b.wxl')", "res://a.exe/b.wxl"),
        ]
        for expression, expected in cases:
            self.assertEqual(expected, tab.eval(expression), expression)

        wxl = ('<?xml version="1.0" encoding="utf-8"?><WixLocalization Culture="en-us" '
               'xmlns="http://schemas.microsoft.com/wix/2006/localization" Codepage="1252">'
               '<String Id="laterBtn">&amp;&amp;x later</String><String Id="uninstallBtn">last&amp;</String>'
               '<String Id="lang">en</String><String Id="nosuch">lost</String>'
               '<String Id="description">still applied</String></WixLocalization>')
        tab.eval("l10n.applyWixFile('data:text/xml;charset=utf-8,' + encodeURIComponent(%s))" % js(wxl))
        self.assertEqual(["&", "&x later"], tab.eval("[getElement('laterBtn').accessKey, getElement('laterBtn').textContent]"))
        self.assertEqual("last&", tab.eval("getElement('uninstallBtn').textContent"), "a last ampersand stays")
        self.assertEqual("still applied", tab.eval("getElement('description').textContent"))
        warnings = [c for c in self.calls(tab, "log") if c[1] == "WARNING"]
        self.assertEqual([["log", "WARNING", "element[nosuch] not found"]], warnings)

    def test_a_missing_string_file_leaves_the_page_untranslated_and_logs_why(self):
        tab = self.open("tekoscrub", "xx")
        errors = [c for c in self.calls(tab, "log") if c[1] == "ERROR"]
        self.assertEqual(1, len(errors), errors)
        self.assertTrue(errors[0][2].startswith(self.server.base_url + "tekoscrub_xx.wxl: xml loading/parsing error - "),
                        errors[0])
        self.assertEqual("block", tab.eval("getComputedStyle(getElement('root')).display"))
        self.assertEqual([], self.calls(tab, "setWindowProp"))
        self.assertEqual("", tab.eval("getElement('description').textContent"))
        # The buttons still work.
        tab.click(*self.centre(tab, "laterBtn"))
        self.assertEqual(["notify", "cancel"], self.calls(tab)[-1])

    def test_outside_the_program_the_host_answers_for_itself(self):
        # An ordinary browser: no host methods and no system XML object, so no strings either.
        tab = self.browser.new_tab(WIDTH, HEIGHT)
        self.addCleanup(tab.close)
        tab.open(self.server.base_url + "tekoscrub_drs.html")
        self.assertEqual("en", tab.eval("host.getLocale()"))
        self.assertEqual("block", tab.eval("getComputedStyle(getElement('root')).display"))
        self.assertEqual("", tab.eval("getElement('description').textContent"))
        tab.eval("window.alert = function (text) { window.alerted = text; }")
        tab.eval("host.notify('a', 'b')")
        self.assertEqual("notify\narg[0]=a\narg[1]=b", tab.eval("window.alerted"))


if __name__ == "__main__":
    unittest.main()
