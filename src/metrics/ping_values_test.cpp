/*
 * Checks the text a ping sends and logs: the XML request built in a Body, the values of its
 * fields, the log line and the shared ping state. Body::add appends one escaped element and
 * returns false when it doesn't go in whole; finish closes the request and returns it. For the
 * log, that text passes through MaskAccessText and then PingValuesLine. The state test works on
 * the process-wide pingState(), so it resets it first and last.
 */
#include "metrics/ping_values.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "foundation/logger.h"
#include "metrics/ping_state.h"
#include "product/product_settings.h"

namespace {

using namespace ping;

const std::string kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <request> ";

// Binary mode keeps line ends and byte counts as they are in the file, so a caller can cut off the
// size of an earlier reading and keep just the new records.
std::string logText() {
    std::ifstream in(Logger::instance().path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(PingBody, ElementsFollowTheHeaderInOrder) {
    Body body;
    EXPECT_TRUE(body.add("sc_xml_ver", "1.0"));
    EXPECT_TRUE(body.add("evar42", "XX"));
    EXPECT_TRUE(body.add("evar34", ""));
    EXPECT_EQ(
        kHeader + "<sc_xml_ver>1.0</sc_xml_ver><evar42>XX</evar42><evar34></evar34></request>",
        body.finish());
}

// A status text, the method or the removal text with markup characters must
// neither break the document nor add elements to it.
TEST(PingBody, ValuesAreXmlText) {
    // Input counts as plain text even when it looks escaped: "&amp;" comes out as "&amp;amp;", and
    // a closing tag inside the value stays text of list1.
    const struct {
        const char* value;
        const char* element;
    } cases[] = {
        {"a<b>&c", "<list1>a&lt;b&gt;&amp;c</list1>"},
        {"say \"hi\" it's", "<list1>say &quot;hi&quot; it&apos;s</list1>"},
        {"x</list1><evar7>forged</evar7><list1>",
         "<list1>x&lt;/list1&gt;&lt;evar7&gt;forged&lt;/evar7&gt;&lt;list1&gt;</list1>"},
        {"&amp;", "<list1>&amp;amp;</list1>"},
        {"plain", "<list1>plain</list1>"},
    };
    for (const auto& c : cases) {
        Body body;
        EXPECT_TRUE(body.add("list1", c.value));
        EXPECT_EQ(kHeader + c.element + "</request>", body.finish()) << c.value;
    }
}

TEST(PingBody, ACutValueNeverEndsInsideAnEntity) {
    // What is left for the value out of kMaxBodySize - 1 after the header and the 17 characters of
    // "<a></a></request>".
    const size_t room = kMaxBodySize - 1 - kHeader.size() - std::string("<a></a></request>").size();
    // Each "&" needs five characters as "&amp;". With room - 5 the first just fits and the second
    // doesn't; from room - 4 on neither fits. A cut inside one would leave a tail such as "&am".
    for (size_t filler = room - 5; filler <= room; ++filler) {
        Body body;
        EXPECT_FALSE(body.add("a", std::string(filler, 'v') + "&&"));
        const std::string text = body.finish();
        const std::string value =
            text.substr(kHeader.size() + 3,
                        text.size() - kHeader.size() - std::string("<a></a></request>").size());
        const size_t amp = value.rfind('&');
        if (amp != std::string::npos) {
            EXPECT_EQ("&amp;", value.substr(amp)) << "filler " << filler;
        }
        EXPECT_LE(text.size(), kMaxBodySize - 1);
    }
}

TEST(PingBody, NeverGrowsPastItsLimitAndKeepsEveryElementClosed) {
    Body body;
    body.add("prop20", "x");
    // The value is cut, but the closing tags still get their place: "</products></request>" makes
    // up the last 21 characters.
    EXPECT_FALSE(body.add("products", std::string(5000, 'p')));
    EXPECT_FALSE(body.add("list1", "late"));
    const std::string text = body.finish();
    EXPECT_EQ(kMaxBodySize - 1, text.size());
    EXPECT_EQ("</products></request>", text.substr(text.size() - 21));
    EXPECT_EQ(std::string::npos, text.find("list1")) << "no room left for its tags";

    // A value that just fits is not cut.
    Body exact;
    const size_t room = kMaxBodySize - 1 - kHeader.size() - std::string("<a></a></request>").size();
    EXPECT_TRUE(exact.add("a", std::string(room, 'v')));
    EXPECT_EQ(kMaxBodySize - 1, exact.finish().size());
}

// Without a comma the default id is expected, while a comma with nothing after it gives an empty
// id. Only the first comma separates, so "s1,s2" stays whole, and 26 letters are cut to 19.
TEST(PingFields, ReportSuiteIdComesAfterTheFirstCommaAndIsCut) {
    struct Case {
        const char* url;
        const char* id;
    } cases[] = {
        {"https://metrics.corvane.example/b/ss", "dovrainstallstat"},
        {"https://metrics.corvane.example/b/ss,suite1", "suite1"},
        {"https://a.teko.example/p,s1,s2", "s1,s2"},
        {"https://a.teko.example/p,", ""},
        {"https://a.teko.example/p,abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrs"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.id, ReportSuiteId(c.url)) << c.url;
    }
}

TEST(PingFields, AccessTextTellsTheKindOfAddress) {
    // A suite after the comma leaves the production address production; another https address is
    // non-production, and plain http or an empty address gives the non-HTTPS text.
    EXPECT_EQ(product::kMetricsAccessProduction,
              std::string(AccessText(product::kProductionMetricsUrl)));
    EXPECT_EQ(product::kMetricsAccessProduction,
              std::string(AccessText(std::string(product::kProductionMetricsUrl) + ",suite")));
    EXPECT_EQ(product::kMetricsAccessNonProduction,
              std::string(AccessText("https://update.teko.example:5443/p")));
    EXPECT_EQ(product::kMetricsAccessNonHttps,
              std::string(AccessText("http://metrics.corvane.example/b/ss")));
    EXPECT_EQ(product::kMetricsAccessNonHttps, std::string(AccessText("")));
    // The three texts have the forms the metrics server knows.
    EXPECT_EQ(6u, std::string(product::kMetricsAccessProduction).size());
    EXPECT_EQ(13u, std::string(product::kMetricsAccessNonProduction).size());
    EXPECT_EQ(14u, std::string(product::kMetricsAccessNonHttps).size());
}

// AdjustResultCode runs first: 1638 becomes -128, and so do 1602 and 1603 when the status is
// "exists". ProductList then writes the code, the architecture and the status, but leaves "exists"
// out. Two architectures give two entries joined by a comma, and an empty one gives 64bit.
TEST(PingFields, ProductListFromResultCodeArchitectureAndInstallStatus) {
    struct Case {
        int resultCode;
        const char* architecture;
        const char* status;
        const char* products;
    } cases[] = {
        {0, "32bit", "", ";tre|0~32bit"},
        {1638, "32bit", "", ";tre|-128~32bit"},
        {1638, "32bit", "custom", ";tre|-128~32bitcustom"},
        {1603, "32bit", "exists", ";tre|-128~32bit"},
        {1602, "32bit", "exists", ";tre|-128~32bit"},
        {1603, "32bit", "t", ";tre|1603~32bitt"},
        {1603, "32bit", "Exists", ";tre|1603~32bitExists"},  // the words are compared exactly
        {-65, "64bit", "", ";tre|-65~64bit"},
        {0, "32bit 64bit", "", ";tre|0~32bit,;tre|0~64bit"},
        {0, "", "", ";tre|0~64bit"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.products,
                  ProductList(AdjustResultCode(c.resultCode, c.status), c.architecture, c.status))
            << c.resultCode << " " << c.status;
    }
}

TEST(PingFields, VisitorIdFromTickCountAndTime) {
    // The numbers are joined in hex without leading zeros: 1a2b3c4, 55a1b2c3 and 0 make 16 digits,
    // split in the middle.
    EXPECT_EQ("1a2b3c45-5a1b2c30", FormatVisitorId(0x1a2b3c4, 0x55a1b2c3, 0));
    EXPECT_EQ("100fffff-ffffffff", FormatVisitorId(1, 0, 0)) << "filled with f to 16";
    // 8 + 8 + 7 = 23 digits, split into 11 and 12.
    EXPECT_EQ("fffffffffff-ffffffffffff", FormatVisitorId(0xffffffff, 0xffffffff, 0xfffffff))
        << "odd length: the longer half second";
    // The longest id has 24 digits and a hyphen; 25 must be below the buffer's size to leave a
    // byte for the ending zero.
    EXPECT_LT(FormatVisitorId(0xffffffff, 0xffffffff, 0xffffffff).size(),
              sizeof PingState().visitorId);
}

TEST(PingFields, BrowserIdsAndPresence) {
    EXPECT_EQ(2, BrowserIdFromProgId("FirefoxURL"));
    EXPECT_EQ(1, BrowserIdFromProgId("IE.HTTP"));
    EXPECT_EQ(3, BrowserIdFromProgId("ChromeHTML"));
    // Case counts: "ie.http" isn't taken for "IE.HTTP" and gets 3, like Chrome and Opera.
    EXPECT_EQ(3, BrowserIdFromProgId("ie.http"));
    EXPECT_EQ(1, BrowserIdFromDdeApplication("IExplore"));
    EXPECT_EQ(2, BrowserIdFromDdeApplication("Firefox"));
    EXPECT_EQ(3, BrowserIdFromDdeApplication("Opera"));
    EXPECT_EQ("B10100", BrowserPresenceText(true, false, true));
    EXPECT_EQ("B00000", BrowserPresenceText(false, false, false));
}

// The mask keeps the length of the access text, here 13 characters. A blank splits a value, so
// "win 7" gives "win$7#", and "a/b" leaves its field empty.
TEST(PingLog, ValuesLineNamesEachFieldAndMasksTheAccessText) {
    Body body;
    body.add("sc_xml_ver", "1.0");
    body.add("reportsuiteid", "dovrainstallstat");
    body.add("prop20", product::kMetricsAccessNonProduction);
    body.add("evar34", "");
    body.add("evar6", "win 7");
    body.add("evar8", "a/b");
    body.add("evar7", "txpi");
    EXPECT_EQ(
        "Ping Values: $sc_xml_ver#1.0$reportsuiteid#dovrainstallstat$prop20#XXXXXXXXXXXXX$evar34#"
        "$evar6#win$7#$evar8#$evar7#txpi",
        PingValuesLine(MaskAccessText(body.finish())));
}

TEST(PingLog, AccessTextNeverReachesTheLogWhateverTheBodyHolds) {
    // A report-suite id and a stored visitor id that say "prop20" come before the element.
    Body body;
    // Both values hold the element's name, the second as a tag that add escapes; the mask must
    // still find the real element after them.
    body.add("reportsuiteid", "prop20");
    body.add("visitorid", "<prop20>");
    body.add("prop20", product::kMetricsAccessProduction);
    body.add("pagename", "ic");
    const std::string masked = MaskAccessText(body.finish());
    EXPECT_EQ(std::string::npos, masked.find(product::kMetricsAccessProduction)) << masked;
    EXPECT_NE(std::string::npos, masked.find("<pagename>ic</pagename>")) << masked;

    Body plain;
    plain.add("prop20", product::kMetricsAccessNonHttps);
    const std::string before = logText();
    LogHeadRequestBuffer(plain.finish().c_str());
    const std::string record = logText().substr(before.size());
    const std::string line = "INFO: Ping Values: $prop20#XXXXXXXXXXXXXX";
    const size_t at = record.find(line);
    ASSERT_NE(std::string::npos, at) << record;
    // A line end right here shows that the mask has exactly 14 X and that nothing follows it.
    EXPECT_TRUE(record[at + line.size()] == '\r' || record[at + line.size()] == '\n') << record;
    EXPECT_NE(std::string::npos, record.find("(LogHeadRequestBuffer)")) << record;
    EXPECT_EQ(std::string::npos, record.find(product::kMetricsAccessNonHttps));
}

TEST(PingLog, BodiesWithoutTheUsualShapeGiveAShortLine) {
    // Fields are listed only from inside a request element, whose name may be in capitals; without
    // one the prefix stands alone.
    EXPECT_EQ("Ping Values: ", PingValuesLine(""));
    EXPECT_EQ("Ping Values: ", PingValuesLine("<a>b</a>"));
    EXPECT_EQ("Ping Values: $x#", PingValuesLine("<REQUEST><x></x>"));
    EXPECT_EQ("<prop20>unterminated", MaskAccessText("<prop20>unterminated"));
}

TEST(PingStateValues, SettersKeepTheSizesOfTheirBuffers) {
    ResetPingStateForTesting();
    EXPECT_STREQ("txpi", pingState().method);
    // Method and country are cut to 19 and 2 characters, whereas a URL of 256 characters is
    // refused whole.
    SetPingMethod("a-method-longer-than-nineteen");
    EXPECT_STREQ("a-method-longer-tha", pingState().method);
    SetPingCountry("DEU");
    EXPECT_STREQ("DE", pingState().country);
    EXPECT_TRUE(SetPostStatusUrl(std::string(255, 'u')));
    EXPECT_FALSE(SetPostStatusUrl(std::string(256, 'v')));
    EXPECT_EQ(std::string(255, 'u'), pingState().postStatusUrl)
        << "a refused address leaves the old one";
    ResetPingStateForTesting();
    EXPECT_STREQ("", pingState().postStatusUrl);
}

}  // namespace
