// Localisation of the pages: each page has one string file per locale
// (<page>_<locale>.wxl beside it), whose strings are put into the elements of
// the same id when the page is laid out.

// The (id, text) pairs of a string file, in file order. Throws (after an ERROR
// record) when the file is missing or does not parse.
function WixFile(path) {
    // Polls of 10 ms before a load that never ends is given up.
    var kMaxPolls = 3000;
    var doc = require("activex")("Msxml2.DOMDocument");
    // A document from the program's resources loads only asynchronously.
    doc.async = true;
    doc.load(path);
    var polls = 0;
    while (doc.readyState != 4) {
        if (++polls > kMaxPolls) {
            log.fatal(path + ": xml loading/parsing error - the document did not load");
        }
        host.delay(10);
    }
    if (doc.parseError.errorCode != 0) {
        log.fatal(path + ": xml loading/parsing error - " + doc.parseError.reason);
    }
    this.strings = [];
    var roots = doc.getElementsByTagName("WixLocalization");
    if (roots.length == 0) {
        log.fatal(path + ": xml loading/parsing error - no WixLocalization element");
    }
    var nodes = roots.item(0).childNodes;
    for (var i = 0; i < nodes.length; i++) {
        var node = nodes.item(i);
        if (node.nodeType == 1) {
            this.strings.push({ id: node.getAttribute("Id"), text: node.text });
        }
    }
}

var l10n = {
    // Applies the page's string file for `locale`, and makes the locale the
    // page's language, so that its text is broken into lines by that
    // language's rules (common.css).
    setLocale: function (locale) {
        var language = String(locale).replace("_", "-");
        document.documentElement.setAttribute("lang", language);
        document.documentElement.setAttribute("xml:lang", language);
        var filename = require("Filename");
        var href = window.location.href;
        var name = filename.basename(href) + "_" + locale + ".wxl";
        l10n.applyWixFile(filename.unix.join(filename.dir(href), name));
    },

    // Puts each string of the file at `path` into the element of its id; the
    // page stays hidden meanwhile. "title" becomes the window's title.
    applyWixFile: function (path) {
        var root = getElement("root");
        root.style.display = "none";
        try {
            var strings = new WixFile(path).strings;
            var links = typeof urls == "undefined" ? null : urls;
            for (var i = 0; i < strings.length; i++) {
                var id = strings[i].id;
                var text = strings[i].text;
                var element = getElement(id);
                if (element) {
                    text = l10n.resolveURLs(text, links ? links[id] : null);
                    var amp = text.indexOf("&");
                    if (amp >= 0 && amp != text.length - 1) {
                        element.accessKey = text.charAt(amp + 1);
                        text = text.substring(0, amp) + text.substring(amp + 1);
                    }
                    element.innerHTML = l10n.keepWords(text);
                } else if (id == "title") {
                    document.title = text;
                    host.setWindowProp("title", text);
                } else if (id != "lang") {
                    log.warning("element[" + id + "] not found");
                }
            }
        } finally {
            root.style.display = "block";
        }
    },

    // Turns each bracketed part of `text` into a link. `urls` is the one target
    // of every link (a string) or a table of named targets, chosen by "[#name|label]";
    // "_" names the default. A part whose target is missing stays as it is.
    resolveURLs: function (text, urls) {
        if (urls === undefined || urls === null) {
            return text;
        }
        var targets = typeof urls == "string" ? { "_": urls } : urls;
        return text.replace(/\[([^\[\]]+)\]/g, function (whole, label) {
            var name = "_";
            var named = /^#([^|]+)\|/.exec(label);
            if (named) {
                name = named[1];
                label = label.substring(named[0].length);
            }
            if (!Object.prototype.hasOwnProperty.call(targets, name)) {
                return whole;
            }
            return l10n.createAnchorElemenet(targets[name], label);
        });
    },

    // Japanese and Chinese lines may break between any two characters. Two
    // rules keep what a reader takes as one word on one line: a run of
    // katakana (a loanword such as the word for "version"), and the last
    // characters of a sentence, so that no line holds only its final mark.
    // Only the text between the markup's tags is touched.
    keepWords: function (html) {
        var language = document.documentElement.getAttribute("lang") || "";
        var japanese = language.indexOf("ja") == 0;
        if (!japanese && language.indexOf("zh") != 0) {
            return html;
        }
        // (A split that keeps its separators is not in every script engine.)
        return html.replace(/(<[^>]*>)|([^<]+)/g, function (whole, tag, text) {
            if (tag) {
                return tag;
            }
            if (japanese) {
                text = text.replace(/[\u30A1-\u30FA\u30FC]{2,}/g, '<span class="keep">$&</span>');
            }
            return text.replace(/[^\s<>&;\u3001\u3002\uFF0C\uFF01\uFF1F]{1,4}[\u3002\uFF01\uFF1F]/g,
                                '<span class="keep">$&</span>');
        });
    },

    // A link that goes nowhere itself: layout.js reports its target to the host.
    createAnchorElemenet: function (url, label) {
        var target = String(url).replace(/&/g, "&amp;").replace(/"/g, "&quot;").replace(/</g, "&lt;");
        return '<a href="#" shadow_href="' + target + '">' + label + "</a>";
    }
};
