// Texts of errors: sentence joining (portable) and, on Windows, the descriptions
// of system and COM error codes and the text of a SysError.
#pragma once

#include <string>

// `first` trimmed, then ". " (or " " after one of ";.,:!?"), then `second` trimmed;
// no separator when `second` is blank. ("Failed", "code 5") gives "Failed. code 5".
std::string joinSentences(const std::string& first, const std::string& second);

#if defined(_WIN32)
#include "foundation/win.h"

// The system's description of `code` (the module's message table first), or
// "No description available". Never fails.
std::string describeSystemError(unsigned long code, HMODULE module = nullptr);
// "system error 5 (Access is denied)"
std::string systemErrorText(unsigned long code, HMODULE module = nullptr);
// "COM error 0x80070005 (Access is denied)"; a Win32-facility HRESULT is described by its low word.
std::string comErrorText(HRESULT hr);
// The text of a SysError: joinSentences(message, head + " [code]" + "(system error text)").
std::string makeMessage(const char* head, const void* apiFunction, const std::string& message,
                        unsigned long code);
// The common report of a failed Windows call that the caller survives:
// "<call> failed with system error N (...)" at ERROR.
std::string failedCallText(const std::string& call, unsigned long code);
#endif
