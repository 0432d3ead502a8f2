/*
 * Loads strings from the running module's resources as ANSI text and shows message boxes with
 * captions from there.
 */
#include "installer/messages_win.h"

#include "foundation/tstrings.h"

std::string LoadResourceString(UINT id) {
    const wchar_t* text = nullptr;
    // With a zero length LoadStringW hands out the read-only resource itself.
    const int length = LoadStringW(GetModuleHandleW(nullptr), id, reinterpret_cast<LPWSTR>(&text), 0);
    if (length <= 0 || text == nullptr) {
        return std::string();
    }
    // The explicit length matters: strings in a string table are not null-terminated.
    return tstrings::toAnsi(std::wstring(text, static_cast<size_t>(length)));
}

int ShowMessage(const std::string& text, UINT captionId, UINT type) {
    return MessageBoxA(nullptr, text.c_str(), LoadResourceString(captionId).c_str(), type);
}
