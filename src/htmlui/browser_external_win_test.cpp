/*
 * Drives window.external through the IDispatch that a BrowserControl hands out, much as a browser
 * would. The External fixture builds either a bare control without a handler or a window with a
 * recording one, and runs Invoke on the UI thread. The tests then compare the HRESULT, the
 * returned VARIANT, what the handler recorded and the text in the log. Where log text matters, the
 * LogTail is created before the calls whose lines it looks for.
 */
#include "htmlui/browser_external_win.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <exdispid.h>

#include "foundation/tstrings.h"
#include "htmlui/browser_window_win.h"
#include "htmlui/resource_url.h"
#include "support/eventually_win.h"
#include "support/htmlui_win.h"
#include "support/log_tail.h"

namespace {

using htmluitest::Args;
using htmluitest::onUiThread;

// Loading this page is expected to fail; the External constructor waits for the navigation error
// that results.
std::string missingPage() { return "res://tinstall-test-without-pages.exe/tekoscrub.html"; }

// window.external of a window whose page handler is `handler`, called on the UI
// thread as the browser calls it.
class External {
  public:
    // With a handler the control comes from a window, and the constructor returns only after the
    // wait for the navigation error, so that event does not fall into the middle of a test.
    // Without one, a control on its own is enough.
    explicit External(htmluitest::RecordingHandler* handler) {
        if (handler != nullptr) {
            window.load(missingPage(), handler);
            // Wine's navigation error for the missing page arrives first.
            testsupport::eventually([&] { return handler->navigateErrors > 0; });
            control = window.getBrowserControl();
        } else {
            // Kept in `bare` as well as in `control`, so that the destructor destroys only a
            // control created here and leaves the window's control to the window.
            bare = new ui::BrowserControl();
            control = bare;
        }
        onUiThread(thread, [&] { control->GetExternal(&dispatch); });
    }
    // The order matters: `dispatch` counts its references on the control, so it has to be released
    // before destroy gives the control up.
    ~External() {
        dispatch->Release();
        if (bare != nullptr) {
            bare->destroy();
        }
    }

    DISPID id(const wchar_t* name) {
        // The interface asks for non-const strings, but GetIDsOfNames only reads them, so the cast
        // does no harm to the literals.
        LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
        DISPID result = 0;
        dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &result);
        // The HRESULT is dropped because the identifier tells enough: an unknown name gives
        // DISPID_UNKNOWN, which Invoke then answers with DISP_E_MEMBERNOTFOUND.
        return result;
    }
    // Takes `args` by value so that a test can build them within the call; the copy then has a
    // name and lives until callId, which wants a reference, has returned.
    HRESULT call(const wchar_t* method, Args args, VARIANT* result = nullptr,
                 WORD flags = DISPATCH_METHOD) {
        return callId(id(method), args, result, flags);
    }
    HRESULT callId(DISPID dispid, Args& args, VARIANT* result = nullptr,
                   WORD flags = DISPATCH_METHOD, UINT* argError = nullptr) {
        // A value that no test here expects, so a call that never reached Invoke cannot pass for a
        // result.
        HRESULT hr = E_UNEXPECTED;
        // DISPPARAMS holds pointers rather than the arguments themselves, so `args` must outlive
        // the call; taking it by reference leaves it with the caller.
        DISPPARAMS params = args.params();
        onUiThread(thread, [&] {
            hr = dispatch->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result,
                                  nullptr, argError);
        });
        return hr;
    }

    // The browser reports a document loaded (DISPID_NAVIGATECOMPLETE2 or
    // DISPID_DOCUMENTCOMPLETE: pDisp, URL).
    void reportLoaded(DISPID event, const std::string& url) {
        Args args;
        // An empty VARIANT takes the place of pDisp. Arguments are added in the order the event
        // declares them, as in the script calls of the other tests.
        args.variant(VARIANT()).text(tstrings::toUtf16(url).c_str());
        DISPPARAMS params = args.params();
        onUiThread(thread, [&] {
            // The cast selects the control's event interface, on which navigation is reported;
            // this is a different Invoke from the one of window.external.
            static_cast<DWebBrowserEvents2*>(control)->Invoke(event, IID_NULL, 0, DISPATCH_METHOD,
                                                              &params, nullptr, nullptr, nullptr);
        });
    }

    // Holds one reference, released in the destructor. It is public because some tests need
    // IDispatch methods or parameters that the helpers do not cover.
    IDispatch* dispatch = nullptr;

  private:
    // Members are destroyed in reverse order, so the window goes before the thread object declared
    // ahead of it.
    ui::UIThread thread;
    ui::BrowserWindow window;
    ui::BrowserControl* bare = nullptr;
    ui::BrowserControl* control = nullptr;
};

TEST(BrowserExternal, NamesItsFiveMethodsExactly) {
    External external(nullptr);
    const wchar_t* const methods[] = {L"getLocale", L"notify", L"log", L"setWindowProp", L"delay"};
    for (int i = 0; i < 5; ++i) {
        // Ties the name table to the Method enum: reordering either one alone would send calls to
        // the wrong method.
        EXPECT_EQ(i + 1, external.id(methods[i]));
    }
    // The wrongly written name stands in the middle, to show that the lookup neither stops at it
    // nor loses the result before it.
    LPOLESTR names[] = {const_cast<LPOLESTR>(L"notify"), const_cast<LPOLESTR>(L"Notify"),
                        const_cast<LPOLESTR>(L"delay")};
    DISPID ids[3] = {};
    EXPECT_EQ(DISP_E_UNKNOWNNAME,
              external.dispatch->GetIDsOfNames(IID_NULL, names, 3, LOCALE_USER_DEFAULT, ids));
    EXPECT_EQ(2, ids[0]);
    EXPECT_EQ(DISPID_UNKNOWN, ids[1]) << "names are case-sensitive";
    EXPECT_EQ(5, ids[2]) << "the other names are still resolved";

    void* out = nullptr;
    EXPECT_EQ(S_OK, external.dispatch->QueryInterface(IID_IDispatch, &out));
    EXPECT_EQ(static_cast<void*>(external.dispatch), out);
    // Gives back the reference that the successful query added. The query below fails, so it adds
    // none.
    static_cast<IUnknown*>(out)->Release();
    EXPECT_EQ(E_NOINTERFACE, external.dispatch->QueryInterface(IID_IOleClientSite, &out));
    // Starts at a value other than 0, so the check shows that GetTypeInfoCount really wrote to it.
    UINT count = 7;
    EXPECT_EQ(S_OK, external.dispatch->GetTypeInfoCount(&count));
    EXPECT_EQ(0u, count);
    EXPECT_EQ(E_FAIL, external.dispatch->GetTypeInfo(0, 0, nullptr));
}

TEST(BrowserExternal, RefusesCallsItCannotServe) {
    External external(nullptr);
    Args none;
    EXPECT_EQ(E_FAIL, external.callId(2, none, nullptr, DISPATCH_PROPERTYGET))
        << "reading external.notify without calling it";
    // 0 and 6 lie just outside the valid identifiers 1 to 5, one on each side.
    EXPECT_EQ(DISP_E_MEMBERNOTFOUND, external.callId(0, none));
    EXPECT_EQ(DISP_E_MEMBERNOTFOUND, external.callId(6, none));

    Args named;
    named.text(L"next");
    // Filled in by hand because callId has no way to pass named arguments. One argument is present
    // and is marked as named, which Invoke refuses before it looks at the value.
    DISPPARAMS params = named.params();
    DISPID namedId = 0;
    params.rgdispidNamedArgs = &namedId;
    params.cNamedArgs = 1;
    HRESULT hr = S_OK;
    ui::UIThread thread;
    onUiThread(thread, [&] {
        hr = external.dispatch->Invoke(2, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr,
                                       nullptr);
    });
    EXPECT_EQ(DISP_E_NONAMEDARGS, hr);

    // An array is no text: its position, as the browser counts, comes back.
    VARIANT array;
    array.vt = VT_ARRAY | VT_I4;
    array.parray = SafeArrayCreateVector(VT_I4, 0, 2);
    Args mixed;
    mixed.text(L"event").variant(array).text(L"last");
    // The browser's array holds "last", the array, "event". Invoke converts "event" at index 2
    // first, then fails at index 1; the 99 shows that the position was written.
    UINT argError = 99;
    EXPECT_EQ(DISP_E_TYPEMISMATCH, external.callId(2, mixed, nullptr, DISPATCH_METHOD, &argError));
    EXPECT_EQ(1u, argError);
}

TEST(BrowserExternal, ForwardsNotificationsAndWindowPropertiesWithTheirArgumentsAsText) {
    htmluitest::RecordingHandler handler;
    External external(&handler);
    VARIANT result;
    VariantInit(&result);
    // A type left over from earlier use: finding VT_EMPTY afterwards proves that Invoke resets the
    // result even for a method that returns nothing.
    result.vt = VT_I4;
    EXPECT_EQ(S_OK,
              external.call(L"notify", Args().text(L"checkbox_clicked").text(L"0101"), &result));
    EXPECT_EQ(VT_EMPTY, result.vt);
    // Covers the conversion to text: the number becomes "42" and the booleans become "True" and
    // "False", while "a" is split off as the event name.
    EXPECT_EQ(S_OK,
              external.call(L"notify", Args().text(L"a").number(42).boolean(true).boolean(false)));
    EXPECT_EQ(S_OK, external.call(L"notify", Args().text(L"\u00c5tervinn \u8fd4\u56de")));
    // One letter outside ASCII and two Chinese characters: they take two and three bytes each in
    // UTF-8, as the expected string below spells out.
    EXPECT_EQ(S_OK, external.call(L"setWindowProp", Args().text(L"closeButton").number(0)));
    ASSERT_EQ(3u, handler.events.size());
    EXPECT_EQ("checkbox_clicked", handler.events[0]);
    EXPECT_EQ(std::vector<std::string>{"0101"}, handler.eventArgs[0]);
    EXPECT_EQ("a", handler.events[1]);
    EXPECT_EQ((std::vector<std::string>{"42", "True", "False"}), handler.eventArgs[1]);
    EXPECT_EQ("\xC3\x85tervinn \xE8\xBF\x94\xE5\x9B\x9E", handler.events[2]) << "UTF-8";
    ASSERT_EQ(1u, handler.props.size());
    EXPECT_EQ("closeButton", handler.props[0]);
    EXPECT_EQ(std::vector<std::string>{"0"}, handler.propArgs[0]);

    VARIANT locale;
    VariantInit(&locale);
    EXPECT_EQ(S_OK, external.call(L"getLocale", Args(), &locale));
    ASSERT_EQ(VT_BSTR, locale.vt);
    // This value comes from the recording handler; it differs from the "en" used without a
    // handler, so the test can tell the two paths apart.
    EXPECT_STREQ(L"ko", locale.bstrVal);
    VariantClear(&locale);

    // Calls without the name they need are logged and return normally to the page.
    testsupport::LogTail log;
    EXPECT_EQ(S_OK, external.call(L"notify", Args()));
    EXPECT_EQ(S_OK, external.call(L"setWindowProp", Args()));
    EXPECT_TRUE(log.has("Exception with message 'external.notify: no parameters specified'"));
    EXPECT_TRUE(
        log.has("Exception with message 'external.setWindowProp: no parameters specified'"));
    // Still three events: the empty notify threw before it reached the handler.
    EXPECT_EQ(3u, handler.events.size());
}

TEST(BrowserExternal, WithoutAHandlerTheLocaleIsEnglishAndNotificationsGoNowhere) {
    External external(nullptr);
    VARIANT locale;
    VariantInit(&locale);
    // No document has been reported to this control yet, and the call is still answered; refusal
    // starts with a foreign document.
    EXPECT_EQ(S_OK, external.call(L"getLocale", Args(), &locale));
    ASSERT_EQ(VT_BSTR, locale.vt);
    EXPECT_STREQ(L"en", locale.bstrVal);
    VariantClear(&locale);
    testsupport::LogTail log;
    // Has no arguments on purpose: with a handler this call would throw and be logged, but the
    // missing handler is noticed first.
    EXPECT_EQ(S_OK, external.call(L"notify", Args()));
    EXPECT_EQ(0, log.count("ERROR")) << "no handler: nothing to tell, nothing to fail";
}

TEST(BrowserExternal, LogWritesTheMessageAtItsChannel) {
    External external(nullptr);
    testsupport::LogTail log;
    // The level is taken off and the other two pieces are joined as they are, so the space in the
    // log comes from "page " itself.
    external.call(L"log", Args().text(L"INFO").text(L"page ").text(L"loaded"));
    external.call(L"log", Args().text(L"WARNING").text(L"element[x] not found"));
    external.call(L"log", Args().text(L"TRACE").text(L"polling"));
    external.call(L"log", Args().text(L"no channel, ").number(7));
    // Since "info" matches no level it stays in the message, which becomes "infolower case is no
    // channel" at ERROR.
    external.call(L"log", Args().text(L"info").text(L"lower case is no channel"));
    external.call(L"log", Args());
    // The part of a log entry that ends in the location given by BrowserExternal::log, followed by
    // the line break and tab before the level. Looking for it together with the message ties the
    // text to its level and source.
    const std::string where = "(ui::BrowserControl::BrowserExternal::log)]\r\n\t";
    EXPECT_TRUE(log.has(where + "INFO: page loaded\r\n"));
    EXPECT_TRUE(log.has(where + "WARNING: element[x] not found\r\n"));
    // Holds only while the logger has TRACE enabled, because log drops messages of a disabled
    // level.
    EXPECT_TRUE(log.has(where + "TRACE: polling\r\n"));
    EXPECT_TRUE(log.has(where + "ERROR: no channel, 7\r\n"));
    EXPECT_TRUE(log.has(where + "ERROR: infolower case is no channel\r\n"));
    EXPECT_TRUE(log.has(where + "ERROR: empty message\r\n"));
}

TEST(BrowserExternal, DelayReturnsAtOnceForAnythingButANumber) {
    External external(nullptr);
    testsupport::LogTail log;
    EXPECT_EQ(S_OK, external.call(L"delay", Args()));
    EXPECT_EQ(S_OK, external.call(L"delay", Args().text(L"soon")));
    EXPECT_EQ(S_OK, external.call(L"delay", Args().text(L"-1")));
    // The leading space must be skipped before the sign is looked at; otherwise this would be
    // reported as "not a number".
    EXPECT_EQ(S_OK, external.call(L"delay", Args().text(L" -2")));
    // Twenty digits, above the largest 64-bit value of about 1.8e19, so it is out of range
    // whatever the width of unsigned long.
    EXPECT_EQ(S_OK, external.call(L"delay", Args().text(L"99999999999999999999")));
    EXPECT_EQ(S_OK, external.call(L"delay", Args().number(10)));
    // Accepted as 3: the space and plus sign are skipped and the letters after the digit are
    // ignored.
    EXPECT_EQ(S_OK, external.call(L"delay", Args().text(L" +3ms")));
    EXPECT_TRUE(log.has("\tERROR: cannot get parameter value (soon): not a number"));
    EXPECT_TRUE(log.has("\tERROR: cannot get parameter value (-1): negative number"));
    EXPECT_TRUE(log.has("\tERROR: cannot get parameter value ( -2): negative number"));
    EXPECT_TRUE(
        log.has("\tERROR: cannot get parameter value (99999999999999999999): number out of range"));
    // Four errors for seven calls: the missing argument, the 10 and " +3ms" log none.
    EXPECT_EQ(4, log.count("ERROR"));
}

TEST(BrowserExternal, AnswersOnlyThePagesOfThisProgram) {
    External external(nullptr);
    testsupport::LogTail log;
    // The rows run in order on one control, so each depends on the last document reported. The
    // third shows that a refusal ends once a page of this program is loaded again. The last has
    // the same page name as the first but another program's path, so the file name alone must not
    // be enough.
    const struct {
        DISPID event;
        std::string url;
        bool answers;
    } documents[] = {
        {DISPID_NAVIGATECOMPLETE2, ui::resourceBaseUrl() + "tekoscrub.html", true},
        {DISPID_NAVIGATECOMPLETE2, "res://ieframe.dll/navcancl.htm", false},
        {DISPID_DOCUMENTCOMPLETE, ui::resourceBaseUrl() + "tekoscrub_drs.html", true},
        {DISPID_DOCUMENTCOMPLETE, "https://www.teko.example/", false},
        {DISPID_NAVIGATECOMPLETE2, "res://C:%5Cother%5Csetup.exe/tekoscrub.html", false},
    };
    for (const auto& d : documents) {
        external.reportLoaded(d.event, d.url);
        VARIANT locale;
        VariantInit(&locale);
        EXPECT_EQ(d.answers ? S_OK : E_ACCESSDENIED, external.call(L"getLocale", Args(), &locale))
            << d.url;
        // A refused call leaves the VARIANT as VariantInit set it, because Invoke returns before
        // it touches the result.
        EXPECT_EQ(d.answers ? VT_BSTR : VT_EMPTY, locale.vt) << d.url;
        VariantClear(&locale);
        // log is checked too, since the refusal applies to the whole object and not just to
        // methods that return data.
        EXPECT_EQ(d.answers ? S_OK : E_ACCESSDENIED,
                  external.call(L"log", Args().text(L"INFO").text(L"from the page")))
            << d.url;
    }
    EXPECT_TRUE(log.has("\tWARNING: window.external refused to a document that is not a page"));
}

}  // namespace
