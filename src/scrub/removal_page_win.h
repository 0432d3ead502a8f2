// RemovalPage is a page of the removal of out-of-date runtimes as a dialog, and
// PageHost is how the removal sequence runs such a page: in the product through
// the page's browser window (BrowserPageHost), elsewhere by a host that plays
// the page's part, sending the notifications the page would send.
#pragma once

#include <functional>
#include <string>

#include "htmlui/dialog_win.h"

namespace tscrub {

class PageHost;

class RemovalPage : public ::ui::Dialog {
  public:
    // The page `pageName` of the program's resources in the user's language.
    RemovalPage(const std::string& pageName, PageHost& host);

    const std::string& getPageName() const { return pageName; }
    // Calls the page's script `script` through the host.
    void exec(const std::string& script);
    // Dialog::show and Dialog::hide for the host.
    void showPage() { show(); }
    void hidePage() { hide(); }

  protected:
    // For onLoadComplete: runs `fill` (the page's script calls), then
    // Dialog::onLoadComplete. When a call fails (no document, a script error)
    // the failure is logged and the page fails (Dialog::failPage), so that its
    // run throws instead of waiting for a page that never counts as loaded or
    // that shows without what the person needs to go on.
    void completeLoad(const std::function<void()>& fill);

  private:
    std::string pageName;
    PageHost& host;
};

class PageHost {
  public:
    virtual ~PageHost() = default;
    // Loads and shows `page`, waits until it ends and returns its result code (Dialog::Result).
    virtual int run(RemovalPage& page) = 0;
    // Loads and shows `page` without waiting for it to end.
    virtual void show(RemovalPage& page) = 0;
    virtual void hide(RemovalPage& page) = 0;
    // Evaluates `script` in the loaded `page`.
    virtual void exec(RemovalPage& page, const std::string& script) = 0;
};

// The product's host: each page in its own browser window.
class BrowserPageHost : public PageHost {
  public:
    int run(RemovalPage& page) override;
    void show(RemovalPage& page) override;
    void hide(RemovalPage& page) override;
    void exec(RemovalPage& page, const std::string& script) override;
};

}  // namespace tscrub
