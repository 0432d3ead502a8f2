#include "foundation/log_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

enum Plain { kSeven = 7 };
enum class Scoped : long long { kBig = -5000000000LL };

}  // namespace

// What a record's insertions write, type by type, as a string stream would
// (characters as characters, integers in decimal, doubles as "%g").
TEST(LogText, WritesEachKindOfValueAsAStreamWould) {
    const char* none = nullptr;
    const std::string word = "word";
    LogText text;
    text << "a" << 'b' << ' ' << 1 << ',' << -2LL << ',' << 3u << ',' << ULLONG_MAX << ','
         << LLONG_MIN << ',' << static_cast<short>(-4) << ',' << 2.5 << ',' << 1e20 << ',' << 0.1f
         << ',' << word << none << ',' << kSeven << ',' << Scoped::kBig << ',' << true << false;
    EXPECT_EQ(
        "ab "
        "1,-2,3,18446744073709551615,-9223372036854775808,-4,2.5,1e+20,0.1,word,7,-5000000000,10",
        text.str());
}
