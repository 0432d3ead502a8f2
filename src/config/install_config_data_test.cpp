/*
 * Runs InstallConfigData against a fake host and a scratch drive, so that parsing, messages,
 * export and restore are checked without message boxes or the real runtime file. The fixture tests
 * go through load(), which builds a fresh object and returns the code of LoadConfigSettings; they
 * then look at config_ for values, at host_.shown for messages and at the drive for files.
 * ExportToRuntime and RestoreRuntime act on the object of the last load(), so they come after it
 * and in that order. host_.shown keeps growing during a test, which is why loops that count
 * messages per case clear it first.
 */
#include "config/install_config_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "resources/resource_ids.h"
#include "settings/file_system.h"
#include "settings/settings_exception.h"
#include "support/drive_root.h"

namespace fs = std::filesystem;

namespace {

// Messages are "[id] first|second" so that a test sees which message and
// which arguments were used; nothing is converted.
class FakeHost : public InstallConfigHost {
  public:
    struct Shown {
        std::string text;
        std::string caption;
    };

    // maxBytes counts the closing NUL of a C buffer, so at most maxBytes - 1 characters are kept;
    // it must not be 0, where the subtraction wraps and nothing is cut. Message 3089 comes out as
    // "[3089] %s|%s", and with a list and an empty second argument the tests see "[3089] list|".
    std::string loadString(unsigned id, size_t maxBytes) override {
        std::string text = id == IDS_CONFIG_ERROR_CAPTION ? std::string("caption")
                                                          : "[" + std::to_string(id) + "] %s|%s";
        return text.substr(0, maxBytes - 1);
    }
    void showError(const std::string& text, const std::string& caption) override {
        shown.push_back({text, caption});
    }
    // Answers yes whatever the path, so a failure code in these tests never comes from this check.
    bool canOpenForRead(const std::string& path) override {
        opened.push_back(path);
        return true;
    }
    std::string toAnsi(const std::string& utf8) override { return utf8; }
    // Appends to `bytes` without clearing it, so the caller has to pass an empty string. A missing
    // file and a refused one give different codes, as the code under test has to accept both.
    int readRuntimeConfigFile(const std::string& path, std::string& bytes) override {
        if (untrustedRuntimeFile) return kRefusedRuntimeFile;
        // unique_ptr does not call its deleter on a null pointer, so a failed open can be tested
        // afterwards without fclose being reached.
        std::unique_ptr<FILE, int (*)(FILE*)> file(
            settings_impl::openFile(settings_impl::FileName(path).canonicalize(), "rb"),
            &std::fclose);
        if (!file) return settings::kCannotOpen;
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) bytes.append(buffer, n);
        // fread returns 0 at the end of the file and on an error alike; only ferror tells the two
        // apart.
        return std::ferror(file.get()) == 0 ? 0 : settings::kReadError;
    }

    // As the Windows host answers for a file someone else could have written.
    bool untrustedRuntimeFile = false;
    std::vector<Shown> shown;
    std::vector<std::string> opened;
};

// Works below a scratch folder that stands for drive C:.
class InstallConfigDataTest : public testing::Test {
  protected:
    // name() goes through drive_, so the drive has to exist before the path is made.
    void SetUp() override {
        drive_.reset(new testsupport::DriveRoot("install_config_"));
        runtimePath_ = name("Corvane\\Teko\\teko.settings.cfg");
    }
    // Members are destroyed in reverse order of declaration, which would take drive_ before
    // config_. The explicit resets turn that round, so the object goes while its files still
    // exist.
    void TearDown() override {
        config_.reset();
        drive_.reset();
    }

    // name() gives the spelling handed to the code under test; local() gives the path by which the
    // test itself reaches the same file.
    std::string name(const std::string& relative) const { return drive_->name(relative); }
    fs::path local(const std::string& relative) const { return drive_->local(relative); }
    void write(const std::string& relative, const std::string& bytes) {
        drive_->write(relative, bytes);
    }
    std::string read(const std::string& relative) { return drive_->read(relative); }
    // Rewriting an existing file stores CR LF on Windows.
    std::string readWithoutCr(const std::string& relative) {
        std::string text = read(relative);
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        return text;
    }
    bool exists(const std::string& relative) const { return fs::exists(local(relative)); }
    // The same file as runtimePath_, relative to the drive. The two spellings have to change
    // together, or the tests would write one file and load another.
    const char* runtimeFile() const { return "Corvane\\Teko\\teko.settings.cfg"; }

    // Takes the arguments by value because it puts the program path in front, as argument 0. Since
    // config_ is replaced, only the files on the drive and the state of host_ carry over from one
    // load to the next.
    int load(std::vector<std::string> args) {
        args.insert(args.begin(), "C:\\dl\\tinstall.exe");
        config_.reset(new InstallConfigData(host_, runtimePath_));
        return config_->LoadConfigSettings(args);
    }
    // Asks Contains first, so that a missing key can be told from one that is present with an
    // empty text.
    std::string stringValue(StringKey key) const {
        return config_->Contains(keyOf(key).name) ? config_->GetStringValue(key) : "<absent>";
    }

    FakeHost host_;
    std::unique_ptr<InstallConfigData> config_;
    std::unique_ptr<testsupport::DriveRoot> drive_;
    std::string runtimePath_;
};

// The rows at 0, at 23 and at the end pin the order of the table, so a row inserted before one of
// them fails here. keyOf must then return a row that carries the same number it was asked for,
// separately for the three kinds.
TEST(InstallConfigKeys, TableOrderAndIndexes) {
    const InstallConfigKey* keys = installConfigKeys();
    EXPECT_STREQ("INSTALL_SILENT", keys[0].name);
    EXPECT_STREQ("NOSTARTMENU", keys[23].name);
    EXPECT_STREQ("/l", keys[kInstallConfigKeyCount - 1].name);
    // Every index of every kind names exactly one row.
    for (int i = 0; i < kBoolKeyCount; ++i) EXPECT_EQ(i, keyOf(static_cast<BoolKey>(i)).index);
    for (int i = 0; i < kIntKeyCount; ++i) EXPECT_EQ(i, keyOf(static_cast<IntKey>(i)).index);
    for (int i = 0; i < kStringKeyCount; ++i) EXPECT_EQ(i, keyOf(static_cast<StringKey>(i)).index);
    EXPECT_STREQ("NOSTARTMENU", keyOf(BoolKey::NoStartMenu).name);
    EXPECT_STREQ("INSTALLCFG", keyOf(StringKey::InstallCfg).name);
    EXPECT_STREQ("/INSTALLDIRPUBTRE", keyOf(StringKey::InstallDirPubTre).name);
}

TEST(InstallConfigKeys, ArgumentsFindTheirKeys) {
    const struct {
        const char* argument;
        const char* key;  // null: none
    } cases[] = {
        {"install_silent=1", "INSTALL_SILENT"},
        {"INSTALL_SILENT:1", "INSTALL_SILENT"},
        {"Install_Silent=1", "INSTALL_SILENT"},
        {"INSTALL_SILENT", nullptr},  // a key that takes a value never matches without one
        {"/qn", "/q"},
        {"/qb!", "/q"},
        {"/q=1", nullptr},  // switches never match with a separator
        {"/lang", "/l"},
        {"/l*v", "/l"},
        {"/lang=1031", "/lang"},
        {"/S", "/s"},
        {"/silent", nullptr},
        {"-DOWNLOAD", "-download"},
        {"/installurl=http://x:80/a", "/installurl"},
        {"INSTALLDIR2=x", nullptr},
        {"=1", nullptr},
    };
    for (const auto& c : cases) {
        const InstallConfigKey* key = FindKeyForArg(c.argument);
        if (c.key == nullptr) {
            EXPECT_EQ(nullptr, key) << c.argument;
        } else {
            // A null key has to end the test here, since the next check reads key->name.
            ASSERT_NE(nullptr, key) << c.argument;
            EXPECT_STREQ(c.key, key->name) << c.argument;
        }
    }
}

// CMDLINE and MSI_CMDLINE are absent, not empty, when there is nothing to forward. STATIC is
// present through its default alone and still does not make a CMDLINE.
TEST_F(InstallConfigDataTest, NoArgumentsAndNoRuntimeFileGiveTheDefaultsOnly) {
    ASSERT_EQ(0, load({}));
    EXPECT_FALSE(config_->IsSilent());
    EXPECT_TRUE(config_->IsEnabled(BoolKey::AutoUpdate));
    EXPECT_TRUE(config_->IsEnabled(BoolKey::Sponsors));
    EXPECT_TRUE(config_->IsEnabled(BoolKey::WebAnalytics));
    EXPECT_FALSE(config_->IsEnabled(BoolKey::Eula));
    EXPECT_TRUE(config_->Contains("STATIC"));
    EXPECT_FALSE(config_->Contains("NO_VERIFY"));
    EXPECT_FALSE(config_->IsEnabled(BoolKey::NoVerify));
    // NO_VERIFY has no default. IsEnabled takes a missing flag as off, whereas GetFlag demands
    // that it is there and throws.
    EXPECT_THROW(config_->GetFlag(BoolKey::NoVerify), settings::Exception);
    EXPECT_FALSE(config_->Contains("CMDLINE"));
    EXPECT_FALSE(config_->Contains("MSI_CMDLINE"));
    EXPECT_EQ("C:\\dl\\tinstall.exe", config_->ProgramArgument());

    EXPECT_EQ(0, config_->ExportToRuntime());  // both empty: nothing new
    EXPECT_FALSE(exists(runtimeFile()));
    // A restore after an export that wrote nothing must not leave a file either.
    EXPECT_EQ(0, config_->RestoreRuntime());
    EXPECT_FALSE(exists(runtimeFile()));
    EXPECT_TRUE(host_.shown.empty());
}

// Both arguments make the run silent, but only INSTALL_SILENT is forwarded. CMDLINE puts the value
// in quotes, while the runtime file holds it bare.
TEST_F(InstallConfigDataTest, SilentInstallationIsForwardedAndExported) {
    ASSERT_EQ(0, load({"INSTALL_SILENT=1", "/s"}));
    EXPECT_TRUE(config_->IsSilent());
    EXPECT_EQ("INSTALL_SILENT=\"1\"", stringValue(StringKey::CmdLine));
    ASSERT_EQ(0, config_->ExportToRuntime());
    EXPECT_EQ("INSTALL_SILENT=1\n", read(runtimeFile()));
}

// The value decides and not the mere presence of the key: "Enable" counts as on, "0" as off. "/h"
// is accepted and changes nothing here.
TEST_F(InstallConfigDataTest, SwitchesThatMakeTheRunSilent) {
    const struct {
        std::vector<std::string> args;
        bool silent;
    } cases[] = {
        {{"/s"}, true},
        {{"-download"}, true},
        {{"INSTALL_SILENT=Enable"}, true},
        {{"INSTALL_SILENT=0"}, false},
        {{"/h"}, false},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(0, load(c.args)) << c.args[0];
        EXPECT_EQ(c.silent, config_->IsSilent()) << c.args[0];
    }
}

// All bad arguments are gathered before one message is shown, each in quotes and closed by a
// semicolon; the valid EULA=1 between two bad ones is left out. Values and switches are
// case-sensitive here although key lookup is not, so "/S" finds a key and is still refused. "/l"
// fails because no argument follows it. With code 3090 the message is still 3089, but it lists the
// key in the table's spelling instead of the whole argument.
TEST_F(InstallConfigDataTest, BadArgumentsAreListedInOneMessage) {
    const struct {
        std::vector<std::string> args;
        int code;
        const char* list;  // the first argument of message 3089
    } cases[] = {
        {{"INSTALL_SILENT=enable"}, 313, "\"INSTALL_SILENT=enable\";"},
        {{"/S"}, 313, "\"/S\";"},
        {{"/l"}, 313, "\"/l\";"},
        {{"FOO=1", "EULA=1", "/x"}, 313, "\"FOO=1\";\"/x\";"},
        {{"WEB_TEKO_SECURITY_LEVEL=vh"}, 313, "\"WEB_TEKO_SECURITY_LEVEL=vh\";"},
        {{"INSTALLDIR=Program Files\\X"}, 313, "\"INSTALLDIR=Program Files\\X\";"},
        {{"/lang=abc"}, 313, "\"/lang=abc\";"},
        {{"DEPLOYMENT_RULE_SET=C:\\rules.jar"}, 3090, "\"DEPLOYMENT_RULE_SET\";"},
        {{"usagetracker_cfg=C:\\u.properties"}, 3090, "\"USAGETRACKER_CFG\";"},
    };
    for (const auto& c : cases) {
        host_.shown.clear();
        EXPECT_EQ(c.code, load(c.args)) << c.list;
        ASSERT_EQ(1u, host_.shown.size()) << c.list;
        EXPECT_EQ("[3089] " + std::string(c.list) + "|", host_.shown[0].text);
        EXPECT_EQ("caption", host_.shown[0].caption);
    }
}

// In the last case the switch stands after the bad argument, so whether the run is silent has to
// be known for the whole list before an error is reported.
TEST_F(InstallConfigDataTest, SilentRunsOnlyLogTheirErrors) {
    EXPECT_EQ(313, load({"/s", "EULA=yes"}));
    EXPECT_EQ(313, load({"INSTALL_SILENT=1", "EULA=yes"}));
    EXPECT_EQ(313, load({"EULA=yes", "-download"}));
    EXPECT_TRUE(host_.shown.empty());
}

// "/l" takes the next argument with it, so neither it nor "x.log" is stored or called unknown.
// "VH" is read as the number 4, but CMDLINE passes on the text "VH".
TEST_F(InstallConfigDataTest, ValuesOfTheCommandLine) {
    ASSERT_EQ(0, load({"WEB_TEKO_SECURITY_LEVEL=VH", "/lang=1031", "eula:Enable", "/l", "x.log",
                       "INSTALLDIR=C:\\Program Files\\Teko", "SPONSORPREF=", "/installmethod=tau",
                       "/h"}));
    EXPECT_EQ(4, config_->GetIntValue(IntKey::WebTekoSecurityLevel));
    EXPECT_EQ(1031, config_->GetIntValue(IntKey::Lang));
    EXPECT_TRUE(config_->IsEnabled(BoolKey::Eula));
    EXPECT_EQ("C:\\Program Files\\Teko", stringValue(StringKey::InstallDir));
    EXPECT_EQ("", stringValue(StringKey::SponsorPref));  // present with an empty text
    EXPECT_TRUE(config_->Contains("/h"));
    EXPECT_FALSE(config_->Contains("/l"));
    EXPECT_FALSE(config_->Contains("x.log"));
    // The order is fixed and does not follow the arguments: WEB_TEKO_SECURITY_LEVEL came first and
    // stands last. Names take the table's spelling, so "eula:Enable" becomes EULA="Enable". The
    // empty SPONSORPREF, /lang and /h are not forwarded.
    EXPECT_EQ(
        "EULA=\"Enable\" INSTALLDIR=\"C:\\Program Files\\Teko\" /installmethod=\"tau\" "
        "WEB_TEKO_SECURITY_LEVEL=\"VH\"",
        stringValue(StringKey::CmdLine));
    EXPECT_EQ("<absent>", stringValue(StringKey::MsiCmdLine));
}

// A value is one setting and one Windows Installer property, whatever it holds.
TEST_F(InstallConfigDataTest, ValuesCannotAddSettingsOrProperties) {
    // A quote inside a value is doubled, which keeps the text after it within the same property.
    // Line breaks and NUL are refused outright. The NUL case gives its length, 16 + 1 + 16 = 33
    // bytes, because a string built from the literal alone would end at the NUL.
    const struct {
        std::string argument;
        int code;
        const char* cmdLine;  // with code 0
    } cases[] = {
        {"/installmethod=x\" EVILPROP=\"1", 0, "/installmethod=\"x\"\" EVILPROP=\"\"1\""},
        {"INSTALLDIR=C:\\a\" X=\"b", 313, nullptr},  // no folder name holds a quote
        {"/installmethod=x\nINSTALL_SILENT=1", 313, nullptr},
        {"/installmethod=x\rINSTALL_SILENT=1", 313, nullptr},
        {"ADDLOCAL=ALL\r\nREBOOT=Force", 313, nullptr},
        {std::string("/installmethod=x\0INSTALL_SILENT=1", 33), 313, nullptr},
    };
    for (const auto& c : cases) {
        host_.shown.clear();
        ASSERT_EQ(c.code, load({c.argument})) << c.argument;
        if (c.code != 0) {
            ASSERT_EQ(1u, host_.shown.size()) << c.argument;
            // Only the start of the message is compared, which leaves open how a line break or NUL
            // in the argument is shown.
            EXPECT_EQ(0u, host_.shown[0].text.find("[3089] \"")) << host_.shown[0].text;
            continue;
        }
        EXPECT_FALSE(config_->IsSilent());
        EXPECT_EQ(c.cmdLine, stringValue(StringKey::CmdLine));
        EXPECT_EQ("<absent>", stringValue(StringKey::MsiCmdLine));
    }
}

// These arguments are handed on as they were typed, unquoted and in their own order. "/qn"
// therefore keeps its full spelling in MSI_CMDLINE, while the settings know it only as "/q".
TEST_F(InstallConfigDataTest, WindowsInstallerArgumentsGoToMsiCmdLine) {
    ASSERT_EQ(0, load({"ADDLOCAL=ALL", "/qn", "REBOOT=ReallySuppress"}));
    EXPECT_EQ("ADDLOCAL=ALL /qn REBOOT=ReallySuppress", stringValue(StringKey::MsiCmdLine));
    EXPECT_EQ("ALL", stringValue(StringKey::AddLocal));
    EXPECT_TRUE(config_->Contains("/q"));
    EXPECT_FALSE(config_->Contains("/qn"));
    EXPECT_EQ("<absent>", stringValue(StringKey::CmdLine));  // M keys are not C keys
}

// The sources rank as defaults, runtime file, INSTALLCFG file, arguments. AUTO_UPDATE is 0 in the
// runtime file and 1 in setup.cfg, so it ends on; SPONSORS is 0 in setup.cfg and 1 as an argument,
// so it ends on too.
TEST_F(InstallConfigDataTest, LaterSourcesWinAndOnlyRuntimeKeysAreExported) {
    write(runtimeFile(), "eula=1\nAUTO_UPDATE=0\nSTATIC=1\n");
    write("setup.cfg", "auto_update=1\r\nSPONSORS=0\r\n# a note\r\n");
    ASSERT_EQ(0, load({"INSTALLCFG=" + name("setup.cfg"), "sponsors=1", "WEB_ANALYTICS=Disable"}));
    EXPECT_TRUE(config_->IsEnabled(BoolKey::Eula));  // "eula" of the runtime file
    EXPECT_TRUE(config_->IsEnabled(BoolKey::AutoUpdate));
    EXPECT_TRUE(config_->IsEnabled(BoolKey::Sponsors));
    EXPECT_FALSE(config_->IsEnabled(BoolKey::WebAnalytics));
    EXPECT_TRUE(config_->IsEnabled(BoolKey::Static));
    // Defaults are not forwarded; everything the sources gave is.
    EXPECT_EQ(
        "STATIC=\"1\" AUTO_UPDATE=\"1\" SPONSORS=\"1\" WEB_ANALYTICS=\"Disable\" "
        "EULA=\"1\" INSTALLCFG=\"" +
            name("setup.cfg") + "\"",
        stringValue(StringKey::CmdLine));

    // The export merges the old file's EULA with the new settings, sorts by name and drops STATIC
    // and INSTALLCFG, which are not runtime keys.
    ASSERT_EQ(0, config_->ExportToRuntime());
    EXPECT_EQ("AUTO_UPDATE=1\nEULA=1\nSPONSORS=1\nWEB_ANALYTICS=Disable\n",
              readWithoutCr(runtimeFile()));
}

// Lines are counted from 1, and the unknown key X in the second line fails the whole load, not
// just that line.
TEST_F(InstallConfigDataTest, BadLineOfTheInstallConfigurationFileIsNamed) {
    write("setup.cfg", "EULA=1\nX=1\nSTATIC=1\n");
    EXPECT_EQ(313, load({"INSTALLCFG=" + name("setup.cfg")}));
    ASSERT_EQ(1u, host_.shown.size());
    EXPECT_EQ("[3079] " + name("setup.cfg") + "|2", host_.shown[0].text);
}

// A line of the file is one setting: a NUL cannot end a value early and let the
// rest through, and a lone CR starts a new line that is checked on its own.
TEST_F(InstallConfigDataTest, InstallConfigurationLinesWithNulOrLoneBreaksAreBadLines) {
    const struct {
        std::string bytes;
        const char* line;
    } cases[] = {
        {std::string("EULA=1\n/installmethod=x\0 EVIL=1\n", 32), "2"},
        {std::string("EULA=1\0\n", 8), "1"},
        {"EULA=1\rX=1\n", "2"},
    };
    for (const auto& c : cases) {
        host_.shown.clear();
        write("setup.cfg", c.bytes);
        EXPECT_EQ(313, load({"INSTALLCFG=" + name("setup.cfg")})) << c.line;
        ASSERT_EQ(1u, host_.shown.size());
        EXPECT_EQ("[3079] " + name("setup.cfg") + "|" + c.line, host_.shown[0].text);
    }
}

TEST_F(InstallConfigDataTest, FileErrorsAndTheirMessages) {
    // "\nEULA=1" adds 7 bytes, so the file is exactly 1048576 bytes long, which is already too
    // much; dropping one "#" gives 1048575, which is accepted. The "#" line is a comment, so EULA
    // must still be read after it.
    const std::string big(1048576 - 7, '#');
    // "%" stands for the path of setup.cfg, put in at run time. In the last case \xC3 opens a
    // two-byte sequence that "A" cannot complete; the literal is split there because "\xC3A" would
    // be read as a single escape.
    const struct {
        const char* what;
        std::string content;  // empty: no file
        int code;
        const char* message;  // "" when nothing is shown
    } cases[] = {
        {"missing", "", 304, "[3075] %|"},
        {"one byte below 1 MiB", big.substr(1) + "\nEULA=1", 0, ""},
        {"1 MiB", big + "\nEULA=1", 315, "[3088] %|"},
        {"not UTF-8",
         "EULA=1\n\xC3"
         "A=1\n",
         314, "[3076] %|"},
    };
    for (const auto& c : cases) {
        host_.shown.clear();
        // Starts each case without a file, so that none can read what the one before it left.
        fs::remove(local("setup.cfg"));
        if (!c.content.empty()) write("setup.cfg", c.content);
        EXPECT_EQ(c.code, load({"INSTALLCFG=" + name("setup.cfg")})) << c.what;
        std::string expected = c.message;
        const size_t file = expected.find('%');
        if (file != std::string::npos) expected.replace(file, 1, name("setup.cfg"));
        if (expected.empty()) {
            EXPECT_TRUE(host_.shown.empty()) << c.what;
            EXPECT_TRUE(config_->IsEnabled(BoolKey::Eula)) << c.what;
        } else {
            ASSERT_EQ(1u, host_.shown.size()) << c.what;
            EXPECT_EQ(expected, host_.shown[0].text) << c.what;
        }
    }
}

// The relative path fails the check of the argument and gives 313; the absolute one passes it and
// fails on opening, with 304. Both messages stay in host_.shown, since nothing clears it between
// the loads.
TEST_F(InstallConfigDataTest, InstallConfigurationPathErrors) {
    EXPECT_EQ(313, load({"INSTALLCFG=relative.cfg"}));  // refused as a value
    EXPECT_EQ(304, load({"INSTALLCFG=C:\\no\\such.cfg"}));
    ASSERT_EQ(2u, host_.shown.size());
    EXPECT_EQ("[3089] \"INSTALLCFG=relative.cfg\";|", host_.shown[0].text);
    EXPECT_EQ("[3075] C:\\no\\such.cfg|", host_.shown[1].text);
}

// The working pass reads the files after the arguments and so accepts a key
// without value; the backup and export passes refuse it, silently.
TEST_F(InstallConfigDataTest, RuntimeFileLineWithoutValueFailsInTheSilentPasses) {
    write(runtimeFile(), "EULA\n");
    EXPECT_EQ(313, load({}));
    EXPECT_TRUE(host_.shown.empty());
}

// Unlike a key without a value, a value that is not allowed fails in the working pass, which does
// report it.
TEST_F(InstallConfigDataTest, BadRuntimeFileIsReported) {
    write(runtimeFile(), "EULA=1\nEULA=maybe\n");
    EXPECT_EQ(313, load({}));
    ASSERT_EQ(1u, host_.shown.size());
    EXPECT_EQ("[3079] " + runtimePath_ + "|2", host_.shown[0].text);
}

// Each case runs load, export and restore and looks at the file after each step: load must not
// touch it, the export writes the merged runtime keys, and the restore brings back the earlier
// state. A file holding only STATIC=1 disappears on export, because nothing in it is kept, and
// returns on restore.
TEST_F(InstallConfigDataTest, ExportAndRestoreOfTheRuntimeFile) {
    const struct {
        const char* what;
        const char* before;  // null: no file
        std::vector<std::string> args;
        const char* exported;  // null: no file after the export
        bool untrusted;        // the host refuses the file found
    } cases[] = {
        {"no file, new settings", nullptr, {"EULA=1", "STATIC=1"}, "EULA=1\n", false},
        {"file with comments and other case",
         "# kept\r\neula=1\r\n",
         {"AUTO_UPDATE=0"},
         "AUTO_UPDATE=0\nEULA=1\n",
         false},
        {"nothing new", "EULA=1\n", {"EULA=1"}, "EULA=1\n", false},
        {"only keys the runtime does not keep", "STATIC=1\n", {}, nullptr, false},
        {"no file, nothing to keep", nullptr, {"STATIC=1"}, nullptr, false},
        // Counts as absent: not read, replaced by a new file, removed on restore.
        {"file someone else could have written",
         "EULA=1\r\nWEB_ANALYTICS=Disable\r\n",
         {"AUTO_UPDATE=0"},
         "AUTO_UPDATE=0\n",
         true},
    };
    for (const auto& c : cases) {
        // Removes the folders too, so in the cases without a file the export has to create them
        // itself.
        fs::remove_all(local("Corvane"));
        if (c.before) write(runtimeFile(), c.before);
        // Has to be set before load(), which already reads the runtime file.
        host_.untrustedRuntimeFile = c.untrusted;
        ASSERT_EQ(0, load(c.args)) << c.what;
        if (c.before) {
            EXPECT_EQ(c.before, read(runtimeFile())) << c.what;
        }

        EXPECT_EQ(0, config_->ExportToRuntime()) << c.what;
        if (c.exported) {
            EXPECT_EQ(c.exported, readWithoutCr(runtimeFile())) << c.what;
        } else {
            EXPECT_FALSE(exists(runtimeFile())) << c.what;
        }

        EXPECT_EQ(0, config_->RestoreRuntime()) << c.what;
        // A refused file was never read, so there are no earlier bytes to put back and the restore
        // leaves no file.
        if (c.before && !c.untrusted) {
            EXPECT_EQ(c.before, read(runtimeFile())) << c.what;
        } else {
            EXPECT_FALSE(exists(runtimeFile())) << c.what;
        }
    }
    // Nothing clears the list in this test, so this covers all cases at once.
    EXPECT_TRUE(host_.shown.empty());
}

TEST_F(InstallConfigDataTest, ExportFailureIsReported) {
    // A folder where the file should be: it can be neither read nor written.
    ASSERT_EQ(0, load({"EULA=1"}));
    // Made only after load(), which would otherwise meet the folder itself. The export is thus the
    // first step to fail.
    fs::create_directories(local(runtimeFile()));
    EXPECT_EQ(304, config_->ExportToRuntime());
    ASSERT_EQ(1u, host_.shown.size());
    EXPECT_EQ("[3075] " + runtimePath_ + "|", host_.shown[0].text);
}

// The result is true only for code 0; for the others it is false whether or not a message appears.
// Code 313 without a known line shows "<line number>" in its place, and 306 leaves both arguments
// of its message empty.
TEST_F(InstallConfigDataTest, ConfigErrorMessagesOnRequest) {
    ASSERT_EQ(0, load({}));
    EXPECT_TRUE(config_->ReportConfigError(0, "x", false));
    EXPECT_FALSE(config_->ReportConfigError(313, "<path_to_config_file>", false));
    EXPECT_FALSE(config_->ReportConfigError(306, "ignored", false));
    EXPECT_FALSE(config_->ReportConfigError(300, "x", false));  // logged only
    EXPECT_FALSE(config_->ReportConfigError(301, "x", false));  // no message of its own
    EXPECT_FALSE(config_->ReportConfigError(200, "x", true));   // silent
    ASSERT_EQ(2u, host_.shown.size());
    EXPECT_EQ("[3079] <path_to_config_file>|<line number>", host_.shown[0].text);
    EXPECT_EQ("[3080] |", host_.shown[1].text);
}

}  // namespace
