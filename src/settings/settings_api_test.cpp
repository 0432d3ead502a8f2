// The operation table: result codes, handle release, loads, merges and saves.
#include "settings/settings_api.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/drive_root.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

// Gives each test a fresh table and handle. TearDown releases both handles, so a test must not
// release them itself.
class SettingsApiTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(0, getSettingsApi(&api_));
        context_ = api_.createContext();
        ASSERT_NE(nullptr, context_);
    }
    void TearDown() override {
        api_.destroyContext(context_);
        api_.destroyContext(other_);
    }

    // The defaults make the strict load: stop at the first bad line, refuse keys without value,
    // use no validator and no mapper.
    int load(const char* text, int stop = 1, int allow = 0, const settings_validator* v = nullptr,
             const settings_key_mapper* m = nullptr) {
        return api_.loadText(context_, text, v, m, stop, allow);
    }
    settings_context* other() {
        if (!other_) other_ = api_.createContext();
        return other_;
    }
    // On failure value stays null and an empty text is returned, so the test reports a mismatch
    // and does not read through null.
    std::string string(const char* key) {
        const char* value = nullptr;
        EXPECT_EQ(0, api_.getString(context_, key, &value)) << key;
        return value ? value : "";
    }
    // A null pointer with a count above 0 would break the contract and comes back as the list
    // {-1}, which no expected list equals. Null with 0 gives the empty list.
    std::vector<int> errorLines() {
        const int* lines = nullptr;
        int count = -1;
        EXPECT_EQ(0, api_.getErrorLines(context_, &lines, &count));
        return lines ? std::vector<int>(lines, lines + count)
                     : std::vector<int>(count > 0 ? 1 : 0, -1);
    }
    // Static so that it converts to the plain callback pointer; the vector travels in user. The
    // first of three keys gives "0/3 A", which checks index, count and order at once.
    static void collect(settings_context*, int count, int index, const char* key, void* user) {
        auto* keys = static_cast<std::vector<std::string>*>(user);
        keys->push_back(std::to_string(index) + "/" + std::to_string(count) + " " + key);
    }
    std::vector<std::string> keys(settings_context* context) {
        std::vector<std::string> list;
        EXPECT_EQ(0, api_.forEachKey(context, &collect, &list));
        return list;
    }

    settings_api api_;
    settings_context* context_ = nullptr;
    settings_context* other_ = nullptr;
};

}  // namespace

TEST_F(SettingsApiTest, TableIsFilledWhole) {
    settings_api api;
    // Starts from non-zero bytes. getSettingsApi clears the table before filling it, so a slot it
    // forgot would be null and show up in the loop.
    std::memset(&api, 0xAB, sizeof api);
    ASSERT_EQ(0, getSettingsApi(&api));
    void* slots[sizeof api / sizeof(void*)];
    // The fields are all pointers without padding, so the size counts the operations. Adding one
    // means raising 32.
    static_assert(sizeof api == 32 * sizeof(void*), "32 slots");
    std::memcpy(slots, &api, sizeof api);
    for (void* slot : slots) EXPECT_NE(nullptr, slot);
    EXPECT_EQ(300, getSettingsApi(nullptr));
}

TEST_F(SettingsApiTest, NullArgumentsGive300) {
    const char* text = nullptr;
    int n = 0;
    const int* lines = nullptr;
    settings_validator* v = nullptr;
    settings_key_mapper* m = nullptr;
    // Each call has at least one required pointer null. loadFile with a null handle and the name x
    // gives 300 and not 304, so the pointers are checked before the file is opened.
    const int codes[] = {
        api_.getRuntimeConfigPath(nullptr, &text),
        api_.getRuntimeConfigPath(context_, nullptr),
        api_.loadFile(context_, nullptr, nullptr, nullptr, 1, 0),
        api_.loadFile(nullptr, "x", nullptr, nullptr, 1, 0),
        api_.loadText(context_, nullptr, nullptr, nullptr, 1, 0),
        api_.mergeInto(context_, nullptr),
        api_.mergeInto(nullptr, context_),
        api_.getErrorLines(context_, &lines, nullptr),
        api_.saveFile(context_, nullptr),
        api_.isEmpty(context_, nullptr),
        api_.equals(context_, nullptr, &n),
        api_.equals(context_, context_, nullptr),
        api_.forEachKey(context_, nullptr, nullptr),
        api_.getString(context_, nullptr, &text),
        api_.getString(context_, "k", nullptr),
        api_.getBool(context_, "k", nullptr),
        api_.getInt(nullptr, "k", &n),
        api_.getDouble(context_, "k", nullptr),
        api_.removeKey(context_, nullptr),
        api_.buildValidator(nullptr, &v),
        api_.addStringKey(nullptr, "k"),
        api_.addIntKey(nullptr, "k"),
        api_.addBoolKey(nullptr, "k"),
        api_.addDoubleKey(nullptr, "k"),
        api_.setAllowUnknownKeys(nullptr, 1),
        api_.addFixedValues(nullptr, "k", nullptr, 0),
        api_.addDirnameKey(nullptr, "k", 0),
        api_.buildKeyMapper(nullptr, &m),
        api_.addKeyMapping(nullptr, "a", "b", 0),
    };
    for (size_t i = 0; i < sizeof codes / sizeof codes[0]; ++i) EXPECT_EQ(300, codes[i]) << i;
    // Two of the calls above had &text as their out argument, and a refused call must not write
    // it.
    EXPECT_EQ(nullptr, text);
    // Releasing null is harmless.
    api_.destroyContext(nullptr);
    api_.freeValidator(nullptr);
    api_.freeValidatorBuilder(nullptr);
    api_.freeKeyMapper(nullptr);
    api_.freeKeyMapperBuilder(nullptr);
}

TEST_F(SettingsApiTest, ReadingCodes) {
    // Allowing keys without value makes N a key with no value, while E= has an empty one. Read as
    // text below, N gives 301 and E an empty string.
    ASSERT_EQ(0, load("S=text\nI=0x1F\nB=yes\nD=2.5\nN\nE=", 1, 1));
    int n = -1;
    double d = 0;
    const char* s = nullptr;
    EXPECT_EQ(0, api_.getInt(context_, "I", &n));
    // No validator typed this value, so the text 0x1F is converted on reading: 16 + 15 = 31.
    EXPECT_EQ(31, n);
    EXPECT_EQ(0, api_.getDouble(context_, "D", &d));
    EXPECT_DOUBLE_EQ(2.5, d);
    EXPECT_EQ(0, api_.getBool(context_, "B", &n));
    EXPECT_EQ(1, n);
    // Reset, so that the 1 read from B cannot pass for the result of N.
    n = 0;
    EXPECT_EQ(0, api_.getBool(context_, "N", &n));  // key without value: on
    EXPECT_EQ(1, n);
    EXPECT_EQ(301, api_.getString(context_, "N", &s));
    EXPECT_EQ(nullptr, s);
    EXPECT_EQ("", string("E"));
    n = 42;
    EXPECT_EQ(302, api_.getInt(context_, "S", &n));
    EXPECT_EQ(42, n);  // untouched on failure
    EXPECT_EQ(302, api_.getBool(context_, "S", &n));
    EXPECT_EQ(303, api_.getInt(context_, "missing", &n));
    EXPECT_EQ(303, api_.getBool(context_, "missing", &n));
}

TEST_F(SettingsApiTest, LoadWithValidatorAndMapper) {
    settings_validator_builder* vb = api_.createValidatorBuilder();
    ASSERT_NE(nullptr, vb);
    // Flags of 1 set bit 0, exact comparison, and leave bit 1 clear, so the text read is the one
    // stored. That is why enable is refused further down although Enable is listed.
    const settings_fixed_value onOff[] = {
        {"Enable", 1, 1}, {"Disable", 0, 1}, {"1", 1, 1}, {"0", 0, 1}};
    ASSERT_EQ(0, api_.addFixedValues(vb, "INSTALL_SILENT", onOff, 4));
    ASSERT_EQ(0, api_.addIntKey(vb, "LEVEL"));
    ASSERT_EQ(0, api_.addStringKey(vb, "NAME"));
    ASSERT_EQ(0, api_.addDirnameKey(vb, "INSTALLDIR", 0));
    ASSERT_EQ(0, api_.addDoubleKey(vb, "RATIO"));
    ASSERT_EQ(0, api_.addBoolKey(vb, "FLAG"));
    ASSERT_EQ(0, api_.setAllowUnknownKeys(vb, 0));
    // A is added before the null text ends the call with 300, so BROKEN=A loads below and BROKEN=B
    // does not.
    const settings_fixed_value broken[] = {{"A", 1, 1}, {nullptr, 2, 1}};
    EXPECT_EQ(300, api_.addFixedValues(vb, "BROKEN", broken, 2));
    settings_validator* validator = nullptr;
    ASSERT_EQ(0, api_.buildValidator(vb, &validator));
    // The builder goes before the validator is used, so the built object must not depend on it.
    api_.freeValidatorBuilder(vb);

    settings_key_mapper_builder* mb = api_.createKeyMapperBuilder();
    ASSERT_NE(nullptr, mb);
    // Mapping each name to itself without regard to case turns a spelling such as installDir into
    // the upper-case key.
    for (const char* key :
         {"INSTALL_SILENT", "LEVEL", "NAME", "INSTALLDIR", "RATIO", "FLAG", "BROKEN"}) {
        ASSERT_EQ(0, api_.addKeyMapping(mb, key, key, 0));
    }
    settings_key_mapper* mapper = nullptr;
    ASSERT_EQ(0, api_.buildKeyMapper(mb, &mapper));
    api_.freeKeyMapperBuilder(mb);

    EXPECT_EQ(
        0, load("install_silent=1\nlevel=7\nName=x\ninstallDir=C:\\T\nratio=0.5\nflag=no\nbroken=A",
                1, 0, validator, mapper));
    // Keys are ordered by character code: INSTALLDIR comes before INSTALL_SILENT because D (68) is
    // less than the underscore (95).
    EXPECT_EQ(
        (std::vector<std::string>{"0/7 BROKEN", "1/7 FLAG", "2/7 INSTALLDIR", "3/7 INSTALL_SILENT",
                                  "4/7 LEVEL", "5/7 NAME", "6/7 RATIO"}),
        keys(context_));
    int n = -1;
    // The fixed value 1 belongs to the text 1 and makes the entry an Int. An entry typed by the
    // validator gives 301 when the wrong type is asked for, unlike the 302 of untyped text that
    // does not convert.
    EXPECT_EQ(0, api_.getInt(context_, "INSTALL_SILENT", &n));
    EXPECT_EQ(1, n);
    EXPECT_EQ(301, api_.getBool(context_, "INSTALL_SILENT", &n));  // an Int is no bool
    EXPECT_EQ(301, api_.getInt(context_, "NAME", &n));
    EXPECT_EQ(0, api_.getBool(context_, "FLAG", &n));
    EXPECT_EQ(0, n);

    EXPECT_EQ(313, load("INSTALL_SILENT=enable", 1, 0, validator, mapper));
    EXPECT_EQ(313, load("UNKNOWN=1", 1, 0, validator, mapper));
    EXPECT_EQ(313, load("INSTALLDIR=relative", 1, 0, validator, mapper));
    EXPECT_EQ(313, load("BROKEN=B", 1, 0, validator, mapper));  // the list stopped at the bad entry
    // Freed after the last load that uses them. The handle lives on until TearDown and does not
    // need them.
    api_.freeValidator(validator);
    api_.freeKeyMapper(mapper);
}

TEST_F(SettingsApiTest, BadLineWithStopLeavesTheHandleUnchanged) {
    ASSERT_EQ(0, load("A=old"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(313, load("A=new\nB=2\n=3\nC=4"));
    EXPECT_EQ("Error reading config file: \"Empty key\" at line 3; char 1\n",
              testing::internal::GetCapturedStderr());
    EXPECT_EQ(std::vector<int>{2}, errorLines());
    EXPECT_EQ(std::vector<std::string>{"0/1 A"}, keys(context_));
    EXPECT_EQ("old", string("A"));
}

TEST_F(SettingsApiTest, BadLinesWithoutStopMergeTheGoodOnes) {
    ASSERT_EQ(0, load("A=old\nZ=kept"));
    testing::internal::CaptureStderr();
    // The result is 313 although good lines were merged: A is overwritten, C added and Z kept.
    EXPECT_EQ(313, load("A=new\nbad\n=3\nC=4", 0));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ((std::vector<int>{1, 2}), errorLines());
    EXPECT_EQ((std::vector<std::string>{"0/3 A", "1/3 C", "2/3 Z"}), keys(context_));
    EXPECT_EQ("new", string("A"));
    // The next load starts a new list of error lines.
    EXPECT_EQ(0, load("D=1"));
    EXPECT_TRUE(errorLines().empty());
}

TEST_F(SettingsApiTest, TextThatIsNotUtf8) {
    // The bytes are refused for the text as a whole, so the code is 314 and not 313, and nothing
    // is merged.
    EXPECT_EQ(314, load("A=\xC3"
                        "A"));
    int empty = 0;
    EXPECT_EQ(0, api_.isEmpty(context_, &empty));
    EXPECT_EQ(1, empty);
}

TEST_F(SettingsApiTest, MergeEqualsRemove) {
    ASSERT_EQ(0, load("A=1\nB=2"));
    ASSERT_EQ(0, api_.loadText(other(), "B=3\nC", nullptr, nullptr, 1, 1));
    int equal = -1;
    EXPECT_EQ(0, api_.equals(context_, context_, &equal));
    EXPECT_EQ(1, equal);
    EXPECT_EQ(0, api_.equals(context_, other(), &equal));
    EXPECT_EQ(0, equal);
    // A=1, B=2 merged with B=3, C gives A=1, B=3, C. The source is left as it was.
    EXPECT_EQ(0, api_.mergeInto(context_, other()));
    EXPECT_EQ((std::vector<std::string>{"0/3 A", "1/3 B", "2/3 C"}), keys(context_));
    EXPECT_EQ("3", string("B"));
    EXPECT_EQ((std::vector<std::string>{"0/2 B", "1/2 C"}), keys(other()));
    EXPECT_EQ(0, api_.removeKey(context_, "A"));
    EXPECT_EQ(303, api_.removeKey(context_, "A"));
    EXPECT_EQ(0, api_.equals(context_, other(), &equal));
    EXPECT_EQ(1, equal);
    // The source is also the destination here, so it must be read before it is replaced.
    EXPECT_EQ(0, api_.mergeInto(context_, context_));
    EXPECT_EQ(2u, keys(context_).size());
}

TEST_F(SettingsApiTest, RuntimeConfigPathEndsWithTheFileName) {
    const char* path = nullptr;
    ASSERT_EQ(0, api_.getRuntimeConfigPath(context_, &path));
    const std::string text = path;
    const std::string tail = "\\Corvane\\Teko\\teko.settings.cfg";
    ASSERT_GT(text.size(), tail.size());
    EXPECT_EQ(tail, text.substr(text.size() - tail.size()));
}

// Files through the table, below a scratch folder that stands for drive C:.
class SettingsApiFileTest : public SettingsApiTest {
  protected:
    // The base goes first here and last in TearDown, so the table and the handles outlive the
    // drive.
    void SetUp() override {
        SettingsApiTest::SetUp();
        drive_.reset(new testsupport::DriveRoot("settings_"));
    }
    void TearDown() override {
        drive_.reset();
        SettingsApiTest::TearDown();
    }
    // local gives the host's path for checks with std::filesystem, name the path that is passed to
    // the library.
    fs::path local(const std::string& relative) const { return drive_->local(relative); }
    std::string name(const std::string& relative) const { return drive_->name(relative); }
    void write(const std::string& relative, const std::string& bytes) {
        drive_->write(relative, bytes);
    }
    std::string read(const std::string& relative) { return drive_->read(relative); }
    int loadFile(const std::string& relative, int stop = 1) {
        return api_.loadFile(context_, name(relative).c_str(), nullptr, nullptr, stop, 0);
    }

    std::unique_ptr<testsupport::DriveRoot> drive_;
};

TEST_F(SettingsApiFileTest, LoadFileCodes) {
    EXPECT_EQ(304, loadFile("missing.cfg"));
    write("big.cfg", std::string(1048576, '#'));
    EXPECT_EQ(315, loadFile("big.cfg"));
    write("text.cfg",
          "A=\xC3"
          "A");
    EXPECT_EQ(314, loadFile("text.cfg"));
    write("third.cfg", "A=1\r\nB=2\r\nbad\r\nC=3\r\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(313, loadFile("third.cfg"));
    EXPECT_EQ("Error reading config file: \"Key without value\" at line 3; char 1\n",
              testing::internal::GetCapturedStderr());
    EXPECT_EQ(std::vector<int>{2}, errorLines());
    int empty = 0;
    EXPECT_EQ(0, api_.isEmpty(context_, &empty));
    EXPECT_EQ(1, empty);
    write("good.cfg", std::string(1048575 - 8, '#') + "\nA=1\r\nB");
    EXPECT_EQ(313, loadFile("good.cfg"));  // read whole; its last line has no value
    EXPECT_EQ(std::vector<int>{2}, errorLines());

    // Names are judged before a file is opened, so none of these calls gives 304. 311 covers
    // device names in either case, a forbidden character and a path that climbs above the root;
    // 310 is for the part of 257 characters and 312 for bytes that are not UTF-8.
    EXPECT_EQ(311, api_.loadFile(context_, "C:\\a\\CON\\b", nullptr, nullptr, 1, 0));
    EXPECT_EQ(311, api_.loadFile(context_, "C:\\a\\con", nullptr, nullptr, 1, 0));
    EXPECT_EQ(311, api_.loadFile(context_, "a?b", nullptr, nullptr, 1, 0));
    EXPECT_EQ(310, api_.loadFile(context_, ("C:\\" + std::string(257, 'a')).c_str(), nullptr,
                                 nullptr, 1, 0));
    EXPECT_EQ(312, api_.loadFile(context_,
                                 "C:\\\xC3"
                                 "A",
                                 nullptr, nullptr, 1, 0));
    EXPECT_EQ(311, api_.loadFile(context_, "C:\\..\\..\\y.cfg", nullptr, nullptr, 1, 0));
}

TEST_F(SettingsApiFileTest, SaveAndLoadBack) {
    ASSERT_EQ(0, api_.loadText(context_, "B=2\nA= spaced value \nK\n", nullptr, nullptr, 1, 1));
    // The .. is resolved before folders are created, so new\dir appears and new\sub does not.
    ASSERT_EQ(0, api_.saveFile(context_, name("new\\sub\\..\\dir\\x.cfg").c_str()));
    EXPECT_EQ("A=spaced value\nB=2\nK\n", read("new/dir/x.cfg"));  // a new file: line feeds only
    EXPECT_FALSE(fs::exists(local("new/sub")));

    // Keys without value must be allowed again, or the line K would be bad.
    ASSERT_EQ(0, api_.loadFile(other(), name("new/dir/x.cfg").c_str(), nullptr, nullptr, 1, 1));
    int equal = 0;
    ASSERT_EQ(0, api_.equals(context_, other(), &equal));
    EXPECT_EQ(1, equal);

    // An existing file is rewritten whole, in text mode.
    ASSERT_EQ(0, api_.removeKey(context_, "K"));
    ASSERT_EQ(0, api_.saveFile(context_, name("new\\dir\\x.cfg").c_str()));
#if defined(_WIN32)
    EXPECT_EQ("A=spaced value\r\nB=2\r\n", read("new/dir/x.cfg"));
#else
    EXPECT_EQ("A=spaced value\nB=2\n", read("new/dir/x.cfg"));
#endif
    // No side file may be left next to the target after a save.
    EXPECT_FALSE(fs::exists(local("new/dir/x.cfg.new")));
}

TEST_F(SettingsApiFileTest, EmptyConfigurationIsWrittenAsOneBlank) {
    ASSERT_EQ(0, api_.saveFile(context_, name("empty.cfg").c_str()));
    EXPECT_EQ(" ", read("empty.cfg"));
    // The single blank reads as a blank line, so the saved file loads as an empty configuration
    // again.
    ASSERT_EQ(0, api_.loadFile(other(), name("empty.cfg").c_str(), nullptr, nullptr, 1, 0));
    int empty = 0;
    ASSERT_EQ(0, api_.isEmpty(other(), &empty));
    EXPECT_EQ(1, empty);
}

TEST_F(SettingsApiFileTest, SaveRefusesBadNamesAndFoldersInTheWay) {
    ASSERT_EQ(0, load("A=1"));
    write("plain", "a file, not a folder");
    // plain is a file, so no folder of that name can be made for x.cfg.
    EXPECT_EQ(304,
              api_.saveFile(context_, name("plain\\x.cfg").c_str()));  // exists, so not created
    EXPECT_EQ(311, api_.saveFile(context_, name("nul\\x.cfg").c_str()));
    EXPECT_EQ(311, api_.saveFile(context_, "C:\\..\\y.cfg"));
    // A folder already has the target's name, so the file cannot be written there.
    fs::create_directories(local("folder.cfg"));
    EXPECT_EQ(304, api_.saveFile(context_, name("folder.cfg").c_str()));
}
