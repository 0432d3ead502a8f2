// Helpers of the HTML UI engine's tests: running code on the UI thread as the
// browser would call into the engine there, a handler that records what it
// receives, and the pieces of an IDispatch call.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "foundation/win.h"
#include "htmlui/ui_thread_win.h"
#include "htmlui/variant_win.h"
#include "htmlui/window_handler_win.h"

namespace htmluitest {

// Runs `work` on the UI thread and waits for it; its exceptions come back as "action failed".
inline void onUiThread(ui::UIThread& thread, const std::function<void()>& work) {
    class Action : public ipc::Runnable {
      public:
        explicit Action(const std::function<void()>& work) : work(work) {}
        void run() override { work(); }

      private:
        const std::function<void()>& work;
    };
    Action action(work);
    thread.execute(&action);
}

class RecordingHandler : public ui::WindowHandler {
  public:
    std::string getLocale() override { return locale; }
    void onClose() override { InterlockedIncrement(&closes); }
    void onLoadComplete() override { InterlockedIncrement(&loads); }
    void onNavigateError(VARIANT& status) override {
        InterlockedIncrement(&navigateErrors);
        lastStatus = status.vt == VT_I4 ? status.lVal : 0;
    }
    void onEvent(const std::string& name, const std::vector<std::string>& args) override {
        events.push_back(name);
        eventArgs.push_back(args);
    }
    void setWindowProp(const std::string& name, const std::vector<std::string>& args) override {
        props.push_back(name);
        propArgs.push_back(args);
    }

    std::string locale = "ko";
    volatile LONG closes = 0;
    volatile LONG loads = 0;
    volatile LONG navigateErrors = 0;
    long lastStatus = 0;
    std::vector<std::string> events;
    std::vector<std::vector<std::string>> eventArgs;
    std::vector<std::string> props;
    std::vector<std::vector<std::string>> propArgs;
};

// Variant arguments of one call, in the page's order; params() gives them as
// the browser passes them (last first).
class Args {
  public:
    Args& text(const wchar_t* value) {
        Variant v;
        v.get()->vt = VT_BSTR;
        v.get()->bstrVal = SysAllocString(value);
        values.push_back(v);
        return *this;
    }
    Args& number(int value) {
        Variant v;
        v.get()->vt = VT_I4;
        v.get()->lVal = value;
        values.push_back(v);
        return *this;
    }
    Args& boolean(bool value) {
        Variant v;
        v.get()->vt = VT_BOOL;
        v.get()->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
        values.push_back(v);
        return *this;
    }
    Args& variant(const VARIANT& value) {
        Variant v;
        *v.get() = value;  // taken over: the caller gives up its content
        values.push_back(v);
        return *this;
    }
    DISPPARAMS params() {
        reversed.assign(values.rbegin(), values.rend());
        raw.clear();
        for (Variant& v : reversed) {
            raw.push_back(v.ref());
        }
        DISPPARAMS p = {raw.empty() ? nullptr : raw.data(), nullptr, static_cast<UINT>(raw.size()),
                        0};
        return p;
    }

  private:
    typedef ui::Variant Variant;
    std::vector<Variant> values;
    std::vector<Variant> reversed;
    std::vector<VARIANT> raw;  // shallow views of `reversed`
};

}  // namespace htmluitest
