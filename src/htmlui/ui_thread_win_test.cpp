/*
 * Runs lambdas through onUiThread and checks when the thread starts and is joined, how nested and
 * failing actions behave, and who is offered key and mouse messages. The lambdas capture test
 * locals by reference, which holds because execute returns only once the action has run. Window
 * state and the records of recordingProc are touched on the UI thread, so the tests read them
 * there or after such an action has returned.
 */
#include "htmlui/ui_thread_win.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "support/eventually_win.h"
#include "support/htmlui_win.h"
#include "support/log_tail.h"

namespace {

using htmluitest::onUiThread;

// A failed open counts as ended, since an id that no longer names a thread cannot be opened.
bool threadHasEnded(DWORD id) {
    HANDLE thread = OpenThread(SYNCHRONIZE, FALSE, id);
    if (thread == nullptr) {
        return true;  // gone altogether
    }
    // A thread handle is signalled once its thread has exited; the zero timeout makes this a poll,
    // so a running thread gives false without blocking.
    const bool ended = WaitForSingleObject(thread, 0) == WAIT_OBJECT_0;
    CloseHandle(thread);
    return ended;
}

TEST(UIThread, StartsOnTheFirstActionAndTheLastReleaseJoinsIt) {
    // Made before the first handle, so that the record of the instance's creation falls within its
    // life.
    testsupport::LogTail log;
    DWORD first = 0;
    {
        ui::UIThread handle;
        EXPECT_EQ(0u, ui::UIThread::threadId()) << "no thread before the first action";
        onUiThread(handle, [&] { first = GetCurrentThreadId(); });
        EXPECT_NE(GetCurrentThreadId(), first);
        EXPECT_EQ(first, ui::UIThread::threadId());
        {
            // Takes the count from 1 to 2 and, at the end of the block, back to 1, so the thread
            // must survive it; the outer handle's release then brings 0. The two release records
            // below stand for these two steps.
            ui::UIThread second;  // only counts
            onUiThread(second, [&] { EXPECT_EQ(first, GetCurrentThreadId()); });
        }
        EXPECT_FALSE(threadHasEnded(first)) << "one handle is left";
    }
    EXPECT_TRUE(threadHasEnded(first)) << "the last release joins the thread";
    EXPECT_EQ(0u, ui::UIThread::threadId());
    const std::string text = log.text();
    EXPECT_NE(std::string::npos, text.find("ThreadImpl::getInstance - create instance"));
    EXPECT_NE(std::string::npos, text.find("ThreadImpl::getInstance - addref: 1"));
    EXPECT_NE(std::string::npos, text.find("ThreadImpl::release - count == 1"));
    EXPECT_NE(std::string::npos, text.find("ThreadImpl::release - count == 0"));
    EXPECT_NE(std::string::npos, text.find("refCounter is 0, deleting this"));

    // A fresh instance starts a fresh thread.
    ui::UIThread again;
    // Not compared with `first`: Windows may give the id of an ended thread to a new one.
    DWORD second = 0;
    onUiThread(again, [&] { second = GetCurrentThreadId(); });
    EXPECT_NE(0u, second);
    EXPECT_FALSE(threadHasEnded(second));
}

TEST(UIThread, AnActionExecutedOnTheUiThreadRunsAtOnce) {
    ui::UIThread handle;
    std::vector<int> order;
    onUiThread(handle, [&] {
        order.push_back(1);
        // Already on the UI thread: waiting here for a queued action would block the very thread
        // that has to run it, and deferring it would give 1, 3, 2.
        onUiThread(handle, [&] { order.push_back(2); });
        order.push_back(3);
    });
    EXPECT_EQ((std::vector<int>{1, 2, 3}), order);
}

TEST(UIThread, FailuresOfActionsReachTheCaller) {
    ui::UIThread handle;
    testsupport::LogTail log;
    try {
        // std::invalid_argument is a logic_error, so the runtime_error handler below matches only
        // if execute reports the failure with its own exception; the original text is looked for
        // in the log.
        onUiThread(handle, [] { throw std::invalid_argument("the action's own failure"); });
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("action failed", e.what());
    }
    EXPECT_TRUE(log.has("\tWARNING: Action thrown an exception: the action's own failure"));
    try {
        handle.execute(nullptr);
        FAIL() << "no exception";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ("NULL action", e.what());
    }
    // The thread is still serving.
    bool ran = false;
    onUiThread(handle, [&] { ran = true; });
    EXPECT_TRUE(ran);
}

// A window that records the WM_UI_PRETRANSLATE offers it gets and consumes them when told.
struct PretranslateRecord {
    std::vector<UINT> offered;   // messages offered
    std::vector<UINT> received;  // messages dispatched to the window itself
    bool consume = false;
};

// The record pointer is null until the test sets GWLP_USERDATA, so messages sent during creation
// go straight to DefWindowProcW. Offers are answered here and never reach the default procedure.
LRESULT CALLBACK recordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* record = reinterpret_cast<PretranslateRecord*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (record != nullptr) {
        if (message == ui::WM_UI_PRETRANSLATE) {
            // The WM_CHAR that TranslateMessage makes of the key is offered as well; left out here.
            const UINT offered = reinterpret_cast<MSG*>(lParam)->message;
            // Other messages, such as mouse moves, may arrive at any time and would upset the
            // exact counts that the test waits for.
            if (offered == WM_KEYDOWN || offered == WM_LBUTTONDOWN) {
                record->offered.push_back(offered);
            }
            return record->consume ? 1 : 0;
        }
        if (message == WM_KEYDOWN || message == WM_LBUTTONDOWN) {
            record->received.push_back(message);
        }
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

TEST(UIThread, KeyAndMouseMessagesAreOfferedToTheFocusedWindowAndItsAncestorsFirst) {
    ui::UIThread handle;
    PretranslateRecord parentRecord;
    PretranslateRecord childRecord;
    HWND parent = nullptr;
    HWND child = nullptr;
    onUiThread(handle, [&] {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = recordingProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"PretranslateRecorder";
        RegisterClassW(&wc);
        parent = CreateWindowExW(0, wc.lpszClassName, L"parent", WS_OVERLAPPEDWINDOW, 0, 0, 200,
                                 200, nullptr, nullptr, wc.hInstance, nullptr);
        child = CreateWindowExW(0, wc.lpszClassName, L"child", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50,
                                parent, nullptr, wc.hInstance, nullptr);
        SetWindowLongPtrW(parent, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&parentRecord));
        SetWindowLongPtrW(child, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&childRecord));
        ShowWindow(parent, SW_SHOW);
        SetForegroundWindow(parent);
        SetActiveWindow(parent);
        // Offers start at the focused window, so the focus has to be on the child for the chain to
        // be child, then parent.
        SetFocus(child);
    });
    ASSERT_NE(nullptr, child);
    bool focused = false;
    // GetFocus answers for the calling thread's own queue; asked from the test's thread it would
    // not see the child.
    onUiThread(handle, [&] { focused = GetFocus() == child; });
    ASSERT_TRUE(focused);
    // Reads what the windows received, on their own thread.
    auto receivedCount = [&](PretranslateRecord& record) {
        size_t n = 0;
        onUiThread(handle, [&] { n = record.received.size() + record.offered.size(); });
        return n;
    };
    // Not consumed: offered to the child, then the parent, then dispatched to the child.
    PostMessageW(child, WM_KEYDOWN, 'A', 0);
    // PostMessageW returns before the message is handled, hence the polling. The child's total is
    // 2 once it has one offer and one dispatched WM_KEYDOWN.
    ASSERT_TRUE(testsupport::eventually([&] { return receivedCount(childRecord) == 2; }))
        << childRecord.offered.size() << " offers, " << childRecord.received.size() << " received";
    EXPECT_EQ(std::vector<UINT>{WM_KEYDOWN}, childRecord.offered);
    EXPECT_EQ(std::vector<UINT>{WM_KEYDOWN}, parentRecord.offered);
    EXPECT_EQ(std::vector<UINT>{WM_KEYDOWN}, childRecord.received);

    // Consumed by the parent: the child never sees the click.
    parentRecord.consume = true;
    PostMessageW(child, WM_LBUTTONDOWN, 0, 0);
    // Here 2 means two offers, the key and the click; both were posted to the child, so nothing is
    // dispatched to the parent itself.
    ASSERT_TRUE(testsupport::eventually([&] { return receivedCount(parentRecord) == 2; }));
    EXPECT_EQ((std::vector<UINT>{WM_KEYDOWN, WM_LBUTTONDOWN}), parentRecord.offered);
    EXPECT_EQ(std::vector<UINT>{WM_KEYDOWN}, childRecord.received);

    // Only the thread that created a window may destroy it. The child goes with its parent, while
    // the records that both point to still exist.
    onUiThread(handle, [&] { DestroyWindow(parent); });
}

}  // namespace
