// The configuration model: the builder with validators and key mappers, the
// readings of typed values, merge, key removal and comparison.
#include "settings/config.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "settings/config_builder.h"
#include "settings/config_validator.h"
#include "settings/key_mapper.h"
#include "settings/parser.h"
#include "settings/settings_exception.h"
#include "support/settings_codes.h"

using namespace settings_impl;
using testsupport::codeOf;

namespace {

// Copies each text, because ConfigBuilder passes a pointer into a string that is gone after the
// call.
class TextCollector : public IParserErrorListener {
  public:
    std::vector<std::string> texts;
    void onError(const IParserCursor&, const char* text) override { texts.push_back(text); }
};

// Owns the validator and mapper that each parser only borrows. Errors of several reads add up in
// `errors`, so a test that checks them exactly uses a fresh Reader.
struct Reader {
    std::unique_ptr<ConfigValidator> validator;
    std::unique_ptr<KeyMapper> mapper;
    TextCollector errors;

    std::unique_ptr<IConfig> read(const std::string& text, bool allow = false) {
        PlainTextFileConfigParser parser(makeStringBuffer(text));
        parser.setValidator(validator.get());
        parser.setKeyMapper(mapper.get());
        parser.setErrorListener(&errors);
        // Reading goes on after a refused line, so one read can yield several errors and still a
        // configuration.
        parser.setStopOnError(false);
        parser.setAllowKeysWithoutValue(allow);
        return parser.parse();
    }
};

// Reads without validator or mapper: each value stays Raw and keys keep their spelling.
std::unique_ptr<IConfig> raw(const std::string& text) {
    PlainTextFileConfigParser parser(makeStringBuffer(text));
    parser.setAllowKeysWithoutValue(true);
    return parser.parse();
}

// Copies to std::string so that the expectations compare contents, not addresses, and the result
// outlives the configuration.
std::vector<std::string> keysOf(const IConfig& config) {
    const std::vector<const char*> keys = config.keys();
    return std::vector<std::string>(keys.begin(), keys.end());
}

// Gives both texts the same flags, so a test varies the comparison and the stored text together.
const std::vector<FixedValue> onOff(int flags) {
    return {{"Enable", 1, flags}, {"Disable", 0, flags}};
}

}  // namespace

// The last key starts with byte 0xC3. Compared as signed char it would be negative and come before
// "-" (0x2D); as unsigned it follows "b" (0x62).
TEST(Config, KeysInUnsignedByteOrder) {
    const auto config = raw("b=1\na=1\nB=1\n-x=1\n/y=1\n9=1\n\xC3\xA9=1\n");
    EXPECT_EQ((std::vector<std::string>{"-x", "/y", "9", "B", "a", "b", "\xC3\xA9"}),
              keysOf(*config));
}

TEST(Config, ReadingsByValueType) {
    ConfigValidatorBuilder builder;
    builder.addType("S", String);
    builder.addType("I", Int);
    builder.addType("B", Bool);
    builder.addType("D", Double);
    // R and BR have no rule. They are accepted only through this setting and come out Raw, which
    // the conversion checks below rely on.
    builder.setAllowUnknownKeys(true);
    Reader reader{builder.build(), nullptr, {}};
    const auto c = reader.read("S=12\nI=0x10\nB=yes\nD=2.5\nR=010\nBR=YES\nN\n", true);
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(String, c->type("S"));
    EXPECT_EQ(Raw, c->type("R"));
    EXPECT_EQ(16, c->getInt("I"));
    // The written text is kept beside the number: "0x10" stays readable although getInt() gives
    // 16.
    EXPECT_EQ("0x10", c->getText("I"));
    // The leading zero makes the integer octal: 010 is 1 * 8 + 0 = 8.
    EXPECT_EQ(8, c->getInt("R"));
    EXPECT_DOUBLE_EQ(10.0, c->getDouble("R"));  // doubles have no octal form
    EXPECT_TRUE(c->getBool("B"));
    EXPECT_TRUE(c->getBool("BR"));
    EXPECT_DOUBLE_EQ(2.5, c->getDouble("D"));
    EXPECT_STREQ("12", c->getString("S"));

    // A String is no number and an Int no bool; only Raw text converts on reading.
    EXPECT_EQ(301, codeOf([&] { c->getInt("S"); }));
    EXPECT_EQ(301, codeOf([&] { c->getBool("I"); }));
    EXPECT_EQ(301, codeOf([&] { c->getDouble("I"); }));
    EXPECT_EQ(301, codeOf([&] { c->getInt("D"); }));
    EXPECT_EQ(301, codeOf([&] { c->getBool("S"); }));
    // Unlike the 301 cases the type is right here, Raw, but the text is no number.
    EXPECT_EQ(302, codeOf([&] { raw("R=abc")->getInt("R"); }));
    // A key without value: present, no value, and no reading of it.
    EXPECT_FALSE(c->hasValue("N"));
    EXPECT_EQ(301, codeOf([&] { c->getString("N"); }));
    EXPECT_EQ(301, codeOf([&] { c->type("N"); }));
    EXPECT_EQ(303, codeOf([&] { c->hasValue("missing"); }));
    EXPECT_EQ(303, codeOf([&] { c->getText("missing"); }));
}

TEST(ConfigBuilder, MapsKeysBeforeValidation) {
    KeyMapperBuilder mappings;
    // The false makes the mapping ignore case, so "install_silent" becomes the upper-case name.
    // The rule below knows only that name; validating before mapping would refuse the line as an
    // invalid key.
    mappings.addMapping("INSTALL_SILENT", "INSTALL_SILENT", false);
    ConfigValidatorBuilder rules;
    rules.addFixedValues("INSTALL_SILENT", onOff(FixedValue::kExact));
    Reader reader{rules.build(), mappings.build(), {}};
    const auto c = reader.read("install_silent=Enable");
    EXPECT_EQ(std::vector<std::string>{"INSTALL_SILENT"}, keysOf(*c));
    EXPECT_EQ(1, c->getInt("INSTALL_SILENT"));
}

// N=abc fails in the conversion to Int, yet is reported with the same words as any refused value.
// The position is the start of the line, char 1, not the value, which begins at char 3 in N=abc.
TEST(ConfigBuilder, RefusedKeysAndValuesBecomeLineErrors) {
    ConfigValidatorBuilder rules;
    rules.addType("N", Int);
    Reader reader{rules.build(), nullptr, {}};
    const auto c = reader.read("X=1\nN=abc\nN=\xC3\xA9\nN=7\nN\n", true);
    EXPECT_EQ((std::vector<std::string>{"\"Invalid key\" at line 1; char 1",
                                        "\"Invalid value\" at line 2; char 1",
                                        "\"Invalid value\" at line 3; char 1"}),
              reader.errors.texts);
    // No validator sees a missing value: the last line stores N without value.
    EXPECT_EQ(std::vector<std::string>{"N"}, keysOf(*c));
    EXPECT_FALSE(c->hasValue("N"));
}

// The flags combine as bits: 1 compares exactly, 2 stores the rule's own text, 3 does both and 0
// neither. So "eNaBle" under 2 matches without regard to case and is stored as "Enable", while
// "DISABLE" under 0 is stored as given.
TEST(FixedValueValidator, ComparisonAndStoredTextFollowTheFlags) {
    const struct {
        int flags;
        const char* given;
        bool accepted;
        const char* stored;
    } cases[] = {{1, "enable", false, ""},      {1, "Enable", true, "Enable"},
                 {0, "enable", true, "enable"}, {0, "DISABLE", true, "DISABLE"},
                 {3, "Enable", true, "Enable"}, {2, "eNaBle", true, "Enable"}};
    for (const auto& c : cases) {
        ConfigValidatorBuilder rules;
        rules.addFixedValues("K", onOff(c.flags));
        Reader reader{rules.build(), nullptr, {}};
        const auto config = reader.read(std::string("K=") + c.given);
        if (!c.accepted) {
            EXPECT_EQ(std::vector<std::string>{"\"Invalid value\" at line 1; char 1"},
                      reader.errors.texts);
            // A refused line leaves no entry K, so the readings below would end in 303.
            continue;
        }
        EXPECT_TRUE(reader.errors.texts.empty()) << c.flags << " " << c.given;
        EXPECT_EQ(Int, config->type("K"));
        // The expected number follows from the first letter: Disable is 0, Enable is 1, in either
        // case.
        EXPECT_EQ(c.given[0] == 'd' || c.given[0] == 'D' ? 0 : 1, config->getInt("K"));
        EXPECT_STREQ(c.stored, config->getString("K")) << c.flags << " " << c.given;
    }
}

// Each key gets rules of several kinds in turn, and the checks tell which one is left after
// build().
TEST(ConfigValidatorBuilder, StrongestRuleWins) {
    ConfigValidatorBuilder rules;
    rules.addType("A", Int);
    rules.addFixedValues("A", {{"L", 1, 1}, {"H", 3, 1}});  // replaces the integer rule
    rules.addFixedValues("A", {{"H", 4, 1}});               // same text: value replaced
    rules.addType("D", String);
    rules.addDirname("D", false);
    rules.addFixedValues("F", {{"x", 1, 1}});
    rules.addType("F", Int);  // replaces the fixed values
    const auto v = rules.build();
    // The second list was merged into the first: H went from 3 to 4 and L stayed.
    EXPECT_EQ(4, v->validate("A", "H")->intValue());
    // "3" would satisfy the integer rule, so its refusal shows that the rule is gone.
    EXPECT_THROW(v->validate("A", "3"), ConfigValidator::InavlidValueError);
    // The String rule alone would take this text; the refusal comes from the directory rule.
    EXPECT_THROW(v->validate("D", "relative\\dir"), ConfigValidator::InavlidValueError);
    // "5" is not among the fixed values, so only the integer rule can have accepted it.
    EXPECT_EQ(5, v->validate("F", "5")->intValue());
    EXPECT_THROW(v->validate("other", "1"), ConfigValidator::InavlidKeyError);
}

// Calls the validator directly, because ConfigBuilder stores a missing value without asking it.
TEST(ConfigValidator, UnknownKeysAndMissingValues) {
    ConfigValidatorBuilder rules;
    rules.addType("B", Bool);
    rules.addType("I", Int);
    // build() leaves this rule out, since Raw is what an unknown key gets anyway when such keys
    // are allowed.
    rules.addType("R", Raw);
    rules.addDirname("P", true);
    rules.addFixedValues("F", onOff(1));
    rules.setAllowUnknownKeys(true);
    const auto v = rules.build();
    EXPECT_EQ(Raw, v->validate("other", "x")->type());
    // Bool is the one typed rule that takes a missing value, and it answers with null rather than
    // an exception.
    EXPECT_EQ(nullptr, v->validate("B", nullptr));
    EXPECT_THROW(v->validate("I", nullptr), ConfigValidator::InavlidValueError);
    EXPECT_THROW(v->validate("P", nullptr), ConfigValidator::InavlidValueError);
    EXPECT_THROW(v->validate("F", nullptr), ConfigValidator::InavlidValueError);
    // The true given to addDirname() skips the check, so a relative name passes.
    EXPECT_EQ("not checked", v->validate("P", "not checked")->text());
    // Text that does not convert surfaces as code 302, not as InavlidValueError; callers of
    // validate() have to expect both.
    EXPECT_EQ(302, codeOf([&] { v->validate("I", "x"); }));
}

TEST(DirnameValidator, NeedsAnAbsoluteCheckedName) {
    ConfigValidatorBuilder rules;
    rules.addDirname("DIR", false);
    const auto v = rules.build();
    const auto value = v->validate("DIR", "C:\\Program Files\\X");
    EXPECT_EQ(String, value->type());
    EXPECT_EQ("C:\\Program Files\\X", value->text());
    EXPECT_EQ("c:/a/../b", v->validate("DIR", "c:/a/../b")->text());  // not canonicalised
    // None of these is absolute to FileName: a relative path, a network share, a path without
    // drive and an empty text.
    for (const char* bad : {"Program Files\\X", "\\\\server\\share", "\\dir", ""}) {
        EXPECT_THROW(v->validate("DIR", bad), ConfigValidator::InavlidValueError) << bad;
    }
    // The name has 3 + 257 = 260 characters, the value of Windows' MAX_PATH. This and the two
    // checks below get FileName's own codes, not InavlidValueError.
    EXPECT_EQ(310, codeOf([&] { v->validate("DIR", ("C:\\" + std::string(257, 'a')).c_str()); }));
    EXPECT_EQ(311, codeOf([&] { v->validate("DIR", "C:\\a?b"); }));
    // "con" is a reserved Windows device name, refused here as the last part of a path.
    EXPECT_EQ(311, codeOf([&] { v->validate("DIR", "C:\\dir\\con"); }));
}

// The third argument asks for an exact match. "KEY" fits the first two mappings and the later one
// wins; "kEy" fits only the first, which ignores case.
TEST(KeyMapper, LastMatchingMappingWins) {
    KeyMapperBuilder builder;
    builder.addMapping("Key", "first", false);
    builder.addMapping("KEY", "second", true);
    builder.addMapping("other", "third", false);
    const auto mapper = builder.build();
    EXPECT_EQ("second", mapper->map("KEY"));
    EXPECT_EQ("first", mapper->map("kEy"));
    EXPECT_EQ("third", mapper->map("OTHER"));
    EXPECT_EQ("unmapped", mapper->map("unmapped"));
    EXPECT_EQ("x", KeyMapperBuilder().build()->map("x"));
}

// F is read by a validator and B of the second by none, so the merge has to carry Int and Raw
// values side by side without parsing them again.
TEST(MergeConfigs, EntriesOfTheSecondWinAndTypesAreKept) {
    ConfigValidatorBuilder rules;
    rules.addFixedValues("F", onOff(3));
    rules.setAllowUnknownKeys(true);
    Reader reader{rules.build(), nullptr, {}};
    const auto a = reader.read("A=1\nB=2\nF=Enable");
    const auto b = raw("B=3\nC");
    const auto merged = mergeConfigs(*a, *b);
    EXPECT_EQ((std::vector<std::string>{"A", "B", "C", "F"}), keysOf(*merged));
    EXPECT_STREQ("1", merged->getString("A"));
    EXPECT_STREQ("3", merged->getString("B"));
    // A bare key of the second configuration is carried over as well, still without value.
    EXPECT_FALSE(merged->hasValue("C"));
    EXPECT_EQ(Int, merged->type("F"));
    EXPECT_EQ(1, merged->getInt("F"));
    EXPECT_STREQ("2", a->getString("B"));  // sources unchanged
}

TEST(RemoveKeys, AllOrNothing) {
    const auto config = raw("A=1\nB=2\nC");
    // C has no value but can be removed, because the check asks for the key's presence only.
    const auto removed = removeKeys(*config, {"A", "C"});
    EXPECT_EQ(std::vector<std::string>{"B"}, keysOf(*removed));
    // A comes first and exists, yet nothing is removed: the missing key is found before any
    // erasing.
    EXPECT_EQ(303, codeOf([&] { removeKeys(*config, {"A", "missing"}); }));
    EXPECT_EQ(3u, config->keys().size());
}

TEST(ConfigsEqual, ComparesKeysPresenceTypesAndValues) {
    ConfigValidatorBuilder rules;
    rules.addType("I", Int);
    rules.addType("D", Double);
    rules.addType("S", String);
    rules.setAllowUnknownKeys(true);
    Reader reader{rules.build(), nullptr, {}};
    // X and Y have no value on either side. Comparison must step over such pairs and go on, or the
    // changed Z in the second case would be missed.
    const auto base = reader.read("I=16\nD=1.5\nS=x\nX\nY\nZ=1", true);
    const struct {
        const char* text;
        bool equal;
    } cases[] = {
        {"I=0x10\nD=1.50\nS=x\nX\nY\nZ=1", true},  // typed values compare by value
        {"I=16\nD=1.5\nS=x\nX\nY\nZ=2", false},  // key-only entries first, then a later difference
        {"I=16\nD=1.5\nS=X\nX\nY\nZ=1", false},
        {"I=16\nD=1.5\nS=x\nX=\nY\nZ=1", false},  // value against no value
        {"I=16\nD=1.5\nS=x\nX\nZ=1", false},
        {"I=16\nD=1.5\nS=x\nX\nY\nZ=1\nW", false},
        {"I=16\nD=1.5\nS=x\nX\nY\nZ=01", false},  // Raw texts compare as texts
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.equal, configsEqual(*base, *reader.read(c.text, true))) << c.text;
    }
    EXPECT_TRUE(configsEqual(*base, *base));
    // The texts are the same, but the types differ and are compared first.
    EXPECT_FALSE(configsEqual(*raw("S=x"), *reader.read("S=x")));  // Raw against String
}

// The NaN is put in through makeConfig() directly, so the test does not depend on any text that
// reads as one.
TEST(ConfigsEqual, NotANumberEqualsNothing) {
    ConfigEntries entries;
    entries["D"] = std::make_unique<ConfigValue>(
        ConfigValue::ofDouble(std::numeric_limits<double>::quiet_NaN()));
    const auto nan1 = makeConfig(std::move(entries));
    // Merging with an empty configuration makes a true copy. Comparing nan1 with itself would stop
    // at the address check and never reach the values.
    const auto nan2 = mergeConfigs(*nan1, *makeEmptyConfig());
    EXPECT_FALSE(configsEqual(*nan1, *nan2));
    EXPECT_TRUE(configsEqual(*nan1, *nan1));
}
