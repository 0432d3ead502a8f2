// UTF-8 checks and the UTF-8 <-> UTF-16 conversions the settings library needs
// on every platform (file names are opened by their UTF-16 form on Windows).
#pragma once

#include <string>

namespace settings_impl {

// The first byte that breaks the UTF-8 form, or `end`. Lead bytes announce up
// to five continuation bytes; overlong forms and code point ranges are not
// checked (the reader's rule).
const char* isValidUtf8(const char* begin, const char* end);
bool isValidUtf8(const std::string& text);

// Strict conversions: false (and `out` untouched) for anything that is not a
// well-formed sequence of scalar values, such as overlong forms, surrogates
// encoded in UTF-8, code points above U+10FFFF or unpaired UTF-16 surrogates.
bool utf8ToUtf16(const std::string& text, std::u16string& out);
bool utf16ToUtf8(const std::u16string& text, std::string& out);

}  // namespace settings_impl
