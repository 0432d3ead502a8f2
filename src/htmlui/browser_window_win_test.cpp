#include "htmlui/browser_window_win.h"

#include <gtest/gtest.h>

#include "htmlui/browser_control_win.h"
#include "htmlui/dialog_win.h"
#include "support/log_tail.h"

namespace {

class RecordingHandler : public ui::WindowHandler {
  public:
    void onLoadComplete() override { ++loads; }
    void onNavigateError(VARIANT&) override { ++errors; }
    int loads = 0;
    int errors = 0;
};

TEST(BrowserWindowExperiment, DISABLED_Navigate) {
    testsupport::LogTail log;
    ui::Dialog dialog("tekoscrub.html", ui::PageConfig{"en", ""});
    try {
        dialog.run();
    } catch (const std::exception& e) {
        printf("run threw %s\n", e.what());
    }
    printf("%s\n", log.text().c_str());
}

}  // namespace
