/*
 * Tests the command line, the error texts and real runs of Windows Installer. The real runs take
 * packages from the packages folder, set up a state, execute the action and look at what a test
 * callback received. Both successful installations are followed by a removal, so the product
 * doesn't stay behind for the next test. The last test connects the installer's messages to a
 * mailbox, an operation sequence on its own thread and a recording progress bar.
 */
#include "msi/msi_action.h"

#include "foundation/win.h"

#include <msi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "foundation/tds_error.h"
#include "foundation/tstrings.h"
#include "ipc/thread.h"
#include "progress/operation_sequence_win.h"
#include "support/processes_win.h"

namespace msi {
namespace {

const unsigned kActionStart = INSTALLMESSAGE_ACTIONSTART;  // 0x08000000
const unsigned kProgress = INSTALLMESSAGE_PROGRESS;        // 0x0A000000

// The variant must bring its own backslash: "" leads to packages\plain, "failing\\" to
// packages\failing\plain.
std::string packagePath(const std::string& variant) {
    return testsupport::programFolder() + "\\packages\\" + variant + "plain\\tre1.8.0_40full.msi";
}

struct Message {
    unsigned type;
    unsigned flags;
    std::string text;
};

// Keeps the messages for the test to examine. The mutex is needed because the installer may
// deliver them on another thread.
class RecordingCallback : public Callback {
  public:
    void handle(unsigned type, unsigned flags, const std::string& text) override {
        std::lock_guard<std::mutex> guard(lock);
        messages.push_back({type, flags, text});
    }
    // The action names (third word, with its full stop) of the action-start messages.
    std::vector<std::string> actionsStarted() {
        std::lock_guard<std::mutex> guard(lock);
        std::vector<std::string> names;
        for (const Message& m : messages) {
            if (m.type != kActionStart) continue;
            std::istringstream words(m.text);
            std::string word, name;
            // A text with fewer than three words leaves the last word read as the name, and an
            // empty text leaves the name empty.
            for (int i = 0; i < 3 && (words >> word); ++i) name = word;
            names.push_back(name);
        }
        return names;
    }
    size_t count(unsigned type) {
        std::lock_guard<std::mutex> guard(lock);
        size_t n = 0;
        for (const Message& m : messages) n += m.type == type ? 1 : 0;
        return n;
    }

    std::mutex lock;
    std::vector<Message> messages;
};

class ThrowingCallback : public Callback {
  public:
    void handle(unsigned, unsigned, const std::string&) override {
        // Counted before the throw, so the test can tell that the handler was really reached.
        ++calls;
        throw std::runtime_error("callback fails");
    }
    int calls = 0;
};

bool contains(const std::vector<std::string>& names, const std::string& name) {
    for (const std::string& n : names) {
        if (n == name) return true;
    }
    return false;
}

TEST(MsiCommandLine, QuotesValuesAndJoinsTheExtraText) {
    struct Case {
        std::string extra;
        std::map<std::string, std::string> properties;
        std::string expected;
    };
    // Expected texts follow from two separate rules: a blank or tab causes enclosing, a double
    // quote causes doubling. A value may need one, both or neither.
    const Case cases[] = {
        {"", {}, ""},
        {" \t ", {}, ""},
        {"  /norestart\t", {}, "/norestart"},
        {"", {{"EMPTY", ""}}, "EMPTY=\"\""},
        {"", {{"INSTALLDIR", "C:\\Program Files\\Teko"}}, "INSTALLDIR=\"C:\\Program Files\\Teko\""},
        {"", {{"A", "x\ty"}}, "A=\"x\ty\""},
        {"", {{"SPWEB", "say\"hi\""}}, "SPWEB=say\"\"hi\"\""},
        {"", {{"INSTALLDIR", "C:\\My \"Dir\""}}, "INSTALLDIR=\"C:\\My \"\"Dir\"\"\""},
        // Key order, not insertion order; the extra text comes first.
        {" METHOD=x ", {{"REMOVE", "ALL"}, {"ALLUSERS", "1"}}, "METHOD=x ALLUSERS=1 REMOVE=ALL"},
    };
    for (const Case& c : cases) {
        ActionData data;
        data.commandLine = c.extra;
        data.properties = c.properties;
        EXPECT_EQ(c.expected, commandLine(data)) << "extra '" << c.extra << "'";
    }
}

// Reads the installer's description without going through makeMessage. It is empty when the
// library can't be loaded or lacks the string, and the caller then expects a text without a
// description.
std::string msimsgText(unsigned id) {
    HMODULE library = LoadLibraryExW(L"msimsg.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (library == nullptr) return std::string();
    wchar_t text[1024] = {};
    const int length = LoadStringW(library, id, text, 1024);
    FreeLibrary(library);
    return tstrings::toAnsi(std::wstring(text, length > 0 ? length : 0));
}

// The test program carries its own string 1603 (msi_win_test.rc): the text of a
// code that a message library describes. Wine's msimsg.dll has no string table.
TEST(MsiError, TextEndsWithTheDescriptionFromTheMessageLibrary) {
    // The test program itself serves as the message library. The full stop and blank after
    // "failed" come from joining the two sentences.
    EXPECT_EQ(
        "MsiInstallProduct(a.msi, ) failed. MSI error [1603](Fatal error during installation.)",
        makeMessage(1603, "MsiInstallProduct(a.msi, ) failed", GetModuleHandleW(nullptr)));
    // A code without a string only shortens the text.
    EXPECT_EQ("x failed. MSI error [1602]",
              makeMessage(1602, "x failed", GetModuleHandleW(nullptr)));
}

TEST(MsiError, TextWithoutAnInstallerDescription) {
    const Error error(99999, "MsiInstallProduct(a.msi, ) failed");
    EXPECT_EQ(99999u, error.getCode());
    EXPECT_STREQ("MsiInstallProduct(a.msi, ) failed. MSI error [99999]", error.what());
}

// One real installation and removal of the test runtime through the wrapper.
TEST(MsiInstall, RealInstallationReportsItsMessagesAndRemovalIgnoresACallbackThatThrows) {
    RecordingCallback callback;
    ActionData data;
    data.package = packagePath("");
    data.callback = &callback;
    {
        // The block ends the state before the removal makes its own, since two states must not
        // overlap.
        std::unique_ptr<ActionData::State> state = makeState(data);
        EXPECT_EQ(0, action<install>::execute(commandLine(data), data));
    }
    const std::vector<std::string> actions = callback.actionsStarted();
    std::string all;
    for (const std::string& a : actions) all += a + " ";
    EXPECT_TRUE(contains(actions, "CostInitialize.")) << all;
    EXPECT_TRUE(contains(actions, "InstallInitialize."));
    EXPECT_GT(callback.count(kProgress), 0u);

    ThrowingCallback thrower;
    ActionData removal;
    removal.package = data.package;
    removal.callback = &thrower;
    // This property turns the same install call into a removal of the product.
    removal.properties["REMOVE"] = "ALL";
    {
        std::unique_ptr<ActionData::State> state = makeState(removal);
        EXPECT_EQ(0, action<install>::execute(commandLine(removal), removal));
    }
    // Without this check the removal would also pass if no message had reached the callback.
    EXPECT_GT(thrower.calls, 0);
}

TEST(MsiInstall, FailingPackageThrows1603WithTheInstallerTextAndTheStateIsRestored) {
    // Gives the process a known level, different from the default of ActionData, so that the last
    // line can recognise the restored one.
    MsiSetInternalUI(INSTALLUILEVEL_BASIC, nullptr);
    RecordingCallback callback;
    ActionData data;
    data.package = packagePath("failing\\");
    data.callback = &callback;
    // The blank in the value makes the quotes appear in the expected command line below.
    data.properties["TARGET"] = "a b";
    std::unique_ptr<ActionData::State> state = makeState(data);
    try {
        action<install>::execute(commandLine(data), data);
        FAIL() << "the failing package installed";
    } catch (const TdsError<Error>& e) {
        EXPECT_EQ(static_cast<unsigned>(ERROR_INSTALL_FAILURE), e.getCode());
        // Wine's msimsg.dll has no text for 1603 (Windows has one): then the detail ends at "]".
        const std::string description = msimsgText(1603);
        const std::string expected =
            "MsiInstallProduct(" + data.package + ", TARGET=\"a b\") failed. MSI error [1603]" +
            (description.empty() ? std::string() : "(" + description + ")");
        const std::string what = e.what();
        // Stops the test here if what is too short; otherwise the unsigned subtraction in the next
        // check would wrap round.
        ASSERT_GE(what.size(), expected.size()) << what;
        // Only the end is compared, as the text may start with other details such as the throwing
        // source file.
        EXPECT_EQ(expected, what.substr(what.size() - expected.size()));
        EXPECT_NE(std::string::npos, what.find("msi_action_win.cpp(")) << what;
    }
    EXPECT_GT(callback.messages.size(), 0u);
    // The level returns only when the state is destroyed, so this must come before the check.
    state.reset();
    // INSTALLUILEVEL_NOCHANGE only asks: the call returns the current level and leaves it as it
    // is.
    EXPECT_EQ(INSTALLUILEVEL_BASIC, MsiSetInternalUI(INSTALLUILEVEL_NOCHANGE, nullptr));
}

}  // namespace
}  // namespace msi

namespace msi {
namespace {

// The installer's own callback: action starts go into the operation mailbox.
class MailboxCallback : public Callback {
  public:
    explicit MailboxCallback(const std::string& name) : name(name) {}
    void handle(unsigned type, unsigned, const std::string& text) override {
        progress::reportActionStart(type, text, name.c_str());
    }

  private:
    std::string name;
};

// A progress bar without a window that records the positions it is given, so the test can look for
// one that was passed on the way.
class Bar : public progress::ProgressUpdater {
  public:
    int getValue() override { return value; }
    int getMaxValue() override { return 135000; }
    void setValue(int position) override {
        std::lock_guard<std::mutex> guard(lock);
        value = position;
        positions.push_back(position);
    }
    void complete() override {}
    std::vector<int> snapshot() {
        std::lock_guard<std::mutex> guard(lock);
        return positions;
    }

  private:
    std::mutex lock;
    // Atomic because getValue reads it without the lock while the sequence works on another
    // thread.
    std::atomic<int> value{0};
    std::vector<int> positions;
};

TEST(MsiInstall, ActionStartsOfARealInstallationMoveTheOperationSequence) {
    progress::OperationMailbox mailbox = progress::OperationMailbox::create();
    Bar bar;
    progress::OperationSequence sequence(progress::operationChunks(), 100, 10, mailbox, bar);
    // Started before the installation, so that the sequence can follow the action starts as they
    // arrive.
    const ipc::Thread::Id loop = ipc::Thread::start(&sequence, false);

    MailboxCallback callback(mailbox.getName());
    ActionData data;
    data.package = packagePath("");
    data.callback = &callback;
    {
        std::unique_ptr<ActionData::State> state = makeState(data);
        EXPECT_EQ(0, action<install>::execute(commandLine(data), data));
    }
    // The last action start that the installer reports is InstallInitialize.
    const progress::Operation last = mailbox.read();
    EXPECT_EQ(2, last.getId());
    EXPECT_EQ(progress::Operation::Started, last.getState());
    // The sequence runs on its own thread and may lag behind the installer. The wait ends when the
    // bar passes 20000 or after ten seconds, so a bar that stands still fails the checks below
    // instead of hanging the test.
    const ULONGLONG deadline = GetTickCount64() + 10000;
    while (bar.getValue() <= 20000 && GetTickCount64() < deadline) Sleep(10);
    sequence.requestStop();
    // The thread uses sequence, mailbox and bar, which are locals of this test, so it must have
    // ended before they are destroyed.
    ipc::Thread::join(loop);
    // Chunk 1 ended when operation 2 started; chunk 2 is animated from there.
    const std::vector<int> positions = bar.snapshot();
    // The exact value 20000 must have been set, as the end of chunk 1; a last position beyond it
    // shows that chunk 2 has begun to move.
    EXPECT_NE(positions.end(), std::find(positions.begin(), positions.end(), 20000));
    EXPECT_GT(positions.back(), 20000);

    ActionData removal = data;
    // With no callback no handler is registered, so the removal reports nothing to the mailbox.
    removal.callback = nullptr;
    removal.properties["REMOVE"] = "ALL";
    std::unique_ptr<ActionData::State> state = makeState(removal);
    EXPECT_EQ(0, action<install>::execute(commandLine(removal), removal));
}

}  // namespace
}  // namespace msi
