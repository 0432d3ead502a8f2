/*
 * Checks function names in two ways: through TDS_HERE inside real functions, which exercises the
 * compiler in use, and through literal signatures, which cover spellings from other compilers as
 * well. The helpers in namespace outer each return the name captured in their own body. The last
 * test covers the file name part of a path.
 */
#include "foundation/source_location.h"

#include <gtest/gtest.h>

namespace outer {
namespace {
std::string hereInAnonymous() { return TDS_HERE.function; }
}  // namespace
struct Widget {
    Widget() : made(TDS_HERE.function) {}
    std::string made;
    std::string member(int) const { return TDS_HERE.function; }
    // Compares inside the body because the operator returns bool; the test can then only check for
    // true.
    bool operator()() const {
        return std::string(TDS_HERE.function) == "outer::Widget::operator()";
    }
};
template <class T>
std::vector<T> templated(const T&) {
    // T must be constructible from a C string, which is why the test passes a std::string.
    return {T(TDS_HERE.function)};
}
}  // namespace outer

TEST(SourceLocation, QualifiedFunctionNamesAsTheLogPrintsThem) {
    EXPECT_EQ("outer::`anonymous-namespace'::hereInAnonymous", outer::hereInAnonymous());
    const outer::Widget w;
    EXPECT_EQ("outer::Widget::Widget", w.made);
    EXPECT_EQ("outer::Widget::member", w.member(1));
    EXPECT_TRUE(w());
    EXPECT_EQ("outer::templated", outer::templated(std::string("x"))[0]);
}

TEST(SourceLocation, SignaturesTakenApart) {
    // Each signature targets one scanning rule. In "a::operator<" the '<' must not open a bracket,
    // or the parameter list would never be found. In "operator bool" the blank belongs to the
    // name. "(anonymous namespace)" must be respelled first, as its '(' would end the name early.
    const struct {
        const char* signature;
        const char* name;
    } cases[] = {
        {"std::string tstrings::format(const char*, ...)", "tstrings::format"},
        {"Dll::Dll(const wchar_t*)", "Dll::Dll"},
        {"static std::map<int, std::pair<int, int> > a::b::c(std::vector<int>)", "a::b::c"},
        {"void VersionDetails::Base<N, Parser, Min>::init(const string&) [with long unsigned int N "
         "= 5]",
         "VersionDetails::Base<N, Parser, Min>::init"},
        {"size_t TekoVersionDetails::{anonymous}::parse(const string&, size_t&, int*)",
         "TekoVersionDetails::`anonymous-namespace'::parse"},
        {"a::B::operator bool() const", "a::B::operator bool"},
        {"bool a::operator<(const a::B&, const a::B&)", "a::operator<"},
        {"void outer::(anonymous namespace)::f()", "outer::`anonymous-namespace'::f"},
        {"main", "main"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.name, qualifiedFunctionName(c.signature)) << c.signature;
    }
    EXPECT_EQ("", qualifiedFunctionName(nullptr));
}

TEST(SourceLocation, FileNamePartTakesTheLastComponent) {
    EXPECT_STREQ("b.cpp", fileNamePart("C:\\src\\b.cpp"));
    EXPECT_STREQ("b.cpp", fileNamePart("/src/x\\b.cpp"));
    EXPECT_STREQ("b.cpp", fileNamePart("b.cpp"));
    EXPECT_STREQ("", fileNamePart("dir/"));
}
