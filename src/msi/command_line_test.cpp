/*
 * Runs one table of values through quotePropertyValue and quotedPropertyValue and compares the
 * exact text that each returns.
 */
#include <gtest/gtest.h>

#include <string>

#include "msi/msi_action.h"

namespace {

TEST(MsiPropertyValue, QuotesInsideAValueNeverEndIt) {
    const struct {
        const char* value;
        const char* asNeeded;  // quotePropertyValue
        const char* always;    // quotedPropertyValue
    } cases[] = {
        {"", "\"\"", "\"\""},
        {"txpi", "txpi", "\"txpi\""},
        {"C:\\Program Files\\Teko", "\"C:\\Program Files\\Teko\"", "\"C:\\Program Files\\Teko\""},
        {"x\" EVILPROP=\"1", "\"x\"\" EVILPROP=\"\"1\"", "\"x\"\" EVILPROP=\"\"1\""},
        {"a\"b", "a\"\"b", "\"a\"\"b\""},
        {"\"", "\"\"", "\"\"\"\""},
    };
    // The lone double quote shows the difference best: doubled it gives two quotes, and enclosed
    // as well it gives four.
    for (const auto& c : cases) {
        EXPECT_EQ(c.asNeeded, msi::quotePropertyValue(c.value)) << c.value;
        EXPECT_EQ(c.always, msi::quotedPropertyValue(c.value)) << c.value;
    }
}

}  // namespace
