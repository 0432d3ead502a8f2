/*
 * Tests the reading of settings text, from single lines up to files on disk. A recording callback
 * turns what parseLines reports into text, so each case compares its input with an exact list of
 * events. The later tests go through PlainTextFileConfigParser, which also builds a configuration,
 * passes error texts to a listener and reads from a string or file buffer. Failures arrive either
 * as codes given to onError or as exceptions, whose code readCode extracts.
 */
#include "settings/parser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "settings/config_builder.h"
#include "settings/settings_exception.h"

using namespace settings_impl;

namespace {

// Records every event of the reader as one line of text.
class Recorder : public IConfigParserCallback {
  public:
    std::vector<std::string> events;
    int entryResult = kEntryAccepted;
    bool commentResult = true;
    // While this is empty nothing throws, because the reader refuses an empty key with 302 before
    // it calls onEntry.
    std::string throwOnKey;

    bool onComment(const IParserCursor& c, const char* text) override {
        events.push_back("comment " + formatCursor(c) + " [" + text + "]");
        return commentResult;
    }
    int onEntry(const IParserCursor& c, const char* key, const char* value) override {
        // A missing value is written as null and an empty one as [], which keeps "key" and "key="
        // apart.
        events.push_back("entry " + formatCursor(c) + " [" + key + "]" +
                         (value ? std::string(" [") + value + "]" : std::string(" null")));
        if (key == throwOnKey) throw std::runtime_error("callback failed");
        return entryResult;
    }
    void onError(const IParserCursor& c, int code) override {
        events.push_back("error " + formatCursor(c) + " " + std::to_string(code));
    }
};

class TextCollector : public IParserErrorListener {
  public:
    std::vector<std::string> texts;
    void onError(const IParserCursor&, const char* text) override { texts.push_back(text); }
};

std::vector<std::string> eventsOf(const std::string& text, bool allow = false) {
    Recorder recorder;
    parseLines(text, recorder, false, allow);
    return recorder.events;
}

std::unique_ptr<IConfig> parseText(const std::string& text,
                                   IParserErrorListener* listener = nullptr, bool stop = true,
                                   bool allow = false) {
    PlainTextFileConfigParser parser(makeStringBuffer(text));
    parser.setErrorListener(listener);
    parser.setStopOnError(stop);
    parser.setAllowKeysWithoutValue(allow);
    return parser.parse();
}

// Returns the code of a settings::Exception, or 0 when nothing is thrown. Other exceptions pass
// through and fail the test.
int readCode(const std::function<void()>& read) {
    try {
        read();
    } catch (const settings::Exception& e) {
        return e.code();
    }
    return 0;
}

}  // namespace

TEST(ParseLines, EventsAndPositions) {
    const struct {
        const char* text;
        std::vector<std::string> events;
    } cases[] = {
        {"key = value", {"entry line 1; char 1 [key] [value]"}},
        {"key=", {"entry line 1; char 1 [key] []"}},
        {"   # note", {"comment line 1; char 4 [# note]"}},
        {"a#b=c", {"entry line 1; char 1 [a#b] [c]"}},
        {"A=b # c", {"entry line 1; char 1 [A] [b # c]"}},
        {"a:b=c", {"entry line 1; char 1 [a] [b=c]"}},
        {"\t k \t: \t v w \t", {"entry line 1; char 3 [k] [v w]"}},
        {"=value", {"error line 1; char 1 302"}},
        {"  :x", {"error line 1; char 3 302"}},
        {"name", {"error line 1; char 1 301"}},
        {"A=1\r\nB=2", {"entry line 1; char 1 [A] [1]", "entry line 2; char 1 [B] [2]"}},
        {"A=1\n\rB=2", {"entry line 1; char 1 [A] [1]", "entry line 3; char 1 [B] [2]"}},
        {"A=1\rB=2\r\n\r\n \t \nC=3\n",
         {"entry line 1; char 1 [A] [1]", "entry line 2; char 1 [B] [2]",
          "entry line 5; char 1 [C] [3]"}},
        {"", {}},
        {"\n\n", {}},
        {"K\xC3\xA9=\xE2\x82\xAC", {"entry line 1; char 1 [K\xC3\xA9] [\xE2\x82\xAC]"}},
        {"v\f=x", {"entry line 1; char 1 [v\f] [x]"}},  // only space and tab are blanks
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.events, eventsOf(c.text)) << testing::PrintToString(c.text);
    }
}

TEST(ParseLines, KeyWithoutValueOnlyWhenAllowed) {
    EXPECT_EQ(std::vector<std::string>{"entry line 1; char 2 [name] null"},
              eventsOf(" name \t", true));
    EXPECT_EQ(std::vector<std::string>{"error line 1; char 2 301"}, eventsOf(" name \t", false));
}

// Keys and values reach the callback as C strings, which a NUL would cut short: Enable\0x would
// pass for Enable. A comment is merely cut at the NUL. The lengths are given because a string made
// from a plain literal would end there too.
TEST(ParseLines, NulBytesInKeysOrValuesMakeTheLineBad) {
    const struct {
        std::string text;
        std::vector<std::string> events;
    } cases[] = {
        {std::string("\0k=v", 4), {"error line 1; char 1 303"}},  // would become an empty key
        {std::string("a\0b=v", 5), {"error line 1; char 1 303"}},
        {std::string("k=Enable\0x", 10), {"error line 1; char 1 304"}},
        {std::string("k\0", 2), {"error line 1; char 1 303"}},
        {std::string("#a\0b\nk=v", 8),
         {"comment line 1; char 1 [#a]", "entry line 2; char 1 [k] [v]"}},
    };
    for (const auto& c : cases) {
        Recorder recorder;
        parseLines(c.text, recorder, false, true);
        EXPECT_EQ(c.events, recorder.events) << testing::PrintToString(c.text);
    }
}

// The code 304 from onEntry is passed on unchanged, while a refused comment has no code of its own
// and becomes 305. The refused call stays in the list, ahead of its error.
TEST(ParseLines, RefusedEntriesAndCommentsAreReportedWithTheirCode) {
    Recorder recorder;
    recorder.entryResult = 304;
    recorder.commentResult = false;
    EXPECT_FALSE(parseLines("#c\nk=v", recorder, false, false));
    EXPECT_EQ(
        (std::vector<std::string>{"comment line 1; char 1 [#c]", "error line 1; char 1 305",
                                  "entry line 2; char 1 [k] [v]", "error line 2; char 1 304"}),
        recorder.events);
}

TEST(ParseLines, StopOnErrorEndsAtTheFirstBadLine) {
    Recorder recorder;
    EXPECT_FALSE(parseLines("a=1\nbad\nc=3\nd=4\ne=5", recorder, true, false));
    EXPECT_EQ(
        (std::vector<std::string>{"entry line 1; char 1 [a] [1]", "error line 2; char 1 301"}),
        recorder.events);

    Recorder goOn;
    // A good last line gives true even with a bad one before it. The three events are a, the error
    // and c.
    EXPECT_TRUE(parseLines("a=1\nbad\nc=3", goOn, false, false));
    EXPECT_EQ(3u, goOn.events.size());
    EXPECT_FALSE(parseLines("a=1\nbad", goOn, false, false));  // the last line decides
}

// With stop on, the exception leaves after the entries a and b were recorded. With stop off it is
// swallowed without an error event and c is still read, which makes three events.
TEST(ParseLines, CallbackExceptionLeavesOnlyWhenStopping) {
    Recorder stopping;
    stopping.throwOnKey = "b";
    EXPECT_THROW(parseLines("a=1\nb=2\nc=3", stopping, true, false), std::runtime_error);
    EXPECT_EQ(2u, stopping.events.size());

    Recorder going;
    going.throwOnKey = "b";
    EXPECT_TRUE(parseLines("a=1\nb=2\nc=3", going, false, false));
    EXPECT_EQ(3u, going.events.size());
}

// Cursor(3, 0) is 0-based, and both numbers are printed one higher. Codes without a text of their
// own, here 200 and 313, fall back to "Unknown error".
TEST(ConfigBuilderErrors, EveryMessageText) {
    const struct {
        int code;
        const char* text;
    } cases[] = {{301, "\"Key without value\" at line 4; char 1"},
                 {302, "\"Empty key\" at line 4; char 1"},
                 {303, "\"Invalid key\" at line 4; char 1"},
                 {304, "\"Invalid value\" at line 4; char 1"},
                 {305, "\"Invalid comment\" at line 4; char 1"},
                 {200, "\"Unknown error\" at line 4; char 1"},
                 {313, "\"Unknown error\" at line 4; char 1"}};
    for (const auto& c : cases) {
        TextCollector collector;
        ConfigBuilder builder(&formatCursor, nullptr, nullptr, &collector);
        builder.onError(PlainTextFileConfigParser::Cursor(3, 0), c.code);
        EXPECT_EQ(std::vector<std::string>{c.text}, collector.texts) << c.code;
    }
}

TEST(PlainTextFileConfigParser, ErrorTextsReachTheListener) {
    TextCollector collector;
    EXPECT_EQ(nullptr, parseText("a=1\nb=2\n\n=4\ne=5", &collector));
    EXPECT_EQ(std::vector<std::string>{"\"Empty key\" at line 4; char 1"}, collector.texts);

    TextCollector lines;
    EXPECT_EQ(nullptr, parseText("A=1\n\rB", &lines));
    EXPECT_EQ(std::vector<std::string>{"\"Key without value\" at line 3; char 1"}, lines.texts);
}

TEST(PlainTextFileConfigParser, StopOnErrorDecidesBetweenNothingAndTheGoodLines) {
    EXPECT_EQ(nullptr, parseText("a=1\nbad\nc=3", nullptr, true));
    const auto good = parseText("a=1\nbad\nc=3\na=4", nullptr, false);
    ASSERT_NE(nullptr, good);
    EXPECT_EQ((std::vector<const char*>{good->keys()}).size(), 2u);
    EXPECT_STREQ("4", good->getString("a"));  // the last of duplicate keys is kept
    EXPECT_STREQ("3", good->getString("c"));
}

TEST(PlainTextFileConfigParser, EmptyTextGivesAnEmptyConfiguration) {
    TextCollector collector;
    const auto config = parseText("", &collector);
    ASSERT_NE(nullptr, config);
    EXPECT_TRUE(config->keys().empty());
    EXPECT_TRUE(collector.texts.empty());
    // A null buffer is read as empty text, so the result is an empty configuration and not the
    // null of a failed parse.
    const auto none = PlainTextFileConfigParser(nullptr).parse();
    ASSERT_NE(nullptr, none);
    EXPECT_TRUE(none->keys().empty());
}

TEST(PlainTextFileConfigParser, TextThatIsNotUtf8GivesCode314) {
    // The byte C3 opens a two-byte UTF-8 sequence, but A is no continuation byte. The literal is
    // split because the escape would otherwise take the A as another hex digit.
    EXPECT_EQ(314, readCode([] {
                  parseText(
                      "A=\xC3"
                      "A");
              }));
    EXPECT_EQ(0, readCode([] { parseText("A=\xE2\x82\xAC"); }));
}

class FileBufferTest : public testing::Test {
  protected:
    // Naming the file after the test keeps the tests from sharing one.
    void SetUp() override {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        path_ = testing::TempDir() + "settings_" + info->name() + ".cfg";
    }
    void TearDown() override { std::remove(path_.c_str()); }

    // Binary mode keeps \r\n and the byte counts exact on Windows. The stream closes on return,
    // before anything reads the file.
    void write(const std::string& bytes) {
        std::ofstream out(path_, std::ios::binary);
        out << bytes;
    }
    // The text is handed over after a successful read, so on failure *text keeps its old content.
    int codeOfReading(std::string* text = nullptr) {
        return readCode([&] {
            const std::string read = makeFileBuffer(FileName(path_))->read();
            if (text) *text = read;
        });
    }

    std::string path_;
};

TEST_F(FileBufferTest, LargestFileIsOneByteLessThanOneMebibyte) {
    std::string bytes(kMaxFileBytes - 1, '#');
    write(bytes);
    std::string text;
    EXPECT_EQ(0, codeOfReading(&text));
    EXPECT_EQ(bytes, text);
    write(bytes + "#");
    EXPECT_EQ(315, codeOfReading());
    write(bytes + "##");
    EXPECT_EQ(315, codeOfReading());
}

// The first read comes before any write, so the file is missing. Valid content comes back byte for
// byte, line ends included.
TEST_F(FileBufferTest, MissingFileAndBadContent) {
    EXPECT_EQ(304, codeOfReading());
    write(
        "A=1\n\xC3"
        "A=2\n");
    EXPECT_EQ(314, codeOfReading());
    write("A=1\r\nB=\xE2\x82\xAC");
    std::string text;
    EXPECT_EQ(0, codeOfReading(&text));
    EXPECT_EQ("A=1\r\nB=\xE2\x82\xAC", text);
}

// The second value shows that the parser holds on to the name and not to the text of the first
// parse.
TEST_F(FileBufferTest, EachParseReadsTheFileAgain) {
    write("A=1");
    PlainTextFileConfigParser parser{FileName(path_)};
    EXPECT_STREQ("1", parser.parse()->getString("A"));
    write("A=2");
    EXPECT_STREQ("2", parser.parse()->getString("A"));
}
