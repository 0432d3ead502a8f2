// The bridge to the program that shows the page: host.log, host.notify,
// host.getLocale, host.setWindowProp and host.delay go to the methods of the
// same name of window.external. In an ordinary browser, where external has no
// such methods, notify shows an alert, getLocale answers "en" and the others
// do nothing. Every script log record goes to host.log.
var host = (function () {
    // Calls external[name] with the arguments; the host's methods take no apply().
    function callExternal(name, args) {
        var e = window.external;
        var a = args;
        switch (a.length) {
            case 0: return e[name]();
            case 1: return e[name](a[0]);
            case 2: return e[name](a[0], a[1]);
            case 3: return e[name](a[0], a[1], a[2]);
            case 4: return e[name](a[0], a[1], a[2], a[3]);
            case 5: return e[name](a[0], a[1], a[2], a[3], a[4]);
            default:
                var rest = [];
                for (var i = 5; i < a.length; i++) {
                    rest.push(a[i]);
                }
                return e[name](a[0], a[1], a[2], a[3], a[4], rest.join(""));
        }
    }

    function hasExternal() {
        try {
            return window.external !== undefined && window.external !== null;
        } catch (e) {
            return false;
        }
    }

    // The host's method when it has one, else `fallback`.
    function forward(name, fallback) {
        return function () {
            if (hasExternal()) {
                try {
                    return callExternal(name, arguments);
                } catch (e) {
                    // No such method: not in the program's window.
                }
            }
            return fallback.apply(null, arguments);
        };
    }

    function nothing() {
    }

    return {
        log: forward("log", nothing),
        notify: forward("notify", function () {
            var text = "notify";
            for (var i = 0; i < arguments.length; i++) {
                text += "\narg[" + i + "]=" + arguments[i];
            }
            alert(text);
        }),
        getLocale: forward("getLocale", function () {
            return "en";
        }),
        setWindowProp: forward("setWindowProp", nothing),
        delay: forward("delay", nothing)
    };
})();

require("log").prototype.logWrite = function (channel, text) {
    host.log(channel, text);
};

var log = require("log")();
