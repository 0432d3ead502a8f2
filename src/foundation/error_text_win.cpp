/*
 * Turns Windows error codes into readable text. The lookup is done in describeSystemError, and the
 * other functions wrap its result in their own wording, so a code without a description still
 * gives a complete message. For a failed API call, makeMessage first finds the module that holds
 * the function, so that the module's own message table can be used.
 */
#include "foundation/error_text.h"
#include "foundation/logger.h"
#include "foundation/tstrings.h"

namespace {

const char kNoDescription[] = "No description available";
const HRESULT kWin32Facility = 7;

}  // namespace

std::string describeSystemError(unsigned long code, HMODULE module) {
    // Inserts are ignored because no arguments are passed for placeholders such as %1.
    DWORD flags =
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM;
    if (module != nullptr) {
        flags |= FORMAT_MESSAGE_FROM_HMODULE;
    }
    // With ALLOCATE_BUFFER the system stores the address of its own buffer here, hence the cast
    // below; LocalFree must release it.
    wchar_t* buffer = nullptr;
    const DWORD n =
        FormatMessageW(flags, module, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (n == 0 || buffer == nullptr) {
        if (buffer != nullptr) {
            LocalFree(buffer);
        }
        return kNoDescription;
    }
    std::wstring text(buffer, n);
    LocalFree(buffer);
    for (wchar_t& c : text) {
        if (c < L' ') {
            c = L' ';
        }
    }
    // Line breaks are blanks by now, so one loop strips both them and the full stop before them.
    while (!text.empty() && (text.back() <= L' ' || text.back() == L'.')) {
        text.pop_back();
    }
    try {
        return tstrings::toUtf8(text);
    } catch (...) {
        return kNoDescription;
    }
}

std::string systemErrorText(unsigned long code, HMODULE module) {
    return "system error " + tstrings::toString(code) + " (" + describeSystemError(code, module) +
           ")";
}

std::string comErrorText(HRESULT hr) {
    // 0x80070005 has facility 7 and is looked up as 5; 0x80004001 has facility 0 and is looked up
    // whole.
    const unsigned long described =
        HRESULT_FACILITY(hr) == kWin32Facility ? HRESULT_CODE(hr) : static_cast<unsigned long>(hr);
    return tstrings::format("COM error 0x%08X (%s)", static_cast<unsigned>(hr),
                            describeSystemError(described).c_str());
}

std::string makeMessage(const char* head, const void* apiFunction, const std::string& message,
                        unsigned long code) {
    std::string text = head != nullptr ? head : "Some error";
    text += " [" + tstrings::toString(code) + "]";
    if (apiFunction != nullptr) {
        HMODULE module = nullptr;
        // UNCHANGED_REFCOUNT takes no reference on the module, so there is no handle to free
        // afterwards.
        if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                    GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                static_cast<LPCSTR>(apiFunction), &module)) {
            module = nullptr;
            LOG_WARNING("GetModuleHandleEx() failed for " << apiFunction << " address.");
        }
        text += "(" + systemErrorText(code, module) + ")";
    }
    return joinSentences(message, text);
}

std::string failedCallText(const std::string& call, unsigned long code) {
    return tstrings::format("%s failed with %s", call.c_str(), systemErrorText(code).c_str());
}
