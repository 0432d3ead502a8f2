/*
 * Puts to a control's security manager the questions a browser would ask, with neither window nor
 * engine. securityOf fetches the manager through the control's service provider; the first test
 * then sends a table of addresses and actions through ProcessUrlAction and checks result, policy
 * and log. The second covers the questions left to the system and the lifetimes, keeping the
 * manager beyond its control. Each test owns the reference it fetched and releases it at the end.
 */
#include "htmlui/page_security_win.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/tstrings.h"
#include "htmlui/resource_url.h"
#include "support/log_tail.h"

namespace {

// A control on its own: no window, no browser (Wine has no HTML engine here,
// so the browser's questions are asked here as it would ask them).
struct BareControl {
    BareControl() : control(new ui::BrowserControl()) {}
    // The control is reference counted, so destroy() takes the place of delete; it also gives up
    // the control's own reference to the manager.
    ~BareControl() { control->destroy(); }
    ui::BrowserControl* control;
};

// The caller owns the returned reference. The provider is only a way to the manager and is
// released here.
IInternetSecurityManager* securityOf(ui::BrowserControl* control) {
    IServiceProvider* services = nullptr;
    EXPECT_EQ(S_OK,
              control->QueryInterface(IID_IServiceProvider, reinterpret_cast<void**>(&services)));
    IInternetSecurityManager* manager = nullptr;
    EXPECT_EQ(S_OK,
              services->QueryService(SID_SInternetSecurityManager, IID_IInternetSecurityManager,
                                     reinterpret_cast<void**>(&manager)));
    services->Release();
    return manager;
}

}  // namespace

// The control asks its site's service provider for a security manager: script
// and ActiveX run only in the program's own pages.
TEST(PageSecurity, ScriptAndActiveXRunOnlyInTheProgramsOwnPages) {
    BareControl bare;
    IInternetSecurityManager* manager = securityOf(bare.control);
    ASSERT_NE(nullptr, manager);
    const std::string page = ui::resourceBaseUrl() + "tekoscrub_versions.html";
    const struct {
        // Starting with the program's base is not enough to be its page: with the further segment
        // "23/" the address is refused, while "runtime.js" directly below the base is not.
        std::string url;
        // The limits are tried from both sides: URLACTION_SCRIPT_MAX is refused and the value
        // above it is not; URLACTION_ACTIVEX_MIN - 1 is left alone.
        DWORD action;
        // False does not mean allowed, only that the manager leaves the decision to the system.
        bool refused;
    } cases[] = {
        {page, URLACTION_SCRIPT_RUN, false},
        {page, URLACTION_ACTIVEX_RUN, false},  // the string files' XML document object
        {page, URLACTION_SCRIPT_SAFE_ACTIVEX, false},
        {ui::resourceBaseUrl() + "runtime.js", URLACTION_SCRIPT_RUN, false},
        {"http://www.elsewhere.example/page.html", URLACTION_SCRIPT_RUN, true},
        {"http://www.elsewhere.example/page.html", URLACTION_SCRIPT_JAVA_USE, true},
        {"http://www.elsewhere.example/page.html", URLACTION_SCRIPT_MAX, true},
        {"http://www.elsewhere.example/page.html", URLACTION_ACTIVEX_RUN, true},
        {"http://www.elsewhere.example/page.html", URLACTION_ACTIVEX_OVERRIDE_OBJECT_SAFETY, true},
        {"http://www.elsewhere.example/page.html", URLACTION_ACTIVEX_MAX, true},
        {"http://www.elsewhere.example/page.html", URLACTION_DOWNLOAD_SIGNED_ACTIVEX, true},
        {"http://www.elsewhere.example/page.html", URLACTION_DOWNLOAD_UNSIGNED_ACTIVEX, true},
        {"javascript:alert(1)", URLACTION_SCRIPT_RUN, true},
        {"res://C:%5CUsers%5Cx%5CDownloads%5Cother.dll/tekoscrub.html", URLACTION_SCRIPT_RUN, true},
        {ui::resourceBaseUrl() + "23/page.html", URLACTION_SCRIPT_RUN, true},
        {"about:blank", URLACTION_ACTIVEX_RUN, true},
        // What is neither script nor ActiveX is the system's to decide.
        {"http://www.elsewhere.example/page.html", URLACTION_HTML_FONT_DOWNLOAD, false},
        {"http://www.elsewhere.example/page.html", URLACTION_DOWNLOAD_MIN, false},
        {"http://www.elsewhere.example/page.html", URLACTION_SCRIPT_MAX + 1, false},
        {"http://www.elsewhere.example/page.html", URLACTION_ACTIVEX_MIN - 1, false},
    };
    for (const auto& c : cases) {
        // Names the failing pair. The action appears in decimal: 0x1400 reads 5120.
        SCOPED_TRACE(c.url + " " + std::to_string(c.action));
        // Starts as ALLOW so that both outcomes show: a refusal has to overwrite it, any other
        // answer has to leave it.
        DWORD policy = URLPOLICY_ALLOW;
        const HRESULT hr = manager->ProcessUrlAction(tstrings::toUtf16(c.url).c_str(), c.action,
                                                     reinterpret_cast<BYTE*>(&policy),
                                                     sizeof policy, nullptr, 0, PUAF_DEFAULT, 0);
        if (c.refused) {
            EXPECT_EQ(S_FALSE, hr);
            EXPECT_EQ(static_cast<DWORD>(URLPOLICY_DISALLOW), policy);
        } else {
            EXPECT_EQ(INET_E_DEFAULT_ACTION, hr);
            EXPECT_EQ(static_cast<DWORD>(URLPOLICY_ALLOW), policy) << "the policy untouched";
        }
    }
    // No address, or no room for the policy: refused all the same.
    EXPECT_EQ(S_FALSE, manager->ProcessUrlAction(nullptr, URLACTION_SCRIPT_RUN, nullptr, 0, nullptr,
                                                 0, PUAF_DEFAULT, 0));
    testsupport::LogTail log;
    DWORD policy = 0;
    manager->ProcessUrlAction(L"http://www.elsewhere.example/", URLACTION_SCRIPT_RUN,
                              reinterpret_cast<BYTE*>(&policy), sizeof policy, nullptr, 0,
                              PUAF_DEFAULT, 0);
    // The log gives the action in hexadecimal, where URLACTION_SCRIPT_RUN is 0x1400.
    EXPECT_TRUE(
        log.has("WARNING: Action 0x1400 refused: not a page of this program: "
                "http://www.elsewhere.example/"))
        << log.text();
    // Runs before bare is destroyed, so the control still holds its own reference at this point.
    manager->Release();
}

// The browser may hold the manager past its control: it counts itself, and
// once its control is gone it refuses script and ActiveX everywhere.
TEST(PageSecurity, EverythingElseIsTheSystemsAndTheManagerOutlivesItsControl) {
    // No BareControl here, because the test chooses the moment of destroy() itself.
    ui::BrowserControl* control = new ui::BrowserControl();
    IInternetSecurityManager* manager = securityOf(control);
    ASSERT_NE(nullptr, manager);
    DWORD zone = 0;
    EXPECT_EQ(INET_E_DEFAULT_ACTION, manager->MapUrlToZone(L"http://x.example/", &zone, 0));
    BYTE* custom = nullptr;
    DWORD size = 0;
    EXPECT_EQ(INET_E_DEFAULT_ACTION, manager->QueryCustomPolicy(L"http://x.example/", GUID_NULL,
                                                                &custom, &size, nullptr, 0, 0));
    // A dummy that is never dereferenced: being non-null, it shows that the call clears its out
    // parameter.
    IInternetSecurityMgrSite* site = reinterpret_cast<IInternetSecurityMgrSite*>(1);
    EXPECT_EQ(INET_E_DEFAULT_ACTION, manager->GetSecuritySite(&site));
    EXPECT_EQ(nullptr, site);
    // A plain conversion takes no reference, so there is none to release.
    IServiceProvider* services = control;
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_NOINTERFACE,
              services->QueryService(IID_IWebBrowserApp, IID_IWebBrowserApp, &other));
    EXPECT_EQ(nullptr, other);
    // The manager holds no reference on its control: the owner's is the only one.
    EXPECT_EQ(2u, control->AddRef());
    EXPECT_EQ(1u, control->Release());

    const std::wstring page = tstrings::toUtf16(ui::resourceBaseUrl() + "tekoscrub.html");
    // Still ALLOW after the first call, so the DISALLOW checked at the end can come only from the
    // call made after destroy().
    DWORD policy = URLPOLICY_ALLOW;
    EXPECT_EQ(INET_E_DEFAULT_ACTION,
              manager->ProcessUrlAction(page.c_str(), URLACTION_SCRIPT_RUN,
                                        reinterpret_cast<BYTE*>(&policy), sizeof policy, nullptr, 0,
                                        PUAF_DEFAULT, 0));
    control->destroy();
    EXPECT_EQ(S_FALSE, manager->ProcessUrlAction(page.c_str(), URLACTION_SCRIPT_RUN,
                                                 reinterpret_cast<BYTE*>(&policy), sizeof policy,
                                                 nullptr, 0, PUAF_DEFAULT, 0));
    EXPECT_EQ(static_cast<DWORD>(URLPOLICY_DISALLOW), policy);
    // Zero shows that destroy() gave up the control's reference and that the test held the last
    // one.
    EXPECT_EQ(0u, manager->Release());
}
