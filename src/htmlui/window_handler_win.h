// WindowHandler is how a browser window reports what happens in its page to
// the window's owner (the dialog). Every operation runs on the UI thread; the
// base implementations do nothing.
#pragma once

#include <string>
#include <vector>

#include "foundation/win.h"

#include <oaidl.h>

namespace ui {

class WindowHandler {
  public:
    virtual ~WindowHandler() = default;
    // The locale name the page should use; the base gives the default page configuration's.
    virtual std::string getLocale();
    // The user asked to close the window (close button, system menu, Alt+F4, the page's "cancel").
    virtual void onClose() {}
    // The page has finished loading.
    virtual void onLoadComplete() {}
    // A navigation failed; `status` is the browser's status-code variant.
    virtual void onNavigateError(VARIANT& status) { (void)status; }
    // The page sent notification `name` with `args` (UTF-8).
    virtual void onEvent(const std::string& name, const std::vector<std::string>& args) {
        (void)name;
        (void)args;
    }
    // The page asked to change window property `name` to `args` (UTF-8).
    virtual void setWindowProp(const std::string& name, const std::vector<std::string>& args) {
        (void)name;
        (void)args;
    }
};

}  // namespace ui
