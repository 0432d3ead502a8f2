/*
 * Reads string-table texts by id, formats them and shows them in message boxes; the ANSI overload
 * of ShowMessage converts its text and hands it to the wide one.
 */
#include "installer/common/messages_win.h"

#include <cstdarg>
#include <vector>

#include "foundation/tstrings.h"
#include "platform/resources_win.h"

namespace {

// Room, in wide characters, for what the arguments add to the format's own length.
const size_t kFormattedRoom = 2048;

}  // namespace

std::string LoadResourceString(UINT id) { return StringResource(id).string(); }

std::wstring LoadResourceText(UINT id) { return StringResource(id).wideString(); }

std::wstring FormatResourceText(UINT id, ...) {
    const std::wstring format = LoadResourceText(id);
    std::vector<wchar_t> buffer(format.size() + kFormattedRoom, L'\0');
    va_list args;
    va_start(args, id);
    const int written = _vsnwprintf(buffer.data(), buffer.size() - 1, format.c_str(), args);
    va_end(args);
    // A negative count means the result did not fit or formatting failed; the caller then gets the
    // text with its placeholders unfilled.
    if (written < 0) return format;
    return std::wstring(buffer.data(), static_cast<size_t>(written));
}

int ShowMessage(const std::wstring& text, UINT captionId, UINT type, HWND owner) {
    return MessageBoxW(owner, text.c_str(), LoadResourceText(captionId).c_str(), type);
}

int ShowMessage(const std::string& text, UINT captionId, UINT type, HWND owner) {
    return ShowMessage(tstrings::fromAnsi(text), captionId, type, owner);
}
