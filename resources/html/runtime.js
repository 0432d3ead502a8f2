// The script runtime of the installer's pages: a small module system. The
// global require(name) gives a module's published object, made on first use.
// Written for the oldest script engine the pages meet: no library, no newer syntax.
var require = (function () {
    var modules = {};

    function define(name, factory) {
        modules[name] = { factory: factory, made: false, value: null };
    }

    function require(name) {
        var module = modules[name];
        if (!module) {
            throw new Error("unknown module: " + name);
        }
        if (!module.made) {
            module.made = true;
            module.value = module.factory(require);
        }
        return module.value;
    }

    define("util", function () {
        return {
            isString: function (value) {
                return typeof value == "string";
            },
            isArray: function (value) {
                return Object.prototype.toString.call(value) == "[object Array]";
            },
            // The error's text in every engine: the description of the old one, the message of the newer.
            errorText: function (e) {
                if (e && typeof e == "object") {
                    return (e.name ? e.name + ": " : "") + (e.description || e.message || "");
                }
                return String(e);
            }
        };
    });

    define("Arrays", function () {
        return {
            forEach: function (list, callback) {
                for (var i = 0; i < list.length; i++) {
                    callback(list[i], i);
                }
            },
            indexOf: function (list, value) {
                for (var i = 0; i < list.length; i++) {
                    if (list[i] === value) {
                        return i;
                    }
                }
                return -1;
            }
        };
    });

    define("Assert", function () {
        return {
            ok: function (condition, message) {
                if (!condition) {
                    throw new Error("assertion failed: " + message);
                }
            }
        };
    });

    define("deepCompare", function (require) {
        var util = require("util");
        function deepCompare(a, b) {
            if (a === b) {
                return true;
            }
            if (typeof a != "object" || typeof b != "object" || a === null || b === null) {
                return false;
            }
            if (util.isArray(a) != util.isArray(b)) {
                return false;
            }
            var key;
            for (key in a) {
                if (a.hasOwnProperty(key) && (!b.hasOwnProperty(key) || !deepCompare(a[key], b[key]))) {
                    return false;
                }
            }
            for (key in b) {
                if (b.hasOwnProperty(key) && !a.hasOwnProperty(key)) {
                    return false;
                }
            }
            return true;
        }
        return deepCompare;
    });

    // Loggers write "CHANNEL: message" through logWrite(channel, text), which
    // the page's host replaces on the prototype.
    define("log", function () {
        function Logger() {
            if (!(this instanceof Logger)) {
                return new Logger();
            }
        }
        Logger.records = [];
        Logger.prototype.logWrite = function (channel, text) {
            Logger.records.push(channel + ": " + text);
        };
        function writer(channel) {
            return function (message) {
                this.logWrite(channel, String(message));
            };
        }
        Logger.prototype.trace = writer("TRACE");
        Logger.prototype.info = writer("INFO");
        Logger.prototype.warning = writer("WARNING");
        Logger.prototype.error = writer("ERROR");
        Logger.prototype.fatal = function (message) {
            this.error(message);
            throw new Error(message);
        };
        return Logger;
    });

    define("activex", function (require) {
        var util = require("util");
        var log = require("log")();
        return function (id) {
            try {
                return new ActiveXObject(id);
            } catch (e) {
                log.error("new ActiveXObject(" + id + ") failed: " + util.errorText(e));
                throw e;
            }
        };
    });

    // Paths and addresses; both "/" and "\" separate components.
    define("Filename", function () {
        function lastSeparator(path) {
            return Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
        }
        function withoutQuery(path) {
            var end = path.search(/[?#]/);
            return end < 0 ? path : path.substring(0, end);
        }
        function isSeparator(c) {
            return c == "/" || c == "\\";
        }
        return {
            // The last component without its extension.
            basename: function (path) {
                path = withoutQuery(path);
                var name = path.substring(lastSeparator(path) + 1);
                var dot = name.lastIndexOf(".");
                return dot > 0 ? name.substring(0, dot) : name;
            },
            // Everything up to and including the last separator.
            dir: function (path) {
                path = withoutQuery(path);
                return path.substring(0, lastSeparator(path) + 1);
            },
            unix: {
                join: function (first, second) {
                    if (first.length == 0) {
                        return second;
                    }
                    var ends = isSeparator(first.charAt(first.length - 1));
                    var starts = second.length > 0 && isSeparator(second.charAt(0));
                    if (ends && starts) {
                        return first + second.substring(1);
                    }
                    return ends || starts ? first + second : first + "/" + second;
                }
            }
        };
    });

    return require;
})();
