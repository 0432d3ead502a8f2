#include "platform/com_initializer_win.h"

#include <gtest/gtest.h>

#include <thread>

#include "foundation/win.h"
#include "support/log_tail.h"

#include <objbase.h>

namespace {

// Runs `body` on a thread of its own, so each case starts without COM.
template <class Body>
void onFreshThread(Body body) {
    std::thread thread(body);
    thread.join();
}

}  // namespace

TEST(ComInitializer, InitialisesAndUndoesOnlyItsOwnSuccess) {
    onFreshThread([] {
        {
            ComInitializer com;
            EXPECT_TRUE(com.initialized());
            // The thread is in a single-threaded apartment now.
            EXPECT_EQ(RPC_E_CHANGED_MODE, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        }
        // Undone: the thread may choose another model again.
        const HRESULT again = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        EXPECT_EQ(S_OK, again);
        if (SUCCEEDED(again)) {
            CoUninitialize();
        }
    });
}

TEST(ComInitializer, OtherApartmentModelIsAWarningAndLeftAlone) {
    onFreshThread([] {
        ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        testsupport::LogTail log;
        {
            ComInitializer com;
            EXPECT_FALSE(com.initialized());
        }
        EXPECT_EQ(1, log.count("WARNING")) << log.text();
        EXPECT_NE(std::string::npos,
                  log.text().find("CoInitialize failed with COM error 0x80010106"))
            << log.text();
        // The destructor did not uninitialise: the apartment is still there.
        EXPECT_EQ(S_FALSE, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        CoUninitialize();
        CoUninitialize();
    });
}

TEST(OleInitializer, InitialisesOrWarns) {
    onFreshThread([] {
        OleInitializer ole;
        EXPECT_TRUE(ole.initialized());
    });
    onFreshThread([] {
        ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        testsupport::LogTail log;
        {
            OleInitializer ole;
            EXPECT_FALSE(ole.initialized());
        }
        EXPECT_NE(std::string::npos, log.text().find("OleInitialize failed with ")) << log.text();
        EXPECT_EQ(S_FALSE, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        CoUninitialize();
        CoUninitialize();
    });
}
