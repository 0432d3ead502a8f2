"""The pages as the program's web browser control sees them: served from
resources/html under an address shaped like the program's res: address (its
path with blanks and backslashes), with a stand-in window.external that
records every call and a stand-in for the system XML document object, so that
the string files load as they do in the program."""
import atexit
import http.server
import os
import shutil
import struct
import tempfile
import threading

from devtools import Browser

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PAGE_DIR = os.path.join(ROOT, "resources", "html")
PAGES = ["tekoscrub", "tekoscrub_versions", "tekoscrub_progress", "tekoscrub_complete", "tekoscrub_drs"]
LOCALES = ["de", "en", "es", "fr", "it", "ja", "ko", "pt_BR", "sv", "zh_CN", "zh_TW"]
# The client area of the program's window: 250 x 177 dialog units at 96 DPI.
WIDTH, HEIGHT = 500, 354

# What the program shows in each page, as it calls it: versions of a machine with three
# out-of-date runtimes, the second of them kept.
SAMPLE_CALLS = {
    "tekoscrub": [],
    "tekoscrub_versions": ["addListItem('0','Teko 8 Update 20');", "addListItem('1','Teko 7 Update 80');",
                           "addListItem('2','Teko 6 Update 45 (64-bit)');", "updateListItems('101');"],
    "tekoscrub_progress": ["showProgressView(1)", "setStatus('Teko 8 Update 20','1','3')"],
    "tekoscrub_complete": ["addListItem('uninstalledList', 'Teko 8 Update 20');",
                           "addListItem('uninstalledList', 'Teko 7 Update 80');",
                           "addListItem('remainingList', 'Teko 6 Update 45 (64-bit)');"],
    "tekoscrub_drs": ["addListItem('Teko 8 Update 20');", "addListItem('Teko 7 Update 80');"],
}


# The faces of the pages as the dialogs' Wine prefix shows them (tests/wine/dialogs.reg):
# "Segoe UI" and "Dovra Sans" are missing there and stand in for Wine's own Tahoma, whose
# font links reach the host's CJK font.
WINE_FONTS = "/usr/share/wine/fonts"
FONTS_CONF = """<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
  <dir>%(faces)s</dir>
  <match target="pattern">
    <test name="family"><string>Segoe UI</string></test>
    <edit name="family" mode="assign" binding="same"><string>Tahoma</string></edit>
  </match>
  <match target="pattern">
    <test name="family"><string>Dovra Sans</string></test>
    <edit name="family" mode="assign" binding="same"><string>Tahoma</string></edit>
  </match>
</fontconfig>
"""
_faces = []


def outlines_only(source, target):
    """Copies TrueType font `source` to `target` without its embedded bitmaps: Wine's
    Tahoma carries bitmap sizes that Chromium draws with glyphs missing ("Uninsta ng")."""
    with open(source, "rb") as f:
        data = f.read()
    count = struct.unpack(">H", data[4:6])[0]
    tables = []
    for i in range(count):
        tag, checksum, offset, length = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
        if tag not in (b"EBDT", b"EBLC", b"EBSC", b"BDF "):
            tables.append((tag, checksum, data[offset:offset + length]))
    kept = len(tables)
    power = 1 << (kept.bit_length() - 1)
    header = data[:4] + struct.pack(">HHHH", kept, power * 16, power.bit_length() - 1, kept * 16 - power * 16)
    directory, body = b"", b""
    offset = 12 + 16 * kept
    for tag, checksum, table in tables:
        directory += struct.pack(">4sIII", tag, checksum, offset + len(body), len(table))
        body += table + b"\0" * (-len(table) % 4)
    with open(target, "wb") as f:
        f.write(header + directory + body)


def faces_config():
    """A fontconfig file for Chromium with Wine's faces (made once a process)."""
    if not _faces:
        folder = tempfile.mkdtemp(prefix="tds-faces.")
        atexit.register(shutil.rmtree, folder, True)
        for name in ("tahoma.ttf", "tahomabd.ttf"):
            if os.path.exists(os.path.join(WINE_FONTS, name)):
                outlines_only(os.path.join(WINE_FONTS, name), os.path.join(folder, name))
        config = os.path.join(folder, "fonts.conf")
        with open(config, "w") as f:
            f.write(FONTS_CONF % {"faces": folder})
        _faces.append(config)
    return _faces[0]


def open_browser():
    """Headless Chromium drawing the pages in the faces the dialogs have under Wine."""
    return Browser(env=dict(os.environ, FONTCONFIG_FILE=faces_config()))
# The program's path as resourceBaseUrl writes it: C:\Program Files (x86)\Teko Setup\tinstall.exe
PROGRAM = "C:%5CProgram%20Files%20(x86)%5CTeko%20Setup%5Ctinstall.exe"
TYPES = {".html": "text/html; charset=utf-8", ".js": "application/javascript", ".css": "text/css",
         ".png": "image/png", ".gif": "image/gif", ".wxl": "text/xml"}

# window.external records its calls in window.hostCalls, each as [method, args as text...]; the
# XML document object reaches readyState 4 only after the page has polled through host.delay.
STAND_INS = r"""
(function () {
    var calls = [];
    var locale = "%(locale)s";
    var delays = 0;
    function record(name, args) {
        var entry = [name];
        for (var i = 0; i < args.length; i++) {
            entry.push(String(args[i]));
        }
        calls.push(entry);
    }
    var external = {
        getLocale: function () { record("getLocale", arguments); return locale; },
        notify: function () { record("notify", arguments); },
        log: function () { record("log", arguments); },
        setWindowProp: function () { record("setWindowProp", arguments); },
        delay: function (ms) { delays++; var end = Date.now() + Number(ms || 0); while (Date.now() < end) {} }
    };
    Object.defineProperty(window, "external", { value: external, configurable: true });
    window.hostCalls = calls;

    function NodeList(nodes) {
        this.length = nodes.length;
        this.item = function (i) { return wrap(nodes[i]); };
    }
    function wrap(node) {
        if (!node) { return null; }
        return {
            nodeType: node.nodeType,
            text: node.textContent,
            childNodes: new NodeList(node.childNodes),
            getAttribute: function (name) { return node.getAttribute(name); }
        };
    }
    function DomDocument() {
        var doc = null;
        var loadedAt = -1;
        this.async = false;
        this.parseError = { errorCode: 0, reason: "" };
        Object.defineProperty(this, "readyState", {
            get: function () { return loadedAt < 0 ? 0 : (delays > loadedAt ? 4 : 1); }
        });
        this.load = function (path) {
            if (!this.async) { throw new Error("a document from the program's resources loads only asynchronously"); }
            var request = new XMLHttpRequest();
            request.open("GET", path, false);
            request.send();
            loadedAt = delays;
            if (request.status != 200) {
                this.parseError = { errorCode: -2146697210, reason: "The system cannot locate the object specified.\r\n" };
                return false;
            }
            doc = new DOMParser().parseFromString(request.responseText, "application/xml");
            var error = doc.getElementsByTagName("parsererror");
            if (error.length) {
                this.parseError = { errorCode: -1072896683, reason: error[0].textContent };
                return false;
            }
            return true;
        };
        this.getElementsByTagName = function (name) {
            return new NodeList(doc ? doc.getElementsByTagName(name) : []);
        };
    }
    window.ActiveXObject = function (id) {
        if (id != "Msxml2.DOMDocument") { throw new Error("Automation server can't create object"); }
        return new DomDocument();
    };
})();
"""


def stand_ins(locale):
    return STAND_INS % {"locale": locale}


class _Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        prefix = "/" + PROGRAM + "/"
        name = self.path[len(prefix):] if self.path.startswith(prefix) else ""
        # Resource names are matched without regard to case.
        found = {f.lower(): f for f in os.listdir(PAGE_DIR)}.get(name.lower())
        if "/" in name or not found:
            self.server.misses.append(self.path)
            self.send_error(404)
            return
        with open(os.path.join(PAGE_DIR, found), "rb") as f:
            body = f.read()
        self.server.served.add(found)
        self.send_response(200)
        self.send_header("Content-Type", TYPES.get(os.path.splitext(found)[1], "application/octet-stream"))
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class PageServer:
    """Serves the page set on 127.0.0.1; base_url stands where resourceBaseUrl would."""

    def __init__(self):
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), _Handler)
        self.httpd.served = set()
        self.httpd.misses = []
        self.base_url = "http://127.0.0.1:%d/%s/" % (self.httpd.server_address[1], PROGRAM)
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    @property
    def served(self):
        return self.httpd.served

    @property
    def misses(self):
        return self.httpd.misses

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()
