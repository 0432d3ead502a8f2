/*
 * Runs installer actions through functions of msi.dll that are looked up once per process.
 * makeState returns a StateImpl whose constructor sets the interface level, the log and the
 * handler, and whose destructor undoes this; execute is meant to run between the two. Meanwhile
 * Windows Installer calls CallbackTrigger::adapter, which passes messages on to the Callback. A
 * result other than 0 is thrown as an Error, whose text makeMessage completes from msimsg.dll.
 */
#include "msi/msi_action.h"

#include "foundation/win.h"

#include <msi.h>

#include "foundation/error_text.h"
#include "foundation/log_exception.h"
#include "foundation/logger.h"
#include "foundation/tds_error.h"
#include "foundation/tstrings.h"
#include "platform/dll_win.h"
#include "platform/resources_win.h"

namespace msi {
namespace {

// These types must match the declarations in msi.h, WINAPI included, since a function found by its
// name brings no type to check against.
typedef INSTALLUILEVEL WINAPI MsiSetInternalUIFn(INSTALLUILEVEL, HWND*);
typedef UINT WINAPI MsiEnableLogAFn(DWORD, LPCSTR, DWORD);
typedef INSTALLUI_HANDLERW WINAPI MsiSetExternalUIWFn(INSTALLUI_HANDLERW, DWORD, LPVOID);
typedef UINT WINAPI MsiInstallProductAFn(LPCSTR, LPCSTR);

// msi.dll from the system folder, loaded once and kept: the handler that it
// holds must stay valid for the life of the process.
struct MsiApi {
    DllFunction<MsiSetInternalUIFn> setInternalUI{systemDll("msi"), "MsiSetInternalUI"};
    DllFunction<MsiEnableLogAFn> enableLog{systemDll("msi"), "MsiEnableLogA"};
    DllFunction<MsiSetExternalUIWFn> setExternalUI{systemDll("msi"), "MsiSetExternalUIW"};
    DllFunction<MsiInstallProductAFn> installProduct{systemDll("msi"), "MsiInstallProductA"};
};

const MsiApi& msiApi() {
    // Built on the first call, also when several threads arrive at once; if a lookup throws, the
    // next call tries again.
    static const MsiApi api;
    return api;
}

const DWORD kAllMessages = 0xFFFFFFFF;
const UINT kMessageTypeMask = 0xFF000000;

struct CallbackTrigger {
    static INT WINAPI adapter(LPVOID context, UINT messageCode, LPCWSTR text) {
        if (context == nullptr || text == nullptr) {
            return 0;
        }
        guarded(TDS_CATCH_SITE, [&] {
            // The context was registered as a Callback*, so it must be cast back to exactly that
            // type. The guard keeps exceptions from unwinding through the installer's own frames.
            static_cast<Callback*>(context)->handle(messageCode & kMessageTypeMask,
                                                    messageCode & ~kMessageTypeMask,
                                                    tstrings::toUtf8(text));
        });
        // Observe only: the installer goes on as its internal level says.
        return 0;
    }
};

class StateImpl : public ActionData::State {
  public:
    explicit StateImpl(const ActionData& data) : api(msiApi()) {
        // The call returns the level that it replaces, which the destructor needs.
        previousLevel = api.setInternalUI(static_cast<INSTALLUILEVEL>(data.uiLevel), nullptr);
        if (!data.logFile.empty()) {
            api.enableLog(INSTALLLOGMODE_VERBOSE, data.logFile.c_str(), 0);
        } else {
            // Ends a log that earlier code in the process may have switched on.
            api.enableLog(0, nullptr, 0);
        }
        if (data.callback != nullptr) {
            // Only the pointer is handed over, so the callback must outlive this state.
            api.setExternalUI(&CallbackTrigger::adapter, kAllMessages, data.callback);
            handlerRegistered = true;
        }
    }

    ~StateImpl() override {
        if (handlerRegistered) {
            api.setExternalUI(nullptr, 0, nullptr);
        }
        api.enableLog(0, nullptr, 0);
        api.setInternalUI(previousLevel, nullptr);
    }

  private:
    const MsiApi& api;
    INSTALLUILEVEL previousLevel = INSTALLUILEVEL_NOCHANGE;
    bool handlerRegistered = false;
};

// The installer's message library, from the system folder; read as data only.
std::wstring msimsgPath() {
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    // On success the length leaves out the ending zero. When the folder doesn't fit, the call
    // returns the size it needs, so a value from MAX_PATH up means that the buffer holds no path.
    if (length == 0 || length >= MAX_PATH) {
        return L"msimsg.dll";
    }
    return std::wstring(folder, length) + L"\\msimsg.dll";
}

}  // namespace

Error::Error(unsigned errorCode, const std::string& message)
    : code(errorCode), text(makeMessage(errorCode, message)) {}

std::string makeMessage(unsigned code, const std::string& message) {
    HMODULE library = LoadLibraryExW(msimsgPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (library == nullptr) {
        // Read at once, because later calls, logging included, may change the last error.
        const DWORD error = GetLastError();
        if (Logger::instance().isEnabled(LogLevel::ERROR)) {
            Logger::instance().write(LogLevel::ERROR,
                                     failedCallText("LoadLibraryExW(msimsg.dll)", error), TDS_HERE);
        }
    }
    std::string text = makeMessage(code, message, library);
    if (library != nullptr) {
        FreeLibrary(library);
    }
    return text;
}

std::string makeMessage(unsigned code, const std::string& message, void* messageLibrary) {
    std::string detail = "MSI error [" + std::to_string(code) + "]";
    if (messageLibrary != nullptr) {
        guarded(TDS_CATCH_SITE, [&] {
            size_t size = 0;
            const wchar_t* text = static_cast<const wchar_t*>(
                StringResource(code, static_cast<HMODULE>(messageLibrary)).getPtr(size));
            // The size is in bytes, so 64 bytes make 32 characters. Appending comes last: when the
            // lookup throws, detail still ends at "]".
            detail += "(" + tstrings::toAnsi(std::wstring(text, size / sizeof(wchar_t))) + ")";
        });
    }
    return joinSentences(message, detail);
}

std::unique_ptr<ActionData::State> makeState(const ActionData& data) {
    return std::unique_ptr<ActionData::State>(new StateImpl(data));
}

// Only the package is taken from data. The properties count only as far as the caller put them
// into commandLine, and the level, log and callback only through a state made beforehand.
int action<install>::execute(const std::string& commandLine, const ActionData& data) {
    const UINT result = msiApi().installProduct(data.package.c_str(), commandLine.c_str());
    if (result != ERROR_SUCCESS) {
        TDS_THROW(
            Error(result, "MsiInstallProduct(" + data.package + ", " + commandLine + ") failed"));
    }
    return 0;
}

}  // namespace msi
