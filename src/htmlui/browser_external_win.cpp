/*
 * Answers the calls that page script makes on window.external. GetIDsOfNames turns a method name
 * into a number; Invoke takes that number, checks the call and the page, turns the arguments into
 * UTF-8 strings in script order and passes them to one of the private methods. Those methods reach
 * the WindowHandler through the owning control, write to the log or sleep. The work after the
 * checks runs inside guarded, so an exception ends up in the log while the page still gets S_OK.
 */
#include "htmlui/browser_external_win.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "foundation/log_exception.h"
#include "foundation/logger.h"
#include "foundation/tstrings.h"

namespace ui {

namespace {

const char kLogLocation[] = "ui::BrowserControl::BrowserExternal::log";

// The match is exact, so "info" is no level. On false `level` keeps its value, which lets log set
// its default beforehand.
bool levelFromName(const std::string& name, LogLevel& level) {
    static const struct {
        const char* name;
        LogLevel level;
    } kLevels[] = {{"TRACE", LogLevel::TRACE},
                   {"INFO", LogLevel::INFO},
                   {"WARNING", LogLevel::WARNING},
                   {"ERROR", LogLevel::ERROR}};
    for (const auto& entry : kLevels) {
        if (name == entry.name) {
            level = entry.level;
            return true;
        }
    }
    return false;
}

// Reads `text` as an unsigned decimal number of milliseconds, as a number stream
// would: leading white space skipped, text after the digits ignored. Returns
// nullptr on success, or the description of the failure (no digits, a negative
// number, which would wrap into a near-endless sleep, or one out of range).
const char* readMilliseconds(const std::string& text, unsigned long& ms) {
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    if (at < text.size() && text[at] == '-') return "negative number";
    // The plus sign is stepped over here so that strtoul starts on a digit: for " +3ms" `at` is 1,
    // `digits` is 2 and the value is 3.
    const size_t digits = at < text.size() && text[at] == '+' ? at + 1 : at;
    // strtoul would accept white space or a sign of its own; asking for a digit first turns away
    // text such as "+-5".
    if (digits >= text.size() || !std::isdigit(static_cast<unsigned char>(text[digits])))
        return "not a number";
    // strtoul sets errno on failure but does not clear it on success, so an ERANGE left by an
    // earlier call would reject a good number.
    errno = 0;
    const unsigned long value = std::strtoul(text.c_str() + digits, nullptr, 10);
    if (errno == ERANGE) return "number out of range";
    ms = value;
    return nullptr;
}

}  // namespace

// The order of the names must follow the Method enum, because GetIDsOfNames derives the identifier
// from the position.
BrowserControl::BrowserExternal::BrowserExternal(BrowserControl& owner)
    : owner(owner), names{L"getLocale", L"notify", L"log", L"setWindowProp", L"delay"} {}

STDMETHODIMP BrowserControl::BrowserExternal::QueryInterface(REFIID riid, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch)) {
        *object = static_cast<IDispatch*>(this);
        // The caller receives a reference of its own and must release it; it counts on the owner.
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) BrowserControl::BrowserExternal::AddRef() { return owner.AddRef(); }

STDMETHODIMP_(ULONG) BrowserControl::BrowserExternal::Release() { return owner.Release(); }

STDMETHODIMP BrowserControl::BrowserExternal::GetTypeInfoCount(UINT* count) {
    if (count != nullptr) {
        *count = 0;
    }
    return S_OK;
}

STDMETHODIMP BrowserControl::BrowserExternal::GetTypeInfo(UINT, LCID, ITypeInfo**) {
    // Agrees with GetTypeInfoCount, which reports no type information.
    return E_FAIL;
}

STDMETHODIMP BrowserControl::BrowserExternal::GetIDsOfNames(REFIID, LPOLESTR* requested, UINT count,
                                                            LCID, DISPID* ids) {
    if (count > 0 && (requested == nullptr || ids == nullptr)) {
        return E_INVALIDARG;
    }
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; ++i) {
        ids[i] = DISPID_UNKNOWN;
        for (size_t m = 0; m < names.size(); ++m) {
            if (requested[i] != nullptr && names[m] == requested[i]) {
                // Positions start at 0 and identifiers at 1: "log" is at position 2 and gets 3,
                // which is kLog.
                ids[i] = static_cast<DISPID>(m + 1);
                break;
            }
        }
        if (ids[i] == DISPID_UNKNOWN) {
            // The loop goes on after an unknown name, so the names behind it still get their
            // identifiers.
            hr = DISP_E_UNKNOWNNAME;
        }
    }
    return hr;
}

STDMETHODIMP BrowserControl::BrowserExternal::Invoke(DISPID id, REFIID, LCID, WORD flags,
                                                     DISPPARAMS* params, VARIANT* result,
                                                     EXCEPINFO*, UINT* argError) {
    // The flags are a bit mask, so a call that carries DISPATCH_PROPERTYGET as well as
    // DISPATCH_METHOD passes.
    if ((flags & DISPATCH_METHOD) == 0) {
        return E_FAIL;
    }
    // This range check is what lets the switch below treat its default case as kDelay. A new
    // method needs a new upper bound here.
    if (id < kGetLocale || id > kDelay) {
        return DISP_E_MEMBERNOTFOUND;
    }
    if (params != nullptr && params->cNamedArgs > 0) {
        return DISP_E_NONAMEDARGS;
    }
    // Comes before any argument is converted and before `result` is touched, so a refused document
    // causes no effect and the caller's VARIANT stays as it was.
    if (!owner.servesOwnPage()) {
        LOG_WARNING("window.external refused to a document that is not a page of this program");
        return E_ACCESSDENIED;
    }
    return guarded(TDS_CATCH_SITE, S_OK, [&] {
        std::vector<std::string> args;
        const UINT count = params != nullptr ? params->cArgs : 0;
        for (UINT i = 0; i < count; ++i) {
            // With three arguments, i = 0 reads index 2, which is the first one the script wrote.
            const UINT browserIndex = count - 1 - i;  // the browser passes them last first
            Variant text;
            // The conversion writes to a separate VARIANT and leaves the browser's argument
            // unchanged. VARIANT_ALPHABOOL makes a boolean "True" or "False" instead of "-1" or
            // "0".
            if (FAILED(VariantChangeType(text.get(), &params->rgvarg[browserIndex],
                                         VARIANT_ALPHABOOL, VT_BSTR))) {
                if (argError != nullptr) {
                    *argError = browserIndex;
                }
                return DISP_E_TYPEMISMATCH;
            }
            // A null BSTR is a valid empty string, so it must not reach toUtf8 as a pointer.
            const BSTR value = text.ref().bstrVal;
            args.push_back(value != nullptr ? tstrings::toUtf8(value) : std::string());
        }
        // Methods that return nothing leave this VT_EMPTY in place; without it the caller would
        // read whatever the VARIANT held before.
        if (result != nullptr) {
            VariantInit(result);
        }
        switch (id) {
            case kGetLocale:
                getLocale(result);
                break;
            case kNotify:
                notify(args);
                break;
            case kLog:
                log(args);
                break;
            case kSetWindowProp:
                setWindowProp(args);
                break;
            default:
                delay(args);
                break;
        }
        return S_OK;
    });
}

void BrowserControl::BrowserExternal::getLocale(VARIANT* result) {
    WindowHandler* handler = owner.getHandler();
    const std::string locale = handler != nullptr ? handler->getLocale() : "en";
    if (result == nullptr) {
        return;
    }
    const std::wstring wide = tstrings::fromAnsi(locale);
    result->vt = VT_BSTR;
    // The string now belongs to the caller, who frees it with VariantClear.
    result->bstrVal = SysAllocString(wide.c_str());
}

void BrowserControl::BrowserExternal::notify(const std::vector<std::string>& args) {
    WindowHandler* handler = owner.getHandler();
    // The handler is checked before the arguments, so without a handler even an empty call returns
    // quietly instead of throwing.
    if (handler == nullptr) {
        return;
    }
    if (args.empty()) {
        throw std::runtime_error("external.notify: no parameters specified");
    }
    // The first argument is the event name and the rest are its parameters; with a single argument
    // the parameter list is empty.
    handler->onEvent(args[0], std::vector<std::string>(args.begin() + 1, args.end()));
}

void BrowserControl::BrowserExternal::setWindowProp(const std::vector<std::string>& args) {
    WindowHandler* handler = owner.getHandler();
    if (handler == nullptr) {
        return;
    }
    if (args.empty()) {
        throw std::runtime_error("external.setWindowProp: no parameters specified");
    }
    handler->setWindowProp(args[0], std::vector<std::string>(args.begin() + 1, args.end()));
}

void BrowserControl::BrowserExternal::log(const std::vector<std::string>& args) {
    // ERROR holds unless the first argument names another level, so a message without a level is
    // logged as an error.
    LogLevel level = LogLevel::ERROR;
    std::string message;
    if (args.empty()) {
        message = "empty message";
    } else {
        size_t first = 0;
        if (levelFromName(args[0], level)) {
            first = 1;
        }
        // The pieces are joined without a separator. When the first argument is a level it is left
        // out of the text, so "INFO" alone gives an empty message.
        for (size_t i = first; i < args.size(); ++i) {
            message += args[i];
        }
    }
    const Logger& logger = Logger::instance();
    if (logger.isEnabled(level)) {
        logger.write(level, message, SourceLocation{__FILE__, kLogLocation, __LINE__});
    }
}

void BrowserControl::BrowserExternal::delay(const std::vector<std::string>& args) {
    unsigned long ms = 0;
    if (!args.empty()) {
        const char* error = readMilliseconds(args[0], ms);
        if (error != nullptr) {
            LOG_ERROR("cannot get parameter value (" << args[0] << "): " << error);
            ms = 0;
        }
    }
    // Blocks the calling thread for the whole time. A missing or unreadable argument gives
    // Sleep(0), which at most yields the rest of the time slice.
    Sleep(static_cast<DWORD>(ms));
}

}  // namespace ui
