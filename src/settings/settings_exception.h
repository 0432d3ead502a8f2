// The coded errors of the settings library. Every failure inside the library is
// a settings::Exception carrying one of the result codes below; the operation
// table (settings_api.h) turns it into that code and never lets it escape.
#pragma once

#include <stdexcept>

namespace settings {

// Result codes of the operation table; 301 to 305 are also the reader's line
// error codes, 306 to 315 come only from files and names.
enum ResultCode {
    kSuccess = 0,
    kUnexpected = 200,
    kNullArgument = 300,  // also "line accepted" for IConfigParserCallback::onEntry
    kNoValue = 301,
    kBadText = 302,
    kNoSuchKey = 303,
    kCannotOpen = 304,
    kInvalidComment = 305,
    kShortWrite = 306,
    kReadError = 307,
    kNameTooLong = 310,
    kInvalidName = 311,
    kNameNotUtf8 = 312,
    kBadLines = 313,
    kContentNotUtf8 = 314,
    kFileTooLong = 315,
};

// what() is empty: the code says everything.
class Exception : public std::runtime_error {
  public:
    explicit Exception(int code) : std::runtime_error(""), code_(code) {}
    int code() const { return code_; }

  private:
    int code_;
};

}  // namespace settings

namespace settings_impl {

// The three errors of reading a configuration: 301 no value or a reading the
// value's type does not allow, 302 a text that is not UTF-8 or does not convert,
// 303 no such key.
template <int N>
class ExceptionCode : public settings::Exception {
    static_assert(N == 301 || N == 302 || N == 303, "only 301, 302 and 303 have their own type");

  public:
    ExceptionCode() : settings::Exception(N) {}
};

}  // namespace settings_impl
