// The browser's events (DWebBrowserEvents2) as the control hears them: their
// log records, the navigations it allows and the page handler's notes.
#include "htmlui/browser_control_win.h"

#include <stdexcept>

#include "foundation/error_text.h"
#include "foundation/log_exception.h"
#include "foundation/logger.h"
#include "foundation/tstrings.h"
#include "htmlui/resource_url.h"

namespace ui {

namespace {

// The event names of the log records, by dispatch identifier.
const char* eventName(DISPID id) {
    // Returning null for an identifier makes Invoke answer DISP_E_MEMBERNOTFOUND before its own
    // switch, so an event newly handled there needs a name here too.
    switch (id) {
        case 110:
            return "DISPID_WINDOWRESIZE";
        case 111:
            return "DISPID_WINDOWACTIVATE";
        case 113:
            return "DISPID_TITLECHANGE";
        case 200:
            return "DISPID_FRAMEBEFORENAVIGATE";
        case 201:
            return "DISPID_FRAMENAVIGATECOMPLETE";
        case 204:
            return "DISPID_FRAMENEWWINDOW";
        case 250:
            return "DISPID_BEFORENAVIGATE2";
        case 251:
            return "DISPID_NEWWINDOW2";
        case 252:
            return "DISPID_NAVIGATECOMPLETE2";
        case 254:
            return "DISPID_ONVISIBLE";
        case 259:
            return "DISPID_DOCUMENTCOMPLETE";
        case 263:
            return "DISPID_WINDOWCLOSING";
        case 268:
            return "DISPID_CLIENTTOHOSTWINDOW";
        case 271:
            return "DISPID_NAVIGATEERROR";
        case 273:
            return "DISPID_NEWWINDOW3";
        case 1002:
            return "DISPID_HTMLWINDOWEVENTS_ONERROR";
        case -609:
            return "DISPID_HTMLDOCUMENTEVENTS_ONREADYSTATECHANGE";
        default:
            return nullptr;
    }
}

// "NAME: arg,arg,..." with the arguments in the order the browser passes them.
std::string eventRecord(const char* name, const DISPPARAMS* params) {
    std::string text = std::string(name) + ": ";
    if (params != nullptr) {
        for (UINT i = 0; i < params->cArgs; ++i) {
            if (i > 0) {
                text += ",";
            }
            text += getParamString(params->rgvarg[i], static_cast<int>(i));
        }
    }
    return text;
}

// The argument at the page's position `pos` (the browser passes them last first).
VARIANT* argument(DISPPARAMS* params, UINT pos) {
    // The bound is checked before the subtraction below, which is unsigned and would wrap. With 7
    // arguments, position 1 is rgvarg[5] and position 6 is rgvarg[0].
    if (params == nullptr || pos >= params->cArgs) {
        throw std::runtime_error("no parameter at the given position");
    }
    return &params->rgvarg[params->cArgs - 1 - pos];
}

// The variant behind a by-reference variant.
VARIANT* dereference(VARIANT* v) {
    // A loop, since a reference may lead to another one; a null pvarVal ends it and null is
    // returned.
    while (v != nullptr && v->vt == (VT_BYREF | VT_VARIANT)) {
        v = v->pvarVal;
    }
    return v;
}

// Stops the browser's pending action by writing through the flag it passed by reference. An
// argument of another type is left untouched.
void setCancel(VARIANT* cancel) {
    if (cancel != nullptr && cancel->vt == (VT_BYREF | VT_BOOL) && cancel->pboolVal != nullptr) {
        *cancel->pboolVal = VARIANT_TRUE;
    }
}

std::string variantToUtf8(VARIANT* value) {
    VARIANT* v = dereference(value);
    if (v == nullptr) {
        return std::string();
    }
    if (v->vt == VT_BSTR) {
        return v->bstrVal != nullptr ? tstrings::toUtf8(v->bstrVal) : std::string();
    }
    // Other types are converted into a separate variant, so the browser's argument stays as it
    // was.
    Variant text;
    if (FAILED(VariantChangeType(text.get(), v, 0, VT_BSTR))) {
        return std::string();
    }
    return text.ref().bstrVal != nullptr ? tstrings::toUtf8(text.ref().bstrVal) : std::string();
}

}  // namespace

// Strings are quoted in the record, so the text "NULL" can be told from the NULL a null variant
// gives. References are followed by recursion with the same index, so a trace still names the
// outer argument. A value that cannot be turned into text gives a placeholder instead of an
// exception, and the rest of the record is still written.
std::string getParamString(const VARIANT& value, int index) {
    if (value.vt == VT_EMPTY) {
        return "EMPTY";
    }
    if (value.vt == VT_NULL) {
        return "NULL";
    }
    if (value.vt == VT_BSTR) {
        return "\"" + (value.bstrVal != nullptr ? tstrings::toUtf8(value.bstrVal) : "") + "\"";
    }
    if (value.vt == (VT_BYREF | VT_VARIANT) && value.pvarVal != nullptr) {
        return getParamString(*value.pvarVal, index);
    }
    Variant text;
    const HRESULT hr = VariantChangeType(text.get(), const_cast<VARIANT*>(&value), 0, VT_BSTR);
    if (FAILED(hr)) {
        LOG_TRACE(tstrings::format("(extractParam[%d]) COM Error:%08lx %s", index,
                                   static_cast<unsigned long>(hr), comErrorText(hr).c_str()));
        return "<unknown>";
    }
    return text.ref().bstrVal != nullptr ? tstrings::toUtf8(text.ref().bstrVal) : std::string();
}

// DWebBrowserEvents2

STDMETHODIMP BrowserControl::GetTypeInfoCount(UINT* count) {
    // No type information is offered, and the two methods below refuse as well; the browser needs
    // neither, because it calls Invoke with fixed identifiers.
    if (count != nullptr) {
        *count = 0;
    }
    return S_OK;
}

STDMETHODIMP BrowserControl::GetTypeInfo(UINT, LCID, ITypeInfo**) { return E_FAIL; }

STDMETHODIMP BrowserControl::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
    return E_NOTIMPL;
}

// Receives an event with its arguments in reverse order and lets argument() find them by position.
// Cases that cancel must write the browser's flag before returning, since the browser reads it
// after the call.
STDMETHODIMP BrowserControl::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                                    EXCEPINFO*, UINT*) {
    // Noted before anything below can return or throw, so it also covers events without a name;
    // the interlocked write lets another thread read it whole.
    InterlockedExchange(&eventThreadId, static_cast<LONG>(GetCurrentThreadId()));
    return guarded(TDS_CATCH_SITE, S_OK, [&] {
        const char* name = eventName(id);
        if (name == nullptr) {
            return DISP_E_MEMBERNOTFOUND;
        }
        switch (id) {
            case 113:
                onTitleChange(argument(params, 0));
                break;
            case 250:
                LOG_TRACE(eventRecord(name, params));
                onBeforeNavigate2(argument(params, 1), argument(params, 6));
                break;
            case 252:
                LOG_TRACE(eventRecord(name, params));
                documentUrl = variantToUtf8(argument(params, 1));
                break;
            case 259:
                LOG_TRACE(eventRecord(name, params));
                // Without this test a missing address would make argument() throw, and the handler
                // would not hear that loading is complete.
                if (params != nullptr && params->cArgs > 1) {
                    documentUrl = variantToUtf8(argument(params, 1));
                }
                if (handler != nullptr) {
                    handler->onLoadComplete();
                }
                break;
            case 271:
                LOG_ERROR(eventRecord(name, params));
                // Position 4 is the cancel flag, and setting it keeps the browser from showing its
                // own error page; position 3 is the status code.
                setCancel(argument(params, 4));
                if (handler != nullptr) {
                    handler->onNavigateError(*dereference(argument(params, 3)));
                }
                break;
            case 251:
            case 273:
                // Our pages open no windows: a new browser window would show
                // whatever it is sent to, in the installer's rights.
                LOG_WARNING(eventRecord(name, params) << " - new window cancelled");
                // Both events carry their cancel flag at position 1, so they can share this case.
                setCancel(argument(params, 1));
                break;
            case 1002:
                LOG_ERROR(eventRecord(name, params));
                break;
            default:
                LOG_TRACE(eventRecord(name, params));
                break;
        }
        return S_OK;
    });
}

void BrowserControl::onBeforeNavigate2(VARIANT* url, VARIANT* cancel) {
    const std::string address = variantToUtf8(url);
    LOG_TRACE("OnBeforeNavigate: " << address);
    // This test comes first: an address ending in "#" is cancelled even when it belongs to our own
    // page. The empty check keeps size() - 1 from wrapping.
    if (!address.empty() && address[address.size() - 1] == '#') {
        setCancel(cancel);  // a page's link: the page reports it through window.external
    } else if (!isOwnAddress(address)) {
        // The control shows our pages and nothing else: no page may lead it
        // elsewhere and hand another document our window.external.
        LOG_WARNING("Navigation cancelled, not a page of this program: " << address);
        setCancel(cancel);
    }
}

bool BrowserControl::isOwnAddress(const std::string& url) const {
    // An empty openedUrl is ruled out first, so it is never compared with the address.
    return isPageOf(url, resourceBaseUrl()) ||
           (!openedUrl.empty() && isSameAddress(url, openedUrl));
}

bool BrowserControl::servesOwnPage() const {
    // An empty address counts as ours; otherwise the answer follows what Invoke stored on events
    // 252 and 259.
    return documentUrl.empty() || isOwnAddress(documentUrl);
}

void BrowserControl::onTitleChange(VARIANT* title) {
    LOG_TRACE("onTitleChange: " << variantToUtf8(title));
}

}  // namespace ui
