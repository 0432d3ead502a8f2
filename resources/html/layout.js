// The skeleton every page shares: the page's fragments are moved into the
// masthead layout, the strings of the user's language applied, links wired to
// the host, and the focus put on the last button.

// Runs `callback` on load, after the callbacks registered before it.
function addOnloadCallback(callback) {
    var previous = window.onload;
    window.onload = function () {
        if (previous) {
            previous();
        }
        callback();
    };
}

// The elements that carry class `name`.
function getElementsByClassName(name) {
    var found = [];
    var all = document.getElementsByTagName("*");
    var pattern = new RegExp("(^|\\s)" + name + "(\\s|$)");
    for (var i = 0; i < all.length; i++) {
        if (pattern.test(all[i].className)) {
            found.push(all[i]);
        }
    }
    return found;
}

// Called at the end of the page's body, before the load event.
function initLayout() {
    var parts = ["header", "main", "footer_left", "footer_right"];
    for (var i = 0; i < parts.length; i++) {
        var source = getElement(parts[i] + ".src");
        var target = getElement(parts[i]);
        if (!source || !target) {
            continue;
        }
        while (source.firstChild) {
            target.appendChild(source.firstChild);
        }
        source.parentNode.removeChild(source);
    }
    l10n.setLocale(host.getLocale());
    var links = document.body.getElementsByTagName("a");
    for (var j = 0; j < links.length; j++) {
        links[j].onclick = function () {
            host.notify("a", this.getAttribute("shadow_href"));
            return false;  // the page stays where it is
        };
    }
}

// The focus goes to the last button that takes it.
addOnloadCallback(function () {
    var buttons = document.getElementsByTagName("button");
    for (var i = buttons.length - 1; i >= 0; i--) {
        try {
            buttons[i].focus();
            if (!document.activeElement || document.activeElement == buttons[i]) {
                return;
            }
        } catch (e) {
            // A hidden or disabled button refuses the focus.
        }
    }
});
